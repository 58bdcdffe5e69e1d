/*
 * Listens on a random loopback port, takes each accepted connection as the current client and
 * feeds its bytes through one framer that splits them into frames. A login frame is answered in
 * one of two ways, or only signalled when `answerLogins` is false. When `refusal` is set, the
 * answer is a refusal followed by a disconnect. Otherwise it is a result record, then every branch
 * and employee record, all in one write. State changes are recorded in `receivedStates` and echoed
 * back unless `relayStates` is off. Online checks are echoed. Tests fill `branches`, `employees`
 * and the switches before the client logs in, then wait on the two signals.
 */
#pragma once

// A scripted server for the window tests: accepts one client on loopback, answers its login with
// a fixed organisation, and relays presence changes the way the real server does (to the sender
// too). Tests hold back the relay or push records of their own.

#include "common/CommandTable.h"
#include "common/Framer.h"
#include "common/SessionRecords.h"
#include "common/Wire.h"

#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>

class ScriptedServer : public QObject {
    Q_OBJECT
public:
    // Tries up to 200 random ports in 20000..31999, since bounded(12000) gives 0..11999, and stops
    // at the first that listens. If every try fails, listening() stays false and port() returns 0.
    ScriptedServer() {
        // Ports above 32767 are refused by the settings dialog, so stay below.
        for (int attempt = 0; attempt < 200 && !m_server.isListening(); ++attempt)
            m_server.listen(QHostAddress::LocalHost,
                            quint16(20000 + QRandomGenerator::global()->bounded(12000)));
        // Each new socket becomes m_client and the framer is cleared, so a client that reconnects
        // is parsed from an empty buffer.
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                m_client = s;
                m_framer.clear();
                connect(s, &QTcpSocket::readyRead, this, [this, s] { onRead(s); });
            }
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    bool listening() const { return m_server.isListening(); }

    static Branch branch(int id, int parent, const QString& name) {
        Branch b{};
        b.ID = id;
        b.ParentID = parent;
        b.Name.assign(name);
        return b;
    }
    // seq is set equal to the id. SendID and BoardID are fixed at 1 for every employee.
    static Employee employee(int id, int branchId, const QString& login, const QString& name,
                             const QString& state, int level = 0, const QString& tips = QString()) {
        Employee e{};
        e.ID = id;
        e.BranchID = branchId;
        e.seq = id;
        e.LoginName.assign(login);
        e.Name.assign(name);
        e.State.assign(state);
        e.ToolTips.assign(tips);
        e.LevelID = level;
        e.SendID = 1;
        e.BoardID = 1;
        return e;
    }

    // Pushes a state change the client did not send, as if another account had changed its state.
    void sendStateChanged(int id, const QString& state, bool automatic = false) {
        TCBStateChanged r{};
        r.ID = id;
        r.State.assign(state);
        r.IsAutoState = automatic ? 1 : 0;
        send(encodeMessage(skStateChanged, r));
    }
    // Writes nothing when no client has connected or when its socket has been deleted, because the
    // QPointer then reads null.
    void send(const QByteArray& bytes) {
        if (m_client) {
            m_client->write(bytes);
            m_client->flush();
        }
    }
    // Closes the link from the server side, so the client sees an ordinary disconnect.
    void dropClient() {
        if (m_client) m_client->disconnectFromHost();
    }

    QList<Branch> branches;
    QList<Employee> employees;
    QString url = QStringLiteral("http://127.0.0.1/notice");
    // When false, incoming state changes are still recorded and signalled but not echoed back.
    bool relayStates = true;
    bool answerLogins = true; // false: the login is taken and never answered
    QString refusal;          // not empty: logins are refused with this reason, and the link closed
    QList<TCBStateChanged> receivedStates;
    // Only logins that reach answerLogin are recorded, which means only those received while
    // answerLogins is true.
    QList<TCBLogin> logins;

signals:
    void stateReceived();
    // Emitted after the answer has been written, or on receipt when logins are held back.
    void loginReceived();

private:
    // Drains every complete frame in the buffer. NeedMore leaves the rest in the framer for the
    // next readyRead. Frames with unknown codes are skipped, and known codes other than the three
    // handled here are ignored.
    void onRead(QTcpSocket* s) {
        m_framer.feed(s->readAll());
        Frame f;
        for (;;) {
            const auto r = m_framer.next(f);
            if (r == Framer::Result::NeedMore) break;
            if (r == Framer::Result::UnknownCode) continue;
            if (f.code == skLogin && answerLogins)
                answerLogin(decodeRecord<TCBLogin>(f.record));
            else if (f.code == skLogin)
                emit loginReceived();
            else if (f.code == skStateChanged) {
                const auto rec = decodeRecord<TCBStateChanged>(f.record);
                receivedStates.append(rec);
                if (relayStates) send(encodeMessage(skStateChanged, rec));
                emit stateReceived();
            } else if (f.code == skOnlineCheck) {
                send(encodeMessage(skOnlineCheck));
            }
        }
    }

    // Refused logins get IsLogin 0 with the reason, the signal, and then a disconnect. Accepted
    // logins get the result, then every branch and employee, numbered with Current 1..n and Count
    // n. For example, 6 branches and 11 employees make 18 messages sent in one write.
    void answerLogin(const TCBLogin& login) {
        logins.append(login);
        if (!refusal.isEmpty()) {
            TCBLoginResult refused{};
            refused.IsLogin = 0;
            refused.Result.assign(refusal);
            send(encodeMessage(skLoginResult, refused));
            emit loginReceived();
            dropClient();
            return;
        }
        TCBLoginResult result{};
        result.IsLogin = 1;
        result.isReg = 1;
        result.URL.assign(url);
        QByteArray out = encodeMessage(skLoginResult, result);
        for (int i = 0; i < branches.size(); ++i) {
            TCBSendBranch b{};
            b.Current = i + 1;
            b.Count = int(branches.size());
            b.BranchData = branches[i];
            out += encodeMessage(skSendBranch, b);
        }
        for (int i = 0; i < employees.size(); ++i) {
            TCBSendEmployee e{};
            e.Current = i + 1;
            e.Count = int(employees.size());
            e.EmployeeData = employees[i];
            // The account logging in shows the state it asked for.
            if (e.EmployeeData.LoginName.toString() == login.LoginName.toString())
                e.EmployeeData.State = login.State;
            out += encodeMessage(skSendEmployee, e);
        }
        send(out);
        emit loginReceived();
    }

    QTcpServer m_server;
    QPointer<QTcpSocket> m_client;
    // Decodes the client-to-server direction, because this side only reads what the client sends.
    Framer m_framer{Direction::ClientToServer};
};
