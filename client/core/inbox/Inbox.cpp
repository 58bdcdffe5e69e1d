#include "client/core/inbox/Inbox.h"

#include "client/core/ClientSettings.h"
#include "client/core/organisation/OrganisationModel.h"
#include "client/core/session/ClientSession.h"

#include <QCryptographicHash>
#include <QLoggingCategory>

#include <cstring>

Q_LOGGING_CATEGORY(lcInbox, "velmora.client.inbox")

namespace {
constexpr int kDelMsgType = 1;
}

Inbox::Inbox(ClientSession* session, ClientSettings* settings, OrganisationModel* org, QObject* parent)
    : QObject(parent), m_session(session), m_settings(settings), m_org(org), m_queue(new MessageQueue(this)) {
    if (m_session) {
        connect(m_session, &ClientSession::messageReceived, this, &Inbox::receive);
        connect(m_session, &ClientSession::loggedOut, this, &Inbox::clear);
    }
}

Inbox::~Inbox() = default;

QByteArray Inbox::keyOf(const TCBMsg& message) {
    // The record as stored on the server; what may differ between deliveries is left out.
    TCBMsg m = message;
    m.isRead = 0;
    m.SendTicket = 0;
    QByteArray bytes(reinterpret_cast<const char*>(&m), sizeof m);
    return QByteArray::number(message.id) + ':' + QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

HistoryFile* Inbox::history() {
    const QString login = m_org && !m_org->loginName().isEmpty() ? m_org->loginName()
                          : m_settings                           ? m_settings->LoginName
                                                                 : QString();
    const int ownId = m_org && m_org->me() ? m_org->me()->ID : 0;
    if (login.isEmpty()) return m_history.get();
    if (!m_history || m_history->path() != HistoryFile(m_settings->MsgPath, login, ownId).path())
        m_history = std::make_unique<HistoryFile>(m_settings->MsgPath, login, ownId);
    return m_history.get();
}

bool Inbox::acknowledge(const TCBMsg& message) {
    TCBDelMsg del{};
    del.id = message.id;
    del.TypeID = kDelMsgType;
    if (!m_session || !m_session->send<skDelMsg>(del)) return false;
    ++m_acked;
    return true;
}

int Inbox::unsaved() const {
    int n = 0;
    for (const Taken& t : m_taken)
        if (!t.saved) ++n;
    return n;
}

void Inbox::receive(const TCBMsg& message) {
    const QByteArray key = keyOf(message);
    HistoryFile* file = history();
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
        if (!it->saved) it->saved = save();
        if (it->saved && !it->acked) it->acked = acknowledge(message);
        return;
    }
    Taken taken;
    taken.saved = save();
    m_queue->append(message);
    if (taken.saved) taken.acked = acknowledge(message);
    m_taken.insert(key, taken);
    emit messageArrived(message);
}

void Inbox::clear() {
    m_queue->clear();
    for (auto it = m_taken.begin(); it != m_taken.end();) {
        if (!it->saved)
            it = m_taken.erase(it);
        else
            ++it;
    }
}
