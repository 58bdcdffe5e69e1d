#pragma once

// "工作分配": assigns a new plan, or a follow-up of a finished one, to one or more colleagues.
//
// The plan goes out as one copy per assignee, the records built by plans::buildNewPlans; the
// dialog closes only once every copy went out, and a refusal (no assignee, a text too long, days
// not a whole number) keeps it open with what was typed.

#include "common/WorkRecords.h"

#include <QDialog>

#include <functional>
#include <optional>

class ClientSession;
class OrganisationModel;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace attachments {
class FileService;
}

namespace ui {

class AttachmentRow;

class PlanAssignDialog : public QDialog {
    Q_OBJECT
public:
    // `parentPlan`: the finished plan a follow-up continues (its id > 0), or nothing.
    // `files`: the attachment service (none: "附件" is not offered).
    PlanAssignDialog(OrganisationModel* org, ClientSession* session, attachments::FileService* files,
                     const std::optional<TCBPlan>& parentPlan = {}, QWidget* parent = nullptr);

    // The people the plan goes to, in this order.
    void setAssignees(const QList<int>& ids);
    QList<int> assignees() const { return m_assignees; }

    // "确定": builds the records and sends them 100 ms apart; the dialog closes after the last.
    void sendPlan();
    // Pause between two copies (tests shorten it).
    static void setPaceMs(int ms);

    // What was sent, in order (for the trees and for tests).
    QList<TCBPlan> sent() const { return m_sent; }

private:
    void buildLayout();
    // On opening: the user as the assignee when they may assign only to themselves; a follow-up
    // takes the parent plan's assignee, title, days and priority.
    void presetFields();
    // The days allowed follow the begin and due dates.
    void updateAllowedDays();
    // On leaving the title: says when it is too long (it is never cut).
    void checkTitleLength();
    void pickAssignees();
    void sendNext();
    void showAssignees();

    OrganisationModel* m_org;
    ClientSession* m_session;
    TCBPlan m_parentPlan{};
    QList<int> m_assignees;
    QList<TCBPlan> m_pending;
    QList<TCBPlan> m_sent;
    attachments::FileService* m_files;
    QTimer* m_pace = nullptr;

    QLineEdit* m_assigneesEdit = nullptr;
    QPushButton* m_pickAssigneesButton = nullptr;
    QLineEdit* m_titleEdit = nullptr;
    QDateTimeEdit* m_beginEdit = nullptr;
    QDateTimeEdit* m_dueEdit = nullptr;
    QLineEdit* m_allowedDaysEdit = nullptr;
    QComboBox* m_priorityList = nullptr;
    QPlainTextEdit* m_planTextEdit = nullptr;
    QPlainTextEdit* m_doTextEdit = nullptr;
    QPlainTextEdit* m_checkTextEdit = nullptr;
    QPlainTextEdit* m_actionTextEdit = nullptr;
    AttachmentRow* m_attachment = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
};

} // namespace ui
