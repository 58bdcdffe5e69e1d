#pragma once

// Internals of the FTP service: the shared core and one control connection.

#include "server/core/ftp/FtpOwners.h"
#include "server/core/ftp/FtpServer.h"
#include "server/core/log/RepeatedLines.h"
#include "server/core/platform/Platform.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <asio.hpp>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class FtpSession;

namespace ftpdetail {
// IPv4 addresses seen through an IPv6 socket compare as plain IPv4.
inline asio::ip::address plainAddress(const asio::ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    return address;
}
} // namespace ftpdetail

struct FtpServer::Core {
    Core(asio::io_context& io, FtpOptions options, std::shared_ptr<FtpOwners> owners);

    asio::io_context& io;
    FtpOptions options;
    std::string realRoot;
    std::shared_ptr<FtpOwners> owners;
    asio::ip::tcp::acceptor acceptor;
    std::unique_ptr<asio::thread_pool> pool; // joined by FtpServer, never from a pool thread
    // I/O thread only from here on.
    std::map<FtpSession*, std::weak_ptr<FtpSession>> sessions;
    std::map<quint64, std::weak_ptr<FtpSession>> pending; // not logged in yet, oldest first
    std::map<asio::ip::address, int> pendingOf;           // how many of those per address
    quint64 pendingSeq = 0;
    std::set<QString> writing; // files open for storing, one writer each
    // Lines summarised here when the options name no RepeatedLines of the server's.
    std::unique_ptr<RepeatedLines> ownLines;
    std::atomic<bool> stopped{true}; // written on the I/O thread once running
    quint16 port = 0;

    void log(const QString& line) const;
    // A line that comes in floods: the first of its kind (`label`) is written, repeats within a
    // minute are counted and summarised (RepeatedLines).
    void logRepeated(const QString& label, const QString& line);
    void accept(std::shared_ptr<Core> self);
    void closeAll();
    void forget(FtpSession* session);
    void addPending(const std::shared_ptr<FtpSession>& session);
    void dropPending(FtpSession* session);
    // Of the files `names` in the folder `folder` (relative to the served one), those the
    // account may read (FtpOptions::readable). May ask the database: helper threads only.
    QSet<QString> readableIn(int account, const QString& folder, const QStringList& names) const;
    bool mayRead(int account, const QString& relative) const;

    // Runs `work` on a helper thread and hands its result to `done` on the I/O thread.
    // Nothing runs once the service stopped; callers are closing then anyway.
    template <class Work, class Done> void onPool(Work work, Done done) {
        if (stopped || !pool) return;
        asio::post(*pool, [&io = io, work = std::move(work), done = std::move(done)]() mutable {
            auto result = work();
            asio::post(io, [done = std::move(done), result = std::move(result)]() mutable {
                done(std::move(result));
            });
        });
    }
};

class FtpSession : public std::enable_shared_from_this<FtpSession> {
public:
    using tcp = asio::ip::tcp;
    FtpSession(std::shared_ptr<FtpServer::Core> core, tcp::socket socket);
    ~FtpSession();
    void start();
    void close();
    // Makes room for a newer connection that has not logged in either.
    void evict();
    asio::ip::address address() const { return m_address; }

    struct CrcJob;
    quint64 m_pendingSeq = 0; // place among the connections not logged in; Core's to manage

private:
    // Control connection.
    void readCommand();
    void handleLine(std::string line);
    bool dispatch(const std::string& verb, const QString& arg);
    void reply(int code, const QString& text);
    void replyLines(int code, const QStringList& lines);
    void flush();
    void next();
    void closeAfterReply();
    void armIdle();

    // Commands that may finish later return false and call next() themselves.
    bool cmdUser(const QString& arg);
    bool cmdPass(const QString& arg);
    bool cmdCwd(const QString& arg);
    bool cmdPort(const QString& arg);
    bool cmdEprt(const QString& arg);
    bool cmdPassive(bool extended, const QString& arg);
    bool cmdRest(const QString& arg);
    bool cmdRetr(const QString& arg);
    bool cmdStore(const QString& arg, bool append);
    bool cmdList(const QString& arg, bool namesOnly);
    bool cmdSize(const QString& arg);
    bool cmdMdtm(const QString& arg);
    bool cmdXcrc(const QString& arg);
    void continueCrc(std::shared_ptr<CrcJob> job);
    bool cmdDele(const QString& arg);
    bool cmdRnfr(const QString& arg);
    bool cmdRnto(const QString& arg);
    bool cmdMkd(const QString& arg);
    bool cmdRmd(const QString& arg);

    std::optional<QString> servicePath(const QString& arg) const;
    bool mayChange(const QString& relative) const;
    // Decides on a helper thread whether this connection's account may read the file, then
    // calls `then` on the I/O thread (not once the connection closed).
    void whenReadable(const QString& relative, std::function<void(bool)> then);
    bool sessionEnded() const;

    // Data connection.
    bool setActiveTarget(const tcp::endpoint& target);
    void acceptData();
    void withData(std::function<void(bool)> then);
    void armDataTimer();
    void noteProgress();
    void waitDataTimer(std::chrono::steady_clock::time_point deadline);
    void closeData();

    // Transfers: two buffers so the disk and the socket work at the same time.
    enum class Slot { Free, Busy, Full };
    struct Transfer {
        bool sending = false; // file -> socket
        platform::FileHandle fd = platform::kNoFile;
        qint64 position = 0;
        std::vector<char> buffer[2];
        std::size_t length[2] = {0, 0};
        Slot slot[2] = {Slot::Free, Slot::Free};
        int nextFill = 0, nextDrain = 0;
        bool filling = false, draining = false, eof = false, failed = false, active = false;
        int failCode = 0;
        QString failText;
        qint64 bytes = 0;
    };
    void startTransfer(platform::FileHandle fd, qint64 position, bool sending);
    void pump();
    void fill(int slot);
    void drain(int slot);
    void receiveInto(int slot, std::size_t have);
    void sendFrom(int slot, std::size_t sent);
    void failTransfer(int code, const QString& text);
    void finishTransfer();
    void sendMemory(QByteArray bytes, const QString& okText);
    void releaseWrite();
    // Puts right what a failed upload left behind, then answers and reads on.
    void failUpload(int code, const QString& text);
    void refuseUpload(int code, const QString& text, const QString& label, const QString& logLine);
    QString uploadQuotaText() const;

    std::shared_ptr<FtpServer::Core> m_core;
    tcp::socket m_control;
    tcp::endpoint m_peer;
    asio::ip::address m_address; // the peer's, IPv4 in plain form
    tcp::endpoint m_local;
    asio::streambuf m_in;
    std::deque<std::string> m_out;
    bool m_writing = false;
    bool m_closing = false;
    bool m_closed = false;
    asio::steady_timer m_idle;
    std::chrono::steady_clock::time_point m_connectedAt;
    std::chrono::steady_clock::time_point m_quietSince; // when the last command was done

    QString m_user;
    std::optional<FtpIdentity> m_session; // set once logged in
    int m_failedLogins = 0;
    QString m_cwd = QStringLiteral("/");
    qint64 m_restart = 0;
    std::optional<std::pair<std::string, QString>> m_renameFrom; // real path, relative key

    std::unique_ptr<tcp::acceptor> m_passive;
    std::optional<tcp::endpoint> m_activeTarget;
    std::unique_ptr<tcp::socket> m_data;
    asio::steady_timer m_dataTimer;
    std::chrono::steady_clock::time_point m_lastProgress;
    std::function<void(bool)> m_dataWaiter;

    Transfer m_transfer;
    std::optional<QString> m_storing; // the file this connection holds open for storing
    // The upload under way. A failed one, or one whose connection went, leaves nothing behind:
    // a file it created or replaced is removed, one it appended to or continued is cut back.
    struct Upload {
        QString relative;
        std::string real;
        int account = 0;
        bool removeOnFailure = false;
        qint64 startSize = 0;
    };
    std::optional<Upload> m_upload;
    // Undoes an upload on disk (any thread), and then its record (I/O thread).
    static void undoUpload(int fd, const Upload& upload);
    static void settleOwners(FtpOwners& owners, const Upload& upload);
};
