/*
 * Builds the shared parts of a record editor: a calendar date field, a radio-button choice box, an
 * attachment row, the bottom button row, and the two send paths behind the OK and delete buttons.
 * The builders create widgets without a parent, so each belongs to whatever widget its layout is
 * finally installed on. sendHoldingOk and confirmAndSend both run a caller-supplied send callback
 * and show NotSent when it returns false. Only confirmAndSend accepts the dialog afterwards.
 */
#include "client/ui/worklists/EditorParts.h"

#include "client/core/ClientTexts.h"
#include "client/ui/attachments/AttachmentRow.h"
#include "client/ui/common/UiMessages.h"
#include "client/ui/worklists/FormParts.h"

#include <QButtonGroup>
#include <QDateEdit>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>

namespace ui::form {

QDateEdit* dateField(const char* objectName, const QString& caption) {
    auto* d = named(new QDateEdit, objectName, caption);
    // The popup lets the user pick the day instead of typing it, and the fixed yyyy-MM-dd format
    // keeps the display independent of the system locale.
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return d;
}

QGroupBox* choiceBox(QWidget* owner, const QString& caption, const char* boxName, const QString& buttonPrefix,
                     const QList<Choice>& choices, QButtonGroup** group) {
    auto* box = new QGroupBox(caption);
    box->setObjectName(QString::fromLatin1(boxName));
    auto* row = new QHBoxLayout(box);
    *group = new QButtonGroup(owner);
    for (const Choice& c : choices) {
        auto* b = new QRadioButton(c.caption);
        // With prefix "RB" and id 3 the button is named RB3. An id of -1 makes QButtonGroup assign
        // its own id, so the name and the group id would then differ.
        b->setObjectName(buttonPrefix + QString::number(c.id));
        b->setAccessibleName(c.caption);
        (*group)->addButton(b, c.id);
        row->addWidget(b);
    }
    return box;
}

AttachmentRow* attachmentRow(attachments::FileService* files, bool mayAttach) {
    // Download is always granted and mayAttach adds Attach; the Uses(...) wrap gives both branches
    // of the conditional the same flag type.
    return new AttachmentRow(files, mayAttach ? AttachmentRow::Attach | AttachmentRow::Download
                                              : AttachmentRow::Uses(AttachmentRow::Download));
}

EditorButtons editorButtons(QDialog* dialog, AttachmentRow* attachment, const QList<QPushButton*>& extra) {
    EditorButtons b;
    b.okButton = button<QPushButton>("BtnOK", QStringLiteral("确定"));
    b.deleteButton = button<QPushButton>("BtnDelete", QStringLiteral("删除"));
    b.cancelButton = button<QPushButton>("BtnCancel", QStringLiteral("取消"));
    b.okButton->setDefault(true);
    b.row = new QHBoxLayout;
    // Stretch 1 lets the attachment take the free width and pushes the buttons to the right; extra
    // buttons sit left of delete, OK and cancel.
    b.row->addWidget(attachment, 1);
    for (QPushButton* e : extra)
        b.row->addWidget(e);
    b.row->addWidget(b.deleteButton);
    b.row->addWidget(b.okButton);
    b.row->addWidget(b.cancelButton);
    // Only cancel is wired here; the caller connects OK and delete itself and must also install
    // the returned row in a layout.
    QObject::connect(b.cancelButton, &QPushButton::clicked, dialog, &QDialog::reject);
    return b;
}

bool sendHoldingOk(QWidget* dialog, QPushButton* ok, const std::function<bool()>& send) {
    // OK stays disabled while send runs and is re-enabled whether or not it succeeded; the dialog
    // stays open either way.
    ok->setEnabled(false);
    const bool sent = send();
    ok->setEnabled(true);
    if (!sent) warn(dialog, NotSent);
    return sent;
}

bool confirmAndSend(QDialog* dialog, const QString& question, const std::function<bool()>& send) {
    // Any answer but Yes, including closing the box, returns false without calling send.
    if (showMessage(dialog, QMessageBox::Question, ClientTexts::CaptionInfo, question,
                    QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return false;
    if (!send()) {
        warn(dialog, NotSent);
        return false;
    }
    // The dialog is accepted only after a successful send, so on failure it stays open with its
    // content.
    dialog->accept();
    return true;
}

} // namespace ui::form
