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

#include "client/core/inbox/HistoryFile.h"
#include "client/core/inbox/MessageQueue.h"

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
    // Logout: the queue is emptied; messages that could not be saved are forgotten, so their
    // next delivery is taken anew.
    void clear();

signals:
    void messageArrived(const TCBMsg& message);
    // One line for the user: the history could not be saved.
    void historyProblem(const QString& line);

private:
    struct Taken {
        bool saved = false;
        bool acked = false;
    };
    static QByteArray keyOf(const TCBMsg& message);
    bool acknowledge(const TCBMsg& message);

    ClientSession* m_session;
    ClientSettings* m_settings;
    OrganisationModel* m_org;
    MessageQueue* m_queue;
    std::unique_ptr<HistoryFile> m_history;
    QHash<QByteArray, Taken> m_taken;
    int m_acked = 0;
};
