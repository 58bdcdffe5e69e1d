#pragma once

// "工作分配": a new plan, or a follow-up of a finished one, sent as one copy per assignee. The
// record is built by plans::buildNewPlans; the dialog closes only once every copy went out, and a
// refusal (no assignee, a text too long, days not a whole number) keeps it open with what was typed.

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
    void BTOKClick();
    // Pause between two copies (tests shorten it).
    static void setPaceMs(int ms);

    // What was sent, in order (for the trees and for tests).
    QList<TCBPlan> sent() const { return m_sent; }

private:
    void buildLayout();
    void FormShow();
    void PlanDateChange();
    void TitleExit();
    void pick();
    void sendNext();
    void showAssignees();

    OrganisationModel* m_org;
    ClientSession* m_session;
    TCBPlan PCBPlan{};
    QList<int> m_assignees;
    QList<TCBPlan> m_pending;
    QList<TCBPlan> m_sent;
    attachments::FileService* m_files;
    QTimer* m_pace = nullptr;

    QLineEdit* EdUsers = nullptr;
    QPushButton* BtnSelUser = nullptr;
    QLineEdit* EdTitle = nullptr;
    QDateTimeEdit* DtBegin = nullptr;
    QDateTimeEdit* DtPlan = nullptr;
    QLineEdit* EdTheDay = nullptr;
    QComboBox* CbPriority = nullptr;
    QPlainTextEdit* MemoPlan = nullptr;
    QPlainTextEdit* MemoDo = nullptr;
    QPlainTextEdit* MemoCheck = nullptr;
    QPlainTextEdit* MemoAction = nullptr;
    AttachmentRow* Attachment = nullptr;
    QPushButton* BTOK = nullptr;
    QPushButton* BTCancel = nullptr;
};

} // namespace ui
