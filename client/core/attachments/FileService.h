#pragma once

// Attachments: files stored on the server's file service (FTP) under generated names, the work
// records carrying the stored name and the user's own file name. One service per client serves
// every window. Transfers run one at a time on a worker thread of their own (libcurl), report
// progress and can be cancelled; a connection is made for each transfer with the account of the
// latest login, so nothing has to be reconnected after a re-login.
//
//   FileService files;  files.attach(session);
//   const int ticket = files.startUpload(path, FileService::MessagePrefix, &why);  // 0: refused, why says so
//   connect(&files, &FileService::finished, ...)   // Result.ticket == ticket

#include "common/SessionRecords.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class ClientSession;
class QThread;

namespace attachments {

enum class Direction { Upload, Download };

// What to do with a local file that is there already.
enum class SaveMode {
    Fresh,     // there is none: never replaces one that appears meanwhile
    Overwrite, // replace it
    Resume,    // it is the first part of this attachment: fetch the rest (checked before and after)
};

// Where the file service is and how to log in (from the login result).
struct Endpoint {
    QString host;
    int port = 0;
    QString user;
    QString password;
    QString folder; // below the service's root, '/'-separated, no leading or trailing '/'
};

struct Result {
    int ticket = 0;
    Direction direction = Direction::Upload;
    bool ok = false;
    bool cancelled = false;
    QString storedName;   // the name on the file service
    QString localPath;    // the file read (upload) or written (download)
    QString trueFileName; // upload: the name the record carries for the user's file
    qint64 bytes = 0;     // bytes moved
    QString error;        // why it failed, in the program's words
};

namespace texts {
inline const QString NotAvailable = QStringLiteral("ftp没有打开，请跟管理员联系!");
inline const QString Busy = QStringLiteral("正在上传中，请稍后...");
inline const QString Done = QStringLiteral("附件处理完成");
inline const QString DoneTitle = QStringLiteral("完成");
inline const QString Cancelled = QStringLiteral("附件传输已取消");
inline const QString ExistsQuestion = QStringLiteral("已经存在了，是否覆盖?");
// The file service keeps the attachment from this account (its own reply "550 Permission denied").
inline const QString NoPermission = QStringLiteral("没有权限下载该附件");
} // namespace texts

class Worker;

class FileService : public QObject {
    Q_OBJECT
public:
    static constexpr QChar MessagePrefix = u'm';
    static constexpr QChar WorkPrefix = u'p'; // plans, reports, diary entries, notices
    static constexpr int TrueFileNameBytes = 30;
    static constexpr int StoredNameBytes = 25;

    explicit FileService(QObject* parent = nullptr);
    ~FileService() override;

    // Follows the session: each accepted login sets the account and place of the file service,
    // a logout cancels what runs and forgets them.
    void attach(ClientSession* session);
    // The login result's file-service fields; tcpHost is the host the session connected to.
    void configure(const TCBLoginResult& result, const QString& tcpHost);
    void clear();

    bool enabled() const { return m_enabled; }
    bool busy() const { return m_ticket != 0; }
    Endpoint endpoint() const { return m_endpoint; }
    // Why no transfer can start now (NotAvailable, Busy), empty when one can.
    QString refusal() const;

    // Starts storing `localPath` under a new name with `prefix`. Returns the transfer's ticket,
    // or 0 with *why set (not available, busy, the file cannot be read).
    int startUpload(const QString& localPath, QChar prefix, QString* why = nullptr);
    // Starts fetching `storedName` into `localPath`. 0 with *why set when it cannot start (not
    // available, busy, a name from a record that is not a bare stored name).
    int startDownload(const QString& storedName, const QString& localPath, SaveMode mode,
                      QString* why = nullptr);
    // Asks the transfer under way to stop; finished() follows with cancelled set.
    void cancel();
    // The stored name of the running upload (empty otherwise).
    QString runningStoredName() const { return m_running; }

    // --- names ---
    // prefix + "yyyyMMddhhmmsszzz" (local time) + six characters of `suffix`: two clients in the
    // same millisecond do not meet. 24 characters, within the records' 25.
    static QString makeStoredName(QChar prefix, const QDateTime& at, const QString& suffix);
    static QString newStoredName(QChar prefix);
    // A name from a record may be used on the file service: a bare name of letters, digits,
    // '.', '_' and '-', not starting with '.', at most 25 bytes.
    static bool isStoredName(const QString& name);
    // The name a downloaded file is offered under: the record's file name reduced to a bare
    // name (no folders, no drive, no control or reserved characters); "附件" when nothing is left.
    static QString localSaveName(const QString& trueFileName);
    // The name the record keeps for a local file: its bare name within 30 GBK bytes, cut at a
    // character boundary, the extension kept where it fits.
    static QString trueFileNameFor(const QString& localPath);
    // CRC-32 (the file service's XCRC) of a file, or of its first `length` bytes (-1: all).
    static quint32 fileCrc32(const QString& path, qint64 length = -1, bool* ok = nullptr);

signals:
    void started(int ticket, attachments::Direction direction, const QString& name);
    // total is 0 while unknown.
    void progress(int ticket, qint64 done, qint64 total);
    void finished(const attachments::Result& result);
    void busyChanged(bool busy);

private:
    int begin(Direction direction, const QString& stored, const QString& local, SaveMode mode,
              const QString& trueFileName);
    void onFinished(const attachments::Result& result);

    bool m_enabled = false;
    Endpoint m_endpoint;
    int m_ticket = 0; // the running transfer's, 0 when idle
    int m_lastTicket = 0;
    QString m_running;
    QThread* m_thread = nullptr;
    Worker* m_worker = nullptr;
    std::shared_ptr<std::atomic<bool>> m_cancel;
};

} // namespace attachments

Q_DECLARE_METATYPE(attachments::Result)
