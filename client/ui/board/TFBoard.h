#pragma once

// "公告板发送": publishes a notice, or shows one from the board; its publisher may change or
// delete it (board::noticeAccess).

#include "client/core/board/BoardRules.h"

#include <QDialog>

class ClientSession;
class OrganisationModel;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
namespace transfer {
class FileService;
}

namespace ui {

class AttachmentRow;

class TFBoard : public QDialog {
    Q_OBJECT
public:
    // `files` stores and fetches the attachment.
    TFBoard(OrganisationModel* org, ClientSession* session, transfer::FileService* files,
            const TCBBoardMSG& rec, QWidget* parent = nullptr);

    const TCBBoardMSG& record() const { return CBBoardMSG; }
    board::NoticeAccess access() const { return m_access; }
    bool BTOKClick();
    bool BTDelClick();

private:
    OrganisationModel* m_org;
    ClientSession* m_session;
    TCBBoardMSG CBBoardMSG;
    board::NoticeAccess m_access;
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
