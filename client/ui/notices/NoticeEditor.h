#pragma once

// "公告板发送": publishes a notice, or shows one from the board; its publisher may change or
// delete it (notices::noticeAccess).

#include "client/core/notices/NoticeRules.h"

#include <QDialog>

class ClientSession;
class OrganisationModel;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
namespace attachments {
class FileService;
}

namespace ui {

class AttachmentRow;

class NoticeEditor : public QDialog {
    Q_OBJECT
public:
    // `files` stores and fetches the attachment.
    NoticeEditor(OrganisationModel* org, ClientSession* session, attachments::FileService* files,
                 const TCBBoardMSG& rec, QWidget* parent = nullptr);

    const TCBBoardMSG& record() const { return CBBoardMSG; }
    notices::NoticeAccess access() const { return m_access; }
    bool BTOKClick();
    bool BTDelClick();

private:
    OrganisationModel* m_org;
    ClientSession* m_session;
    TCBBoardMSG CBBoardMSG;
    notices::NoticeAccess m_access;
    QLineEdit* EdWho;
    QPushButton* BtnChoose;
    QLineEdit* EdTitle;
    QDateEdit* DTHint;
    QPlainTextEdit* MemoContent;
    AttachmentRow* m_attachment;
    QPushButton* BtnOK;
    QPushButton* BtnDelete;
};

} // namespace ui
