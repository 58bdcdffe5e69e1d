#pragma once

// "消息发送": writes a message and sends it to colleagues, to departments or to everyone.
//
// The message may carry an attachment. The rules and the records are messages::Draft's; the
// sending is paced by messages::MessageSender. The window closes only after every record was taken
// for sending; otherwise it stays with the user's text and says why.

#include "client/core/messages/OutgoingMessage.h"

#include <QWidget>

class ClientSession;
class OrganisationModel;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace attachments {
class FileService;
}

namespace ui {

class AttachmentRow;

class MessageComposer : public QWidget {
    Q_OBJECT
public:
    MessageComposer(OrganisationModel* org, ClientSession* session, attachments::FileService* files,
                    QWidget* parent = nullptr);

    // Opens a new window (deleted when closed); with one colleague already chosen when
    // `recipient` is given. The window is modal to the application.
    static MessageComposer* open(OrganisationModel* org, ClientSession* session,
                                 attachments::FileService* files, int recipient = 0);

    // Recipient kind: the radio buttons "所有人" / "部门" / "个人".
    void setTarget(messages::Target target);
    messages::Target target() const { return m_target; }
    // The chosen recipients and their names in the box.
    void setRecipients(const QList<int>& ids, const QStringList& names);
    QList<int> recipients() const { return m_recipients; }
    // "...": the selection dialog for the current kind.
    void pickRecipients();
    // "发送": refuses a draft the rules refuse (said in a box), otherwise sends its records.
    void sendMessage();
    messages::Draft draft() const;

signals:
    // Every record was taken for sending; the window closes after this.
    void sent(int records);

protected:
    // Not while the copies are going out: the rest would be lost.
    void closeEvent(QCloseEvent* event) override;

private:
    void updateCounters();
    void onSendFinished(bool ok, int accepted);

    OrganisationModel* m_org;
    ClientSession* m_session;
    attachments::FileService* m_files;
    messages::MessageSender* m_sender;
    messages::Target m_target = messages::Target::Person;
    QList<int> m_recipients;
    QStringList m_names;
    QList<TCBMsg> m_sending;

    QLineEdit* m_recipientsEdit = nullptr;
    QToolButton* m_pickButton = nullptr;
    QRadioButton* m_everyoneRadio = nullptr;
    QRadioButton* m_departmentRadio = nullptr;
    QRadioButton* m_personRadio = nullptr;
    QLineEdit* m_titleEdit = nullptr;
    QLabel* m_titleBytesLabel = nullptr;
    QPlainTextEdit* m_contentEdit = nullptr;
    QLabel* m_contentBytesLabel = nullptr;
    AttachmentRow* m_attachment = nullptr;
    QLabel* m_statusLabel = nullptr;
    QPushButton* m_sendButton = nullptr;
    QPushButton* m_closeButton = nullptr;
};

} // namespace ui
