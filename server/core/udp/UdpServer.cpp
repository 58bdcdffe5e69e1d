/*
 * Listens on one UDP socket and answers each datagram inline on the I/O thread. A shared Core
 * holds the socket, the buffer and three limiters, and each pending receive keeps it alive through
 * shared_from_this, so it can outlive the UdpServer that released it. Each datagram is checked for
 * length and turned into an answer. It then passes the even limiter, or both the per-source and
 * the global limiters when the answer is larger than the request. Withheld answers are summarised
 * through RepeatedLines, and stop marks the core stopped and closes the socket on the I/O thread.
 */
#include "server/core/udp/UdpServer.h"

#include "server/core/log/RepeatedLines.h"
#include "server/core/udp/UdpAnswers.h"
#include "server/core/udp/UdpRateLimiter.h"

#include <asio.hpp>

#include <chrono>
#include <future>
#include <optional>
#include <vector>

struct UdpServer::Core : std::enable_shared_from_this<Core> {
    Core(asio::io_context& io, const UdpOptions& o)
        : options(o), socket(io), limiter(o.answersPerSecond, o.answerBurst),
          evenLimiter(o.evenAnswersPerSecond, o.evenAnswerBurst),
          global(o.globalAnswersPerSecond, o.globalAnswerBurst), buffer(65536) {
        // Without the server's summary, a private RepeatedLines writes into the log callback, and
        // stop flushes it.
        if (!options.repeatedLines) ownLines = std::make_unique<RepeatedLines>(options.log);
    }

    UdpOptions options;
    asio::ip::udp::socket socket;
    UdpRateLimiter limiter;     // answers larger than their request
    UdpRateLimiter evenLimiter; // answers no larger than their request
    TokenBucket global;
    std::unique_ptr<RepeatedLines> ownLines; // when the options name none of the server's
    std::vector<char> buffer;                // big enough to see that a datagram is too long
    asio::ip::udp::endpoint sender;
    bool stopped = false;

    void receive() {
        socket.async_receive_from(asio::buffer(buffer), sender,
                                  [self = shared_from_this()](const std::error_code& ec, std::size_t n) {
                                      // Closing the socket aborts the pending receive, and
                                      // returning here without re-arming is what ends the receive
                                      // loop.
                                      if (self->stopped || ec == asio::error::operation_aborted) return;
                                      if (!ec) self->handle(n);
                                      self->receive(); // errors of one datagram never stop the listener
                                  });
    }

    void handle(std::size_t n) {
        // Datagrams over kMaxDatagram bytes are dropped before any answer is built or any token is
        // spent.
        if (n > udpanswers::kMaxDatagram) return;
        auto reply = udpanswers::answer(buffer.data(), n, options.updateFile);
        if (!reply) return;
        const auto now = std::chrono::steady_clock::now();
        // Example: a probe answered with an equally short echo does not amplify and uses only the
        // even limiter. A short request answered with a large update piece amplifies, so it must
        // pass both the per-source and the global bucket.
        const bool amplifies = std::size_t(reply->size()) > n;
        const std::string source = sender.address().to_string();
        // The per-source check runs first, so a source already over its limit takes no token from
        // the global bucket.
        if (amplifies ? (!limiter.allow(source, now) || !global.take(now))
                      : !evenLimiter.allow(source, now)) {
            withhold(source);
            return;
        }
        // The answer moves into a shared buffer that the send handler captures, so the bytes stay
        // valid until the asynchronous send completes; send errors are ignored.
        auto bytes = std::make_shared<QByteArray>(std::move(*reply));
        socket.async_send_to(asio::buffer(bytes->constData(), std::size_t(bytes->size())), sender,
                             [bytes](const std::error_code&, std::size_t) {});
    }

    // Withheld answers come in floods: the first is logged, the rest counted (RepeatedLines).
    void withhold(const std::string& source) {
        const QString label = QStringLiteral("UDP请求过多");
        // Every withheld answer, from any source, uses the same key, so a flood from many
        // addresses is summarised as one repeated line.
        RepeatedLines& lines = options.repeatedLines ? *options.repeatedLines : *ownLines;
        lines.note(QStringLiteral("udp|") + label, label,
                   QStringLiteral("%1：来自 %2 的请求未获应答（限制每地址每秒 %3 个，总计每秒 %4 个）")
                       .arg(label, QString::fromStdString(source))
                       .arg(options.answersPerSecond)
                       .arg(options.globalAnswersPerSecond));
    }
};

UdpServer::UdpServer(asio::io_context& io, UdpOptions options) : m_io(io), m_options(std::move(options)) {}

UdpServer::~UdpServer() {
    stop();
}

bool UdpServer::start(const asio::ip::address& address, quint16 port, QString* error) {
    stop();
    // Each start builds a new core from the options, so all buckets and counters begin fresh.
    auto core = std::make_shared<Core>(m_io, m_options);
    std::error_code ec;
    const asio::ip::udp::endpoint endpoint(address, port);
    core->socket.open(endpoint.protocol(), ec);
    if (!ec) core->socket.bind(endpoint, ec);
    if (ec) {
        if (error) *error = QString::fromStdString(ec.message());
        return false;
    }
    m_core = core;
    // The first receive is posted rather than called, so it is issued on the I/O thread.
    asio::post(m_io, [core] { core->receive(); });
    return true;
}

void UdpServer::stop() {
    // m_core is emptied first, so port() reports 0 and a second stop returns at once.
    auto core = std::move(m_core);
    if (!core) return;
    auto close = [core] {
        core->stopped = true;
        std::error_code ec;
        core->socket.close(ec);
        if (core->ownLines) core->ownLines->flushAll();
    };
    // On the I/O thread, or with the context stopped, the close runs here directly, because a
    // posted job could not run while this thread waited for it.
    if (m_io.stopped() || m_io.get_executor().running_in_this_thread()) {
        close();
        return;
    }
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    asio::post(m_io, [close, done] {
        close();
        done->set_value();
    });
    // The caller waits at most five seconds for the I/O thread to run the close, then returns
    // either way.
    finished.wait_for(std::chrono::seconds(5));
}

quint16 UdpServer::port() const {
    if (!m_core) return 0;
    std::error_code ec;
    // The error-code overload returns a default endpoint, port 0, instead of throwing when the
    // socket cannot be queried.
    return m_core->socket.local_endpoint(ec).port();
}
