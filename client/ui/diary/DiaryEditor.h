#pragma once

// "工作日志": writes a diary entry, or reopens one to read it, change it or delete it while
// diary::entryAccess allows.

#include "client/core/diary/DiaryRules.h"

#include <QDialog>

class ClientSession;
class OrganisationModel;
class QButtonGroup;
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

class DiaryEditor : public QDialog {
    Q_OBJECT
public:
    // `files` stores and fetches the attachment.
    DiaryEditor(OrganisationModel* org, ClientSession* session, attachments::FileService* files,
                const TCBWork& rec, QWidget* parent = nullptr);

    const TCBWork& record() const { return CBWork; }
    diary::EntryAccess access() const { return m_access; }
    bool BTOKClick();
    bool BTDelClick();

private:
    OrganisationModel* m_org;
    ClientSession* m_session;
    TCBWork CBWork;
    diary::EntryAccess m_access;
    QButtonGroup* m_kinds;
    QLineEdit* EdTitle;
    QDateEdit* DTDate;
    QPlainTextEdit* MemoContent;
    QLineEdit* EdRemark;
    AttachmentRow* m_attachment;
    QPushButton* BtnOK;
    QPushButton* BtnDelete;
};

} // namespace ui
