/*
 * Builds the FtpOptions for an FtpServer from the ServerContext and owns that server from start to
 * stop. start first stops any running server. It then turns the configured quota and reserve into
 * bytes, wires login, session, log and read checks to the context, and creates the served folder
 * and the optional attachment folder before binding. Any failure drops the server, so port() reads
 * 0 again. The callbacks keep pointers to the credentials, the logger and the context itself, so
 * the context has to outlive every server started here.
 */
#include "server/core/ftp/FtpService.h"
#include "server/core/BindAddress.h"
#include "server/core/platform/Platform.h"

#include "server/core/ServerContext.h"
#include "server/core/ftp/FtpCredentials.h"
#include "server/core/ftp/FtpPath.h"
#include "server/core/ftp/FtpServer.h"
#include "server/core/log/Logger.h"

#include <QDir>

FtpService::FtpService(asio::io_context& io, ServerContext& context) : m_io(io), m_context(context) {}

FtpService::~FtpService() {
    // Stopping here makes sure no callback into m_context runs after this object is gone.
    stop();
}

QString FtpService::root() const {
    // A data folder set at run time wins over the configured one. Files are served from its FILES
    // subfolder, e.g. base /srv/data gives /srv/data/FILES.
    const QString base = m_context.dataDir.isEmpty() ? m_context.config.dataDir : m_context.dataDir;
    return QDir(base).filePath(QStringLiteral("FILES"));
}

bool FtpService::start(quint16 port, QString* error, const QString& address) {
    // A second start replaces the running server rather than adding another.
    stop();
    FtpOptions options;
    options.root = root();
    // Beside the served folder, out of the clients' reach.
    options.ownersFile = options.root + QStringLiteral(".owners");
    // The value is widened to qint64 before multiplying, so e.g. 4096 MB becomes 4294967296 bytes
    // without int overflow. A configured 0 keeps the limit off.
    options.quotaBytes = qint64(m_context.config.UserInfo.FtpQuotaMB) * 1024 * 1024;
    options.reserveBytes = qint64(m_context.config.UserInfo.FtpReserveMB) * 1024 * 1024;
    FtpCredentials* credentials = m_context.ftpCredentials;
    // Without a credentials object every login is refused.
    options.checkLogin = [credentials](const QString& user, const QString& password) {
        return credentials ? credentials->check(user, password) : std::nullopt;
    };
    // Without a credentials object every session counts as ended.
    options.sessionLive = [credentials](quint64 session) {
        return credentials && credentials->isLive(session);
    };
    Logger* logger = m_context.log;
    options.log = [logger](const QString& line) {
        if (logger) logger->write(line);
    };
    options.repeatedLines = &m_context.repeatedLines;
    // Only the uploader reads unless the server says who else may.
    ServerContext* context = &m_context;
    // With no rule from the server, an account reads only what it uploaded, e.g. uploaders
    // {a.txt:3, b.txt:5} asked for account 3 yields {a.txt}.
    options.readable = [context](int account, const QHash<QString, int>& uploaders) {
        if (context->readableAttachments) return context->readableAttachments(account, uploaders);
        QSet<QString> own;
        for (auto it = uploaders.cbegin(); it != uploaders.cend(); ++it)
            if (it.value() == account) own.insert(it.key());
        return own;
    };

    // The folder the clients change to after logging in must exist.
    platform::makePrivateFolder(options.root);
    const QString folder = m_context.config.UserInfo.ftpPath.trimmed();
    if (!folder.isEmpty()) {
        // Resolving against "/" normalises the configured form. A path that resolves to the root
        // itself, or not at all, leaves attachmentFolder empty, i.e. the root.
        if (const auto path = ftppath::resolve(QStringLiteral("/"), folder); path && *path != u"/") {
            // mid(1) drops the leading slash so the folder is relative to root, e.g. "/att"
            // becomes "att".
            QDir(options.root).mkpath(path->mid(1));
            options.attachmentFolder = path->mid(1);
        }
    }

    m_server = std::make_unique<FtpServer>(m_io, std::move(options));
    const auto bind = bindAddress(address, error);
    // Either an unparsable address or a failed bind leaves its text in error and discards the
    // server.
    if (!bind || !m_server->start(*bind, port, error)) {
        m_server.reset();
        return false;
    }
    return true;
}

void FtpService::stop() {
    if (!m_server) return;
    m_server->stop();
    m_server.reset();
}

quint16 FtpService::port() const {
    return m_server ? m_server->port() : 0;
}
