#pragma once

// Pieces the fault tests share: the records they send, logging in, the barrier that confirms
// what went before it, and the receiver's bookkeeping of what arrived and what it acknowledged.

#include "common/Global.h"
#include "tests/support/ProtocolPeer.h"
#include "tests/support/TestServer.h"

#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>

namespace faults {

// A message to one account; `body` defaults to a short text naming the title.
inline TCBMsg message(int toObj, const QString& title, const QString& body = QString()) {
    TCBMsg m{};
    m.TypeID = 1; // to one account
    m.toObj = toObj;
    m.Title.assign(title);
    m.Content.assign(body.isEmpty() ? QStringLiteral("正文 ") + title : body);
    return m;
}

inline TCBPlan plan(int toId, const QString& title) {
    TCBPlan p{};
    p.ToID = toId;
    p.Title.assign(title);
    p.PlanText.assign(QStringLiteral("内容"));
    p.priority = 1;
    return p;
}

inline int envInt(const char* name, int fallback) {
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok ? v : fallback;
}

// The server's sending limits off: the tests send as fast as they can.
inline void unlimitedSending(TestServer::Options& o) {
    o.extraIni.insert(QStringLiteral("ServerInfo/MsgRatePerSecond"), QStringLiteral("0"));
    o.extraIni.insert(QStringLiteral("ServerInfo/MsgWaitingPerSender"), QStringLiteral("0"));
}

// Connects to the server and logs in as `login` of `org`; null when either fails.
inline std::unique_ptr<ProtocolPeer> logIn(const TestServer& server, const TestOrg& org, const QString& login,
                                           int receiveBuffer = 0) {
    auto peer = std::make_unique<ProtocolPeer>();
    if (!peer->connectTo(server.port(), 10000, receiveBuffer)) return nullptr;
    const TestUser& u = org.user(login);
    auto out = peer->login(u.login, u.password);
    if (!out || !out->accepted()) return nullptr;
    return peer;
}

// Changes the peer's state and reads until the relay of that change comes back, which the server
// sends after answering every earlier request of the connection (requests of one connection are
// handled in order); other frames go to `other`. False when the connection went away first.
inline bool barrier(ProtocolPeer& peer, int ownId, int round, const std::function<void(const Frame&)>& other,
                    int timeoutMs = 5000) {
    TCBStateChanged s{};
    const QString state = round % 2 ? QStringLiteral("忙碌") : QStringLiteral("离开");
    s.State.assign(state);
    if (!peer.send(skStateChanged, s)) return false;
    for (;;) {
        auto f = peer.next(timeoutMs);
        if (!f) return false;
        if (f->code == skStateChanged) {
            const auto r = decodeRecord<TCBStateChanged>(f->record);
            if (r.ID == ownId && r.State.toString() == state) return true;
            continue;
        }
        other(*f);
    }
}

// Everything the server program wrote to its log files so far.
inline QString logText(const TestServer& server) {
    QString all;
    QDirIterator it(server.dataDir() + QStringLiteral("/Logs"), QDir::Files);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly)) all += QString::fromUtf8(f.readAll());
    }
    return all;
}

// What a receiving account saw: every message (by its title; plan notices by their plan), the
// ones whose acknowledgement was confirmed, and any that came again after that.
struct Receiver {
    QSet<QString> received;
    QSet<QString> ackConfirmed;
    QSet<QString> ackSent; // sent, not yet confirmed
    QStringList duplicates;
    QStringList plans;

    // Handles one frame of the receiving peer; acknowledges messages as a client does.
    void handle(ProtocolPeer& peer, const Frame& f) {
        if (f.code == skSendPlan) {
            plans << decodeRecord<TCBPlan>(f.record).Title.toString();
            return;
        }
        if (f.code != skMsg) return;
        const TCBMsg m = decodeRecord<TCBMsg>(f.record);
        // Own messages have unique titles; plan notices share theirs and differ by plan.
        QString title = m.Title.toString();
        if (m.Planid != 0) title += QStringLiteral("|plan %1|").arg(m.Planid) + m.Content.toString();
        if (ackConfirmed.contains(title)) duplicates << title;
        received.insert(title);
        TCBDelMsg ack{};
        ack.id = m.id;
        ack.TypeID = 1;
        if (peer.send(skDelMsg, ack)) ackSent.insert(title);
    }

    // A barrier of the receiver came back: what it had acknowledged before is confirmed.
    void confirm(const QSet<QString>& acked) {
        ackConfirmed.unite(acked);
        ackSent.subtract(acked);
    }
};

} // namespace faults
