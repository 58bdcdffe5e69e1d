#include "server/core/ftp/FtpServer.h"

#include "server/core/ftp/FtpPath.h"
#include "server/core/ftp/FtpSession.h"

#include <QDir>

#include <future>

FtpServer::FtpServer(asio::io_context& io, FtpOptions options)
    : m_io(io), m_core(std::make_shared<Core>(io, std::move(options))) {}

FtpServer::~FtpServer() {
  stop();
  if (m_core->pool)
    m_core->pool->join();
}

bool FtpServer::start(const asio::ip::address& address, quint16 port, QString* error) {
  stop();
  if (m_core->pool) {
    m_core->pool->join();
    m_core->pool.reset();
  }
  auto fail = [error](const QString& text) {
    if (error)
      *error = text;
    return false;
  };
  QDir().mkpath(m_core->options.root);
  m_core->realRoot = ftppath::realFolder(m_core->options.root);
  if (m_core->realRoot.empty())
    return fail(QStringLiteral("folder %1 cannot be used").arg(m_core->options.root));

  // A fresh core per start: connections of an earlier run keep their own.
  auto core = std::make_shared<Core>(m_io, m_core->options);
  core->realRoot = m_core->realRoot;
  std::error_code ec;
  const asio::ip::tcp::endpoint endpoint(address, port);
  core->acceptor.open(endpoint.protocol(), ec);
  if (!ec)
    core->acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
  if (!ec)
    core->acceptor.bind(endpoint, ec);
  if (!ec)
    core->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec)
    return fail(QString::fromStdString(ec.message()));
  core->port = core->acceptor.local_endpoint(ec).port();
  core->pool = std::make_unique<asio::thread_pool>(std::max(1, core->options.fileThreads));
  core->stopped = false;
  m_core = core;
  asio::post(m_io, [core] { core->accept(core); });
  return true;
}

void FtpServer::stop() {
  auto core = m_core;
  if (core->stopped)
    return;
  if (m_io.stopped() || m_io.get_executor().running_in_this_thread()) {
    core->closeAll();
    return;
  }
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  asio::post(m_io, [core, done] {
    core->closeAll();
    done->set_value();
  });
  // Bounded: at shutdown nobody may be running the io_context any more.
  finished.wait_for(std::chrono::seconds(5));
}

quint16 FtpServer::port() const { return m_core->port; }

FtpOwners& FtpServer::owners() { return m_core->owners; }
