#pragma once

#include <QString>

#include <asio/io_context.hpp>
#include <asio/ip/address.hpp>

#include <functional>
#include <memory>

class RepeatedLines;

struct UdpOptions {
    QString updateFile; // the package handed out in pieces
    // Per source address. Sources can be forged, so this stays low: a client needs one probe.
    double answersPerSecond = 5;
    double answerBurst = 10;
    // Answers no larger than their request (a padded update-piece request, a discovery probe)
    // reflect nothing, so a download may go faster than the strict limit above.
    double evenAnswersPerSecond = 200;
    double evenAnswerBurst = 100;
    // All answers larger than their request together (the ones worth reflecting); a discovery
    // probe's one-byte echo is not counted, so discovery keeps working during a flood.
    double globalAnswersPerSecond = 100;
    double globalAnswerBurst = 200;
    std::function<void(const QString&)> log;
    // Where withheld answers are summarised: the server's own, which its timer flushes. Null: the
    // responder summarises into `log` itself and writes what is still counted when it stops.
    RepeatedLines* repeatedLines = nullptr;
};

// Answers the datagrams of the server's UDP port inline on the I/O thread.
class UdpServer {
public:
    UdpServer(asio::io_context& io, UdpOptions options);
    ~UdpServer();
    UdpServer(const UdpServer&) = delete;
    UdpServer& operator=(const UdpServer&) = delete;

    bool start(const asio::ip::address& address, quint16 port, QString* error);
    void stop(); // any thread
    quint16 port() const;

    struct Core;

private:
    asio::io_context& m_io;
    UdpOptions m_options;
    std::shared_ptr<Core> m_core;
};
