#pragma once

// "工作任务": one plan, shown and worked on by its publisher, its assignee or a leader.
//
// The plan as the server sent it, with the controls the user's role allows (plans::editorControls)
// and OK building its record with plans::buildUpdate. The window only shows and forwards: sending,
// refiling and opening other plans go through the callbacks the plans area gives it. It closes
// only after its record went out; a plan changed or deleted by someone else while it is open is
// said in a bar at the top, and what the user typed stays.

#include "client/core/plans/PlanEditorRules.h"
#include "common/WorkRecords.h"

#include <QWidget>

#include <functional>

class OrganisationModel;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QDoubleSpinBox;
class QHBoxLayout;
class QSpinBox;

namespace attachments {
class FileService;
}

namespace ui {

class AttachmentRow;

class PlanEditor : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        // Sends a record; false when it could not be written.
        std::function<bool(const TCBPlan& rec)> sendUpdate;
        std::function<bool(const TCBPlan& rec)> sendDelete;
        // Asks the server for a plan (parent, follow-up, or this one again).
        std::function<void(int id)> requestPlan;
        // After OK went out: the plan as sent and the status chosen, to refile the trees.
        std::function<void(const TCBPlan& sent, bool asAssignee, bool asGrader)> refile;
        // "发布子循环".
        std::function<void(const TCBPlan& parent)> followUp;
    };

    // `files`: the attachment service (none: the attachment's name is shown, nothing more).
    PlanEditor(OrganisationModel* org, attachments::FileService* files, Actions actions,
               QWidget* parent = nullptr);

    int planId() const { return m_planId; }
    const TCBPlan& plan() const { return m_plan; }
    // Loads a plan received with skPlanInfo into the window.
    void load(const TCBPlan& rec);

    // The full plan came again (skPlanInfo): loaded when nothing was typed, otherwise offered.
    void planArrived(const TCBPlan& rec);
    // Someone else changed the plan (a pushed summary): fetched and loaded when nothing was
    // typed, otherwise the bar says so and offers to load it.
    void planChangedElsewhere();
    // The plan was deleted: said; nothing can be sent any more.
    void planDeleted();
    bool isEdited() const { return m_edited; }
    QString changeBarText() const;

    plans::EditorControls controls() const { return m_controls; }

    // OK: builds the update the controls allow and sends it; the window closes once it went out.
    void sendPlan();
    // "删除", after the user confirmed it; the window closes once the request went out.
    void deletePlan();
    // Writes the plan to a spreadsheet file the user picks; false when nothing was written.
    bool exportToExcel();

private:
    void buildLayout();
    void apply();
    void markEdited();
    void showChangeBar(const QString& text, bool offerReload);
    // The attachment row, made anew when attaching becomes allowed or not.
    void placeAttachment(bool canAttach);

    OrganisationModel* m_org;
    attachments::FileService* m_files;
    Actions m_actions;
    int m_planId = 0;
    int m_publisherId = 0;
    int m_assigneeId = 0;
    TCBPlan m_plan{};
    std::optional<TCBPlan> m_offered; // a newer plan waiting for the user's word
    plans::EditorControls m_controls;
    bool m_loading = false;
    bool m_edited = false;
    bool m_deleted = false;

    QWidget* m_changedBar = nullptr;
    QLabel* m_changedLabel = nullptr;
    QPushButton* m_reloadButton = nullptr;
    QLineEdit* m_publisherEdit = nullptr;
    QLineEdit* m_assigneeEdit = nullptr;
    QLineEdit* m_titleEdit = nullptr;
    QDateTimeEdit* m_beginEdit = nullptr;
    QDateTimeEdit* m_dueEdit = nullptr;
    QDateTimeEdit* m_endEdit = nullptr;
    QLabel* m_endLabel = nullptr;
    QSpinBox* m_allowedDaysEdit = nullptr;
    QDoubleSpinBox* m_progressEdit = nullptr;
    QSlider* m_progressSlider = nullptr;
    QLabel* m_daysLeftLabel = nullptr;
    QComboBox* m_statusList = nullptr;
    QComboBox* m_qualityList = nullptr;
    QComboBox* m_selfEvaluationList = nullptr;
    QComboBox* m_priorityList = nullptr;
    QLineEdit* m_scoreEdit = nullptr; // the score: kept, never shown
    QPlainTextEdit* m_planTextEdit = nullptr;
    QPlainTextEdit* m_doTextEdit = nullptr;
    QPlainTextEdit* m_checkTextEdit = nullptr;
    QPlainTextEdit* m_actionTextEdit = nullptr;
    QPlainTextEdit* m_commentEdit = nullptr;
    QHBoxLayout* m_links = nullptr;
    AttachmentRow* m_attachment = nullptr;
    bool m_rowCanAttach = false;
    QLabel* m_attachmentNameLabel = nullptr; // the attachment's name without a file service
    QPushButton* m_parentLink = nullptr;
    QPushButton* m_childLink = nullptr;
    QPushButton* m_followUpButton = nullptr;
    QPushButton* m_exportButton = nullptr;
    QPushButton* m_deleteButton = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_closeButton = nullptr;
};

} // namespace ui
