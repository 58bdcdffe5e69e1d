#pragma once

// "工作任务": one plan as the server sent it, with the controls the user's role allows
// (plans::editorControls) and OK building its record with plans::buildUpdate. The window only
// shows and forwards: sending, refiling and opening other plans go through the callbacks the
// plans area gives it. It closes only after its record went out; a plan changed or deleted by
// someone else while it is open is said in a bar at the top, and what the user typed stays.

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

    int planId() const { return PlanID; }
    const TCBPlan& plan() const { return CBPlan; }
    // Loads a plan received with skPlanInfo into the window (ProcessInfoCBPlan).
    void load(const TCBPlan& rec);

    // The full plan came again (skPlanInfo): loaded when nothing was typed, otherwise offered.
    void planArrived(const TCBPlan& rec);
    // Someone else changed the plan (a pushed summary): fetched and loaded when nothing was
    // typed, otherwise the bar says so and offers to load it.
    void planChangedElsewhere();
    // The plan was deleted: said; nothing can be sent any more.
    void planDeleted();
    bool isEdited() const { return m_edited; }
    QString changeNotice() const;

    plans::EditorControls controls() const { return m_controls; }

    void OKClick();
    void DelClick();
    // Writes the plan to a spreadsheet file the user picks; false when nothing was written.
    bool BtnExcelClick();

private:
    void buildLayout();
    void apply();
    void markEdited();
    void showNotice(const QString& text, bool offerReload);
    // The attachment row, made anew when attaching becomes allowed or not.
    void placeAttachment(bool canAttach);

    OrganisationModel* m_org;
    attachments::FileService* m_files;
    Actions m_actions;
    int PlanID = 0;
    int FromID = 0;
    int ToID = 0;
    TCBPlan CBPlan{};
    std::optional<TCBPlan> m_offered; // a newer plan waiting for the user's word
    plans::EditorControls m_controls;
    bool m_loading = false;
    bool m_edited = false;
    bool m_deleted = false;

    QWidget* ChangedBar = nullptr;
    QLabel* LblChanged = nullptr;
    QPushButton* BtnReload = nullptr;
    QLineEdit* EdFrom = nullptr;
    QLineEdit* EdTo = nullptr;
    QLineEdit* EdTitle = nullptr;
    QDateTimeEdit* DtBegin = nullptr;
    QDateTimeEdit* DtPlan = nullptr;
    QDateTimeEdit* DtEnd = nullptr;
    QLabel* LblEnd = nullptr;
    QSpinBox* EdTheDay = nullptr;
    QDoubleSpinBox* EdProcess = nullptr;
    QSlider* TrackBar1 = nullptr;
    QLabel* LblDaysLeft = nullptr;
    QComboBox* CbStatus = nullptr;
    QComboBox* CbQuality = nullptr;
    QComboBox* CbMyQuality = nullptr;
    QComboBox* CbPriority = nullptr;
    QLineEdit* EdInte = nullptr; // the score: kept, never shown
    QPlainTextEdit* MemoPlan = nullptr;
    QPlainTextEdit* MemoDo = nullptr;
    QPlainTextEdit* MemoCheck = nullptr;
    QPlainTextEdit* MemoAction = nullptr;
    QPlainTextEdit* MemoReText = nullptr;
    QHBoxLayout* m_links = nullptr;
    AttachmentRow* Attachment = nullptr;
    bool m_rowCanAttach = false;
    QLabel* LblAttach = nullptr; // the attachment's name without a file service
    QPushButton* LnkParent = nullptr;
    QPushButton* LnkChild = nullptr;
    QPushButton* sSub = nullptr;
    QPushButton* BtnExcel = nullptr;
    QPushButton* BtnDelete = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnClose = nullptr;
};

} // namespace ui
