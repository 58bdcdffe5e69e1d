#pragma once

// Receiving messages. Every message the server delivers is written to the history file, queued
// for the viewer and then acknowledged; the window flashes the tray for it (messageArrived).
//  - Acknowledged only once it is safely in the history file. When the history cannot be
//    written the message is still queued and shown, historyProblem says so in one line, and no
//    acknowledgement goes out: the server keeps the message and brings it again.
//  - The server delivers every unacknowledged message again on each delivery, so one can come
//    twice before its acknowledgement arrived. A message already taken in this run is stored,
//    queued and shown once; a second delivery only finishes what the first could not (saving,
//    acknowledging). Messages are told apart by id and contents, since a freed id can be given
//    to a later message.
//  - The waiting queue is the user's, kept per login in "<login>.queue.json" beside the history
//    (WaitingQueueFile): a message waits across logout, a lost connection and a restart of the
//    program until it was shown in the viewer and the user moved past it. At start the queue of
//    the login used last is shown; a login under another name shows that login's own queue. A
//    queue file that cannot be read or written loses nothing else: historyProblem says so in
//    one line, the log in detail, and the messages go on waiting in this run.

#include "client/core/inbox/HistoryFile.h"
#include "client/core/inbox/MessageQueue.h"
#include "client/core/inbox/WaitingQueueFile.h"

#include <QByteArray>
#include <QHash>
#include <QObject>

#include <memory>

class ClientSession;
class ClientSettings;
class OrganisationModel;

class Inbox : public QObject {
    Q_OBJECT
public:
    Inbox(ClientSession* session, ClientSettings* settings, OrganisationModel* org,
          QObject* parent = nullptr);
    ~Inbox() override;

    // messageReceived: one delivered message.
    void receive(const TCBMsg& message);

    MessageQueue* queue() const { return m_queue; }
    // The history file of the account logged in (or last logged in); null before any login.
    HistoryFile* history();
    // Acknowledgements sent in this run, and messages kept unacknowledged for want of history.
    int acknowledged() const { return m_acked; }
    int unsaved() const;
    // The login whose queue is shown ("" before any).
    QString queueLogin() const { return m_queueLogin; }
    // Shows the waiting queue of `login` as kept in its file (nothing happens for the one shown).
    void useLogin(const QString& login);
    // Logout: the queue stays; messages that could not be saved and no longer wait are
    // forgotten, so their next delivery is taken anew.
    void forgetUnsaved();

signals:
    void messageArrived(const TCBMsg& message);
    // One line for the user: the history, or the waiting queue's file, could not be read or saved.
    void historyProblem(const QString& line);

private:
    struct Taken {
        bool saved = false;
        bool acked = false;
    };
    static QByteArray keyOf(const TCBMsg& message);
    bool acknowledge(const TCBMsg& message);
    // The login name the history and the queue file are named after.
    QString currentLogin() const;
    // The queue changed: its file is written anew.
    void keepQueue();

    ClientSession* m_session;
    ClientSettings* m_settings;
    OrganisationModel* m_org;
    MessageQueue* m_queue;
    std::unique_ptr<HistoryFile> m_history;
    QHash<QByteArray, Taken> m_taken;
    int m_acked = 0;
    QString m_queueLogin;
    std::unique_ptr<WaitingQueueFile> m_queueFile;
    bool m_restoring = false;   // the queue is being filled from its file
    QString m_lastQueueProblem; // said once, not at every change
};
