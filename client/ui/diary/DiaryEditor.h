#pragma once

// The diary entry window "工作日志": writes, shows, changes or deletes one diary entry.
//
// A new entry is written here; a stored one is reopened to read it, and to change or delete it
// while diary::entryAccess allows.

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

    const TCBWork& record() const { return m_entry; }
    diary::EntryAccess access() const { return m_access; }
    // "确定": checks, sends, and closes once the record was handed to the connection.
    bool sendEntry();
    // "删除" after a Yes/No confirmation.
    bool deleteEntry();

private:
    OrganisationModel* m_org;
    ClientSession* m_session;
    TCBWork m_entry;
    diary::EntryAccess m_access;
    QButtonGroup* m_visibility;
    QLineEdit* m_titleEdit;
    QDateEdit* m_dateEdit;
    QPlainTextEdit* m_contentEdit;
    QLineEdit* m_remarkEdit;
    AttachmentRow* m_attachment;
    QPushButton* m_okButton;
    QPushButton* m_deleteButton;
};

} // namespace ui
