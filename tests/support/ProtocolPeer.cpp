/*
 * Implements the blocking test client. connectTo opens a QTcpSocket, optionally bound to a source
 * address and with a small receive buffer. The send methods write a whole message and wait until
 * it has left Qt's buffer. readSome moves complete frames from the framer into the m_ready queue,
 * and next, waitFor, waitForRecord, collect and login all take from that queue. Frames a call does
 * not want either stay queued or go to m_skipped, and m_closed stops further reads once the
 * connection has ended.
 */
#include "tests/support/ProtocolPeer.h"

#include <QElapsedTimer>
#include <QHostAddress>

#include <sys/socket.h>

ProtocolPeer::ProtocolPeer() = default;

ProtocolPeer::~ProtocolPeer() {
    // reset() leaves m_socket null, so after a reset this does nothing.
    disconnect();
}

bool ProtocolPeer::connectTo(quint16 port, int timeoutMs, int receiveBufferBytes) {
    m_socket = std::make_unique<QTcpSocket>();
    // Qt's own read buffer is capped as well, so Qt cannot drain the kernel buffer faster than the
    // test reads it.
    if (receiveBufferBytes > 0) {
        m_socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, receiveBufferBytes);
        m_socket->setReadBufferSize(receiveBufferBytes);
    }
    // Port 0 lets the system choose the local port, and a failed bind returns before any connect
    // attempt.
    if (!m_source.isEmpty() && !m_socket->bind(QHostAddress(m_source), 0)) return false;
    m_socket->connectToHost(QHostAddress::LocalHost, port);
    m_closed = false;
    // The framer and queue are cleared so bytes from an earlier connection cannot mix into this
    // one.
    m_framer.clear();
    m_ready.clear();
    return m_socket->waitForConnected(timeoutMs);
}

void ProtocolPeer::disconnect() {
    if (!m_socket) return;
    m_socket->disconnectFromHost();
    // The wait is skipped when disconnectFromHost has already finished the close.
    if (m_socket->state() != QAbstractSocket::UnconnectedState) m_socket->waitForDisconnected(2000);
    m_socket.reset();
}

void ProtocolPeer::reset() {
    if (!m_socket) return;
    const qintptr fd = m_socket->socketDescriptor();
    if (fd >= 0) {
        // Linger switched on with a zero timeout makes the close send a reset instead of an
        // orderly close.
        struct linger hard {};
        hard.l_onoff = 1;
        hard.l_linger = 0;
        ::setsockopt(int(fd), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    m_socket->abort();
    m_socket.reset();
    m_closed = true;
}

bool ProtocolPeer::isConnected() const {
    return m_socket && !m_closed && m_socket->state() == QAbstractSocket::ConnectedState;
}

bool ProtocolPeer::sendRaw(const QByteArray& bytes) {
    if (!m_socket) return false;
    // A partial write counts as failure, and each flush wait may take up to 10 s.
    if (m_socket->write(bytes) != bytes.size()) return false;
    while (m_socket->bytesToWrite() > 0)
        if (!m_socket->waitForBytesWritten(10000)) return false;
    return true;
}

TCBLogin ProtocolPeer::loginRecord(const QString& name, const QString& password, const QString& state,
                                   int32_t version) {
    TCBLogin r{};
    r.LoginName.assign(name);
    r.Password.assign(password);
    r.State.assign(state);
    r.LocalIP.assign(QStringLiteral("127.0.0.1"));
    r.LocalPort = 0;
    r.MACNO.assign(QStringLiteral("00-00-00-00-00-00"));
    r.Version = version;
    return r;
}

bool ProtocolPeer::sendLogin(const QString& name, const QString& password, const QString& state,
                             int32_t version) {
    return send(skLogin, loginRecord(name, password, state, version));
}

std::optional<Employee> ProtocolPeer::LoginOutcome::row(const QString& loginName) const {
    for (const Employee& e : employees)
        if (e.LoginName.toString() == loginName) return e;
    return std::nullopt;
}

std::optional<ProtocolPeer::LoginOutcome> ProtocolPeer::login(const QString& name, const QString& password,
                                                              const QString& state, int32_t version,
                                                              int timeoutMs) {
    if (!sendLogin(name, password, state, version)) return std::nullopt;
    QElapsedTimer clock;
    clock.start();
    // Clamped to at least 1 ms, so a spent budget still gives one short wait: with timeoutMs 20000
    // and 20500 ms elapsed, left() is 1.
    auto left = [&] { return std::max(1, timeoutMs - int(clock.elapsed())); };
    auto result = waitForRecord<TCBLoginResult>(skLoginResult, left());
    if (!result) return std::nullopt;
    LoginOutcome out;
    out.result = *result;
    // A rejected login returns only the result record, with no streams read.
    if (!out.accepted()) return out;
    for (;;) {
        auto frame = next(left());
        if (!frame) return std::nullopt;
        if (frame->code == skSendBranch) {
            out.branches.push_back(decodeRecord<TCBSendBranch>(frame->record).BranchData);
        } else if (frame->code == skSendEmployee) {
            const auto r = decodeRecord<TCBSendEmployee>(frame->record);
            out.employees.push_back(r.EmployeeData);
            // The employee stream ends at the row whose Current equals Count, so with Count 3 the
            // third row returns. Branch rows may come in between, and other codes go to m_skipped.
            if (r.Current == r.Count) return out;
        } else {
            m_skipped.append(*frame);
        }
    }
}

bool ProtocolPeer::readSome(int timeoutMs) {
    if (!m_socket || m_closed) return false;
    // A timeout leaves the connection open, and only a non-connected state marks it closed.
    if (m_socket->bytesAvailable() == 0 && !m_socket->waitForReadyRead(timeoutMs)) {
        if (m_socket->state() != QAbstractSocket::ConnectedState) m_closed = true;
        return false;
    }
    const QByteArray bytes = m_socket->readAll();
    m_bytesReceived += bytes.size();
    m_framer.feed(bytes);
    Frame frame;
    // Every complete frame is drained, and results other than Frame and NeedMore are dropped while
    // the loop goes on.
    for (;;) {
        const auto result = m_framer.next(frame);
        if (result == Framer::Result::NeedMore) break;
        if (result == Framer::Result::Frame) m_ready.push_back(frame);
        // An unknown code from the server is skipped, as a client does.
    }
    return true;
}

std::optional<Frame> ProtocolPeer::next(int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (m_ready.empty()) {
        const int left = timeoutMs - int(clock.elapsed());
        // A failed or timed-out read returns nothing, because it queued no new frame.
        if (left <= 0 || !readSome(left)) {
            if (m_ready.empty()) return std::nullopt;
        }
    }
    Frame f = std::move(m_ready.front());
    m_ready.pop_front();
    return f;
}

std::optional<Frame> ProtocolPeer::waitFor(uint8_t code, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const int left = timeoutMs - int(clock.elapsed());
        if (left <= 0) return std::nullopt;
        auto frame = next(left);
        if (!frame) return std::nullopt;
        if (frame->code == code) return frame;
        m_skipped.append(*frame);
    }
}

QList<Frame> ProtocolPeer::collect(int quietMs) {
    QList<Frame> out;
    // Each call gets a fresh quietMs, so a steady stream keeps collect running until a gap of
    // quietMs.
    while (auto frame = next(quietMs))
        out.append(*frame);
    return out;
}

bool ProtocolPeer::waitForClosed(int timeoutMs) {
    if (!m_socket) return true;
    QElapsedTimer clock;
    clock.start();
    // Frames read here stay in m_ready for later next() calls. It returns false only when the
    // budget runs out while the connection is still up.
    while (!m_closed && m_socket->state() == QAbstractSocket::ConnectedState) {
        const int left = timeoutMs - int(clock.elapsed());
        if (left <= 0) return false;
        if (!readSome(left) && m_socket->state() != QAbstractSocket::ConnectedState) m_closed = true;
    }
    return true;
}
