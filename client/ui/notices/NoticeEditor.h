#pragma once

// The notice window "公告板发送": publishes a notice or shows a published one.
//
// Its publisher may change or delete a published notice (notices::noticeAccess).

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

    const TCBBoardMSG& record() const { return m_notice; }
    notices::NoticeAccess access() const { return m_access; }
    // "确定": checks, sends, and closes once the record was handed to the connection.
    bool sendNotice();
    // "删除" after a Yes/No confirmation.
    bool deleteNotice();

private:
    OrganisationModel* m_org;
    ClientSession* m_session;
    TCBBoardMSG m_notice;
    notices::NoticeAccess m_access;
    QLineEdit* m_responsibleEdit;
    QPushButton* m_chooseResponsibleButton;
    QLineEdit* m_titleEdit;
    QDateEdit* m_hintDateEdit;
    QPlainTextEdit* m_contentEdit;
    AttachmentRow* m_attachment;
    QPushButton* m_okButton;
    QPushButton* m_deleteButton;
};

} // namespace ui
