#pragma once

// The parts the report, diary entry and notice windows share to edit one record.
//
// A day field, a row of choices, the attachment with "删除" / "确定" / "取消" along the bottom, the
// sending behind "确定", and "删除" asked before it is sent.

#include <QList>
#include <QString>

#include <functional>

namespace ui {
class AttachmentRow;
}
namespace attachments {
class FileService;
}
class QButtonGroup;
class QDateEdit;
class QDialog;
class QGroupBox;
class QHBoxLayout;
class QPushButton;
class QWidget;

namespace ui::form {

// A day picked from a calendar, shown yyyy-MM-dd.
QDateEdit* dateField(const char* objectName, const QString& caption);

struct Choice {
    int id = 0;
    QString caption;
};

// The box `caption` (objectName `boxName`) holding one radio button per choice, named `buttonPrefix`
// followed by the choice's id; `group` (owned by `owner`) knows them by id.
QGroupBox* choiceBox(QWidget* owner, const QString& caption, const char* boxName, const QString& buttonPrefix,
                     const QList<Choice>& choices, QButtonGroup** group);

// The attachment row: it always downloads; `mayAttach` (the author's own or a new record) also uploads.
AttachmentRow* attachmentRow(attachments::FileService* files, bool mayAttach);

struct EditorButtons {
    QPushButton* okButton = nullptr;     // BtnOK "确定", the default
    QPushButton* deleteButton = nullptr; // BtnDelete "删除"
    QPushButton* cancelButton = nullptr; // BtnCancel "取消", rejects `dialog`
    QHBoxLayout* row = nullptr;
};

// The bottom row: `attachment` stretched, `extra` buttons, then "删除", "确定", "取消".
EditorButtons editorButtons(QDialog* dialog, AttachmentRow* attachment,
                            const QList<QPushButton*>& extra = {});

// "确定": sends with `send` while `ok` is held disabled; says so when the record could not be sent.
// True once sent.
bool sendHoldingOk(QWidget* dialog, QPushButton* ok, const std::function<bool()>& send);

// "删除": asks `question`; once confirmed sends with `send` and closes the dialog, or says the
// record could not be sent. True once sent.
bool confirmAndSend(QDialog* dialog, const QString& question, const std::function<bool()>& send);

} // namespace ui::form
