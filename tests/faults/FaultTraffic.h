#pragma once

// Pieces the fault tests share: the base of their test classes, the records they send, logging
// in, the barrier that confirms what went before it, the receiver's bookkeeping of what arrived
// and what it acknowledged, and the rounds of traffic the restart tests send through it all.

#include "common/Global.h"
#include "tests/support/ProtocolPeer.h"
#include "tests/support/TestServer.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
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
    o.extraIni.insert(QStringLiteral("ServerInfo/RequestsPerSecond"), QStringLiteral("0"));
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

// The common part of the fault test classes: the standard organisation, the server each test
// starts, its accounts by login, logging in to it and its log.
class FaultTest : public QObject {
protected:
    TestOrg m_org = TestOrg::standard();
    std::unique_ptr<TestServer> m_server;

    int id(const char* login) const { return m_org.user(QString::fromLatin1(login)).id; }

    std::unique_ptr<ProtocolPeer> logIn(const char* login, int receiveBuffer = 0) const {
        return faults::logIn(*m_server, m_org, QString::fromLatin1(login), receiveBuffer);
    }

    QString logText() const { return faults::logText(*m_server); }
};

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

// Messages and plans from one account to another in numbered rounds, as the restart tests send
// them, and what came of them. It lives across the restarts; the peers are new after each.
struct Traffic {
    static constexpr int kMessagesPerRound = 5;

    int senderId = 0;
    int receiverId = 0;
    int rounds = 0;
    QSet<QString> sentConfirmed; // messages a later answer of the sender's connection confirmed
    QSet<QString> plansSent;
    QSet<QString> plansConfirmed; // skSendOverPlan came back
    Receiver receiver;

    // The sender's part of the next round: kMessagesPerRound messages "m<round>-<i>" and the plan
    // "p<round>", then its barrier. `titles` gets the messages that went out; frames other than
    // the plan confirmations go to `other`. False when the connection went away before the barrier
    // came back, and then nothing of the round is confirmed. Which of `titles` count as confirmed
    // is the caller's to say (a server may have told the sender they were not saved).
    bool send(ProtocolPeer& sender, QStringList& titles,
              const std::function<void(const Frame&)>& other = {}) {
        ++rounds;
        titles.clear();
        for (int i = 0; i < kMessagesPerRound; ++i) {
            const QString t = QStringLiteral("m%1-%2").arg(rounds).arg(i);
            if (!sender.send(skSendMsg, message(receiverId, t))) break;
            titles << t;
        }
        const QString pt = QStringLiteral("p%1").arg(rounds);
        if (sender.send(skSendPlan, plan(receiverId, pt))) plansSent.insert(pt);
        return barrier(sender, senderId, rounds, [&](const Frame& f) {
            if (f.code == skSendOverPlan)
                plansConfirmed.insert(decodeRecord<TCBPlan>(f.record).Title.toString());
            if (other) other(f);
        });
    }

    // The receiver's part of the round: it reads until every one of `awaited` arrived (5 s at the
    // most), acknowledging each message, then its barrier confirms the acknowledgements. False
    // when its connection went away.
    bool receive(ProtocolPeer& peer, const QStringList& awaited) {
        const auto onFrame = [&](const Frame& f) { receiver.handle(peer, f); };
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 5000) {
            bool all = true;
            for (const QString& t : awaited)
                all = all && receiver.received.contains(t);
            if (all) break;
            auto f = peer.next(200);
            if (f)
                onFrame(*f);
            else if (!peer.isConnected())
                return false;
        }
        const QSet<QString> acked = receiver.ackSent;
        if (!barrier(peer, receiverId, rounds, onFrame)) return false;
        receiver.confirm(acked);
        return true;
    }

    // The last round, after the last restart: the server on the database it came back to stores
    // and delivers one more message, "m<round>-after", confirmed by the sender's barrier; the
    // receiver takes whatever waited for it (until 1.5 s pass without a frame) and its barrier
    // confirms the acknowledgements. Empty when all that went through, else what did not.
    QString finish(ProtocolPeer& sender, ProtocolPeer& peer) {
        ++rounds;
        const QString t = QStringLiteral("m%1-after").arg(rounds);
        if (!sender.send(skSendMsg, message(receiverId, t))) return QStringLiteral("%1 was not sent").arg(t);
        if (!barrier(sender, senderId, rounds, [](const Frame&) {}))
            return QStringLiteral("the sender's barrier after %1 did not come back").arg(t);
        sentConfirmed.insert(t);
        const auto onFrame = [&](const Frame& f) { receiver.handle(peer, f); };
        for (;;) {
            auto f = peer.next(1500);
            if (!f) break;
            onFrame(*f);
        }
        const QSet<QString> acked = receiver.ackSent;
        if (!barrier(peer, receiverId, rounds + 1, onFrame))
            return QStringLiteral("the receiver's barrier after %1 did not come back").arg(t);
        receiver.confirm(acked);
        return {};
    }

    // Messages confirmed to the sender that never reached the receiver.
    QStringList lost() const {
        QStringList out;
        for (const QString& t : sentConfirmed)
            if (!receiver.received.contains(t)) out << t;
        return out;
    }
};

} // namespace faults
