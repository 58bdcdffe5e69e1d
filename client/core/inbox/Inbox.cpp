/*
 * Receives delivered messages, keeps them in the per-login waiting queue and acknowledges each one
 * only after it is in the history file. Each message gets a key from keyOf, and m_taken maps that
 * key to whether the message was saved and acknowledged; receive, useLogin, keepQueue and
 * forgetUnsaved all read or change that map. Every change in the queue's count triggers keepQueue,
 * which writes the queue file with each message's saved flag taken from m_taken. For that reason a
 * message's entry must be in m_taken before the message is queued.
 */
#include "client/core/inbox/Inbox.h"

#include "client/core/ClientSettings.h"
#include "client/core/organisation/OrganisationModel.h"
#include "client/core/session/ClientSession.h"

#include <QCryptographicHash>
#include <QLoggingCategory>
#include <QSet>

#include <cstring>

Q_LOGGING_CATEGORY(lcInbox, "velmora.client.inbox")

namespace {
constexpr int kDelMsgType = 1;
}

Inbox::Inbox(ClientSession* session, ClientSettings* settings, OrganisationModel* org, QObject* parent)
    : QObject(parent), m_session(session), m_settings(settings), m_org(org), m_queue(new MessageQueue(this)) {
    if (m_session) {
        connect(m_session, &ClientSession::messageReceived, this, &Inbox::receive);
        connect(m_session, &ClientSession::loginAccepted, this, [this] { useLogin(currentLogin()); });
        connect(m_session, &ClientSession::loggedOut, this, &Inbox::forgetUnsaved);
    }
    // Each append, replace or removal rewrites the queue file; the replace inside useLogin is held
    // back by m_restoring.
    connect(m_queue, &MessageQueue::countChanged, this, &Inbox::keepQueue);
    // What waited when the program ended waits again, before any login.
    useLogin(currentLogin());
}

Inbox::~Inbox() = default;

// Two deliveries of id 17 that differ only in isRead or SendTicket give the same "17:<sha1>" key.
// A later message that reuses id 17 with other contents gives a different key.
QByteArray Inbox::keyOf(const TCBMsg& message) {
    // The record as stored on the server; what may differ between deliveries is left out.
    TCBMsg m = message;
    m.isRead = 0;
    m.SendTicket = 0;
    QByteArray bytes(reinterpret_cast<const char*>(&m), sizeof m);
    return QByteArray::number(message.id) + ':' + QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

// The organisation's login name wins when it is set; otherwise the settings' LoginName is used;
// with neither, the result is empty.
QString Inbox::currentLogin() const {
    return m_org && !m_org->loginName().isEmpty() ? m_org->loginName()
           : m_settings                           ? m_settings->LoginName
                                                  : QString();
}

HistoryFile* Inbox::history() {
    const QString login = currentLogin();
    const int ownId = m_org && m_org->me() ? m_org->me()->ID : 0;
    // Without a login name, the file opened earlier, if any, is kept, so this may return null.
    if (login.isEmpty()) return m_history.get();
    // The file is reopened only when the path for this login and own id differs, so repeated calls
    // reuse one object.
    if (!m_history || m_history->path() != HistoryFile(m_settings->MsgPath, login, ownId).path())
        m_history = std::make_unique<HistoryFile>(m_settings->MsgPath, login, ownId);
    return m_history.get();
}

bool Inbox::acknowledge(const TCBMsg& message) {
    TCBDelMsg del{};
    del.id = message.id;
    del.TypeID = kDelMsgType;
    // False when there is no session or it refuses the record; only accepted acknowledgements are
    // counted.
    if (!m_session || !m_session->send<skDelMsg>(del)) return false;
    ++m_acked;
    return true;
}

int Inbox::unsaved() const {
    int n = 0;
    // This includes messages restored from a queue file with saved false.
    for (const Taken& t : m_taken)
        if (!t.saved) ++n;
    return n;
}

void Inbox::receive(const TCBMsg& message) {
    // The queue is switched first, so the message joins the current login's queue and its file.
    useLogin(currentLogin());
    const QByteArray key = keyOf(message);
    HistoryFile* file = history();
    // On failure it says why through historyProblem and returns false, so no acknowledgement
    // follows.
    auto save = [&]() -> bool {
        if (!file) {
            qCWarning(lcInbox) << "message" << message.id << "arrived before the login name was known";
            emit historyProblem(QStringLiteral(
                "消息未能保存到消息记录（还不知道登录名），服务器会在下次登录时再次发送这条消息。"));
            return false;
        }
        if (file->append(message)) return true;
        qCWarning(lcInbox).noquote() << "message" << message.id << "not saved:" << file->error();
        emit historyProblem(
            QStringLiteral("消息未能保存到消息记录（%1），服务器会在下次登录时再次发送这条消息。")
                .arg(file->error()));
        return false;
    };

    auto it = m_taken.find(key);
    if (it != m_taken.end()) {
        // Delivered again before our acknowledgement reached the server: finish what is left.
        if (!it->saved) {
            it->saved = save();
            // Saving does not change the count, so no countChanged fires; the file is rewritten
            // here to record the new saved flag.
            if (it->saved) keepQueue();
        }
        // Sends at most one successful acknowledgement per key; after a failed send, the next
        // delivery tries again.
        if (it->saved && !it->acked) it->acked = acknowledge(message);
        return;
    }
    Taken taken;
    taken.saved = save();
    // Known as taken before it is queued: the queue's file says whether it is saved.
    m_taken.insert(key, taken);
    // The countChanged from append runs keepQueue, which reads this key's saved flag from m_taken.
    m_queue->append(message);
    // `taken` is a copy, so the flag is set on the stored entry.
    if (taken.saved) m_taken[key].acked = acknowledge(message);
    emit messageArrived(message);
}

void Inbox::useLogin(const QString& login) {
    // Cheap on every receive: it returns at once for an empty name, missing settings or the login
    // already shown.
    if (login.isEmpty() || !m_settings || login == m_queueLogin) return;
    m_queueLogin = login;
    m_lastQueueProblem.clear();
    m_queueFile = std::make_unique<WaitingQueueFile>(m_settings->MsgPath, login);
    const WaitingQueueFile::ReadResult kept = m_queueFile->read();
    QList<TCBMsg> messages;
    for (const WaitingMessage& w : kept.messages) {
        messages.append(w.message);
        // A message kept in the queue is taken: its next delivery only finishes the saving and
        // the acknowledgement.
        Taken& taken = m_taken[keyOf(w.message)];
        // The flag is OR-ed, so a message already saved in this run stays saved even if the file
        // says otherwise.
        taken.saved = taken.saved || w.saved;
    }
    // Prevents the countChanged from replace from writing back the file that was just read.
    m_restoring = true;
    m_queue->replace(messages);
    m_restoring = false;
    // A damaged file went aside: what could be read is written anew at once.
    if (!kept.setAsideAs.isEmpty()) keepQueue();
    if (!kept.error.isEmpty()) {
        const QString line =
            kept.setAsideAs.isEmpty()
                ? QStringLiteral("待读消息未能恢复：%1。").arg(kept.error)
                : QStringLiteral("待读消息文件已损坏，能读出的 %1 条消息仍在等待，原文件已改名为 %2。")
                      .arg(messages.size())
                      .arg(kept.setAsideAs);
        // Said once the event loop runs: at start-up the windows that show it are not wired yet.
        QMetaObject::invokeMethod(
            this, [this, line] { emit historyProblem(line); }, Qt::QueuedConnection);
    }
}

void Inbox::keepQueue() {
    if (m_restoring || !m_queueFile) return;
    QList<WaitingMessage> list;
    for (const TCBMsg& m : m_queue->messages()) {
        WaitingMessage w;
        w.message = m;
        // A key missing from m_taken gives a default Taken, so such a message is written with
        // saved false.
        w.saved = m_taken.value(keyOf(m)).saved;
        list.append(w);
    }
    if (m_queueFile->write(list)) {
        m_lastQueueProblem.clear();
        return;
    }
    const QString problem = m_queueFile->error();
    qCWarning(lcInbox).noquote() << problem;
    // A failure repeated with the same text is only logged; a successful write clears it, so the
    // next failure is announced again.
    if (problem == m_lastQueueProblem) return;
    m_lastQueueProblem = problem;
    emit historyProblem(QStringLiteral("待读消息未能保存（%1），程序退出后它们不会再次显示。").arg(problem));
}

// Entries that were saved, or that still wait in the queue, are kept, so a repeated delivery still
// only finishes their saving and acknowledging.
void Inbox::forgetUnsaved() {
    QSet<QByteArray> waiting;
    for (const TCBMsg& m : m_queue->messages())
        waiting.insert(keyOf(m));
    for (auto it = m_taken.begin(); it != m_taken.end();) {
        if (!it->saved && !waiting.contains(it.key()))
            it = m_taken.erase(it);
        else
            ++it;
    }
}
