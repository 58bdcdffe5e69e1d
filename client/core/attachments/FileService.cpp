/*
 * Transfers attachments between local files and an FTP service using libcurl on a thread of its
 * own. FileService lives on the caller's thread: configure takes the endpoint from the login
 * result, startUpload and startDownload check refusal and pass one Worker::Job to the worker
 * through a queued call, and cancel sets the shared atomic flag that the job's progress hook
 * polls. The Worker runs the transfer and emits done, which arrives queued at onFinished and
 * clears the current ticket. Downloads are written through QSaveFile and can resume a shorter
 * local copy, which is checked by CRC-32 when the service answers XCRC.
 */
#include "client/core/attachments/FileService.h"

#include "client/core/ClientSettings.h"
#include "client/core/session/ClientSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QThread>
#include <QUrl>

#include <curl/curl.h>

#include <array>
#include <mutex>
#include <optional>

namespace attachments {

namespace {

// curl_global_init must run once per process before any handle is created; call_once guards it
// across all FileService instances.
std::once_flag s_curlInit;

const std::array<quint32, 256>& crcTable() {
    // The table is built once, on first use; each entry is the CRC-32 step for one byte value,
    // worked out bit by bit with the least significant bit first.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

// Access refusals and upload failures are worded by direction; codes not listed fall back to
// libcurl's own text.
QString curlError(CURLcode code, Direction direction) {
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("无法连接附件服务器");
    case CURLE_LOGIN_DENIED:
        return QStringLiteral("附件服务器拒绝登录，请重新登录后再试");
    case CURLE_REMOTE_FILE_NOT_FOUND:
        return QStringLiteral("附件服务器上没有这个文件");
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_UPLOAD_FAILED:
        return direction == Direction::Upload ? QStringLiteral("附件服务器拒绝保存这个文件")
                                              : QStringLiteral("附件服务器拒绝读取这个文件");
    case CURLE_REMOTE_DISK_FULL:
        return QStringLiteral("附件服务器的空间已满");
    case CURLE_READ_ERROR:
        return QStringLiteral("无法读取本地文件");
    case CURLE_WRITE_ERROR:
        return QStringLiteral("无法写入本地文件");
    case CURLE_ABORTED_BY_CALLBACK:
        return texts::Cancelled;
    default:
        return QStringLiteral("附件传输失败：%1").arg(QString::fromUtf8(curl_easy_strerror(code)));
    }
}

} // namespace

// Runs on the service's thread: one transfer at a time, each on a connection of its own.
class Worker : public QObject {
    Q_OBJECT
public:
    // Everything a transfer needs is copied into the job, so the worker never reads FileService's
    // members; cancel is the one value shared with FileService, which sets it.
    struct Job {
        int ticket = 0;
        Direction direction = Direction::Upload;
        Endpoint at;
        QString stored;
        QString local;
        QString trueFileName;
        SaveMode mode = SaveMode::Fresh;
        std::shared_ptr<std::atomic<bool>> cancel;
    };

    void run(const Job& job) {
        Result r;
        // The result's identity is filled in first, so even an early failure reports its ticket,
        // names and direction.
        r.ticket = job.ticket;
        r.direction = job.direction;
        r.storedName = job.stored;
        r.localPath = job.local;
        r.trueFileName = job.trueFileName;
        if (job.direction == Direction::Upload)
            upload(job, r);
        else
            download(job, r);
        // A failure after the cancel flag was set is reported as cancelled, whatever libcurl's
        // code was.
        if (!r.ok && job.cancel->load()) {
            r.cancelled = true;
            r.error = texts::Cancelled;
        }
        emit done(r);
    }

signals:
    void progressed(int ticket, qint64 done, qint64 total);
    void done(const attachments::Result& result);

private:
    struct Progress {
        Worker* worker;
        const Job* job;
        qint64 offset; // bytes there before this transfer (a resumed download)
        qint64 total;  // known size, 0 when unknown
        qint64 lastDone = -1;
    };

    // libcurl calls this repeatedly during a transfer; returning non-zero aborts it with
    // CURLE_ABORTED_BY_CALLBACK, which is how cancel takes effect.
    static int onProgress(void* p, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                          curl_off_t ulnow) {
        auto* pr = static_cast<Progress*>(p);
        if (pr->job->cancel->load()) return 1;
        const bool up = pr->job->direction == Direction::Upload;
        // Example: a download resumed at offset 4000 that has received 1000 bytes reports 5000
        // done against the known total.
        const qint64 now = pr->offset + qint64(up ? ulnow : dlnow);
        // When the size was not known beforehand, libcurl's own total plus the offset is used,
        // which may be just the offset until the service tells the size.
        qint64 total = pr->total > 0 ? pr->total : qint64(up ? ultotal : dltotal) + pr->offset;
        // Calls with an unchanged byte count emit nothing, so at most one queued progress signal
        // is sent per change.
        if (now != pr->lastDone) {
            pr->lastDone = now;
            emit pr->worker->progressed(pr->job->ticket, now, total);
        }
        return 0;
    }

    static size_t readFile(char* buffer, size_t size, size_t count, void* file) {
        const qint64 n = static_cast<QFile*>(file)->read(buffer, qint64(size * count));
        // A read error returns CURL_READFUNC_ABORT, which ends the upload instead of sending a
        // short file.
        return n < 0 ? CURL_READFUNC_ABORT : size_t(n);
    }
    // The local file being written, with the CRC-32 of everything written so far.
    struct Sink {
        QSaveFile* file;
        quint32 crc = 0xFFFFFFFFu;
        // The CRC includes every byte passed in, so the final value covers the copied prefix and
        // the downloaded bytes alike.
        bool write(const char* data, qint64 size) {
            const auto& table = crcTable();
            for (qint64 i = 0; i < size; ++i)
                crc = table[(crc ^ quint8(data[i])) & 0xFFu] ^ (crc >> 8);
            return file->write(data, size) == size;
        }
        quint32 value() const { return crc ^ 0xFFFFFFFFu; }
    };
    static size_t writeFile(char* data, size_t size, size_t count, void* sink) {
        const qint64 want = qint64(size * count);
        // Returning less than was offered makes libcurl stop with CURLE_WRITE_ERROR.
        return static_cast<Sink*>(sink)->write(data, want) ? size_t(want) : 0;
    }
    // Data is accepted and dropped, so replies and bodies nobody asked for go nowhere.
    static size_t discard(char*, size_t size, size_t count, void*) { return size * count; }
    static size_t collectLines(char* data, size_t size, size_t count, void* lines) {
        static_cast<QByteArray*>(lines)->append(data, qsizetype(size * count));
        return size * count;
    }

    // QUrl::toEncoded percent-encodes the path, so names with spaces or non-ASCII characters reach
    // libcurl escaped; an empty folder gives "/name".
    static QByteArray url(const Endpoint& at, const QString& name) {
        QUrl u;
        u.setScheme(QStringLiteral("ftp"));
        u.setHost(at.host);
        u.setPort(at.port);
        u.setPath(QLatin1Char('/') + (at.folder.isEmpty() ? QString() : at.folder + QLatin1Char('/')) + name);
        return u.toEncoded();
    }

    // A handle with the account, time-outs and the progress and cancel hook.
    static CURL* open(const Job& job, const QByteArray& target, Progress* progress) {
        CURL* c = curl_easy_init();
        if (!c) return nullptr;
        curl_easy_setopt(c, CURLOPT_URL, target.constData());
        // The byte arrays are local; libcurl copies string options when they are set, so they may
        // go out of scope after open returns.
        const QByteArray user = job.at.user.toUtf8();
        const QByteArray password = job.at.password.toUtf8();
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
        // No signals are used for timeouts, as libcurl needs when it runs outside the main thread.
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 20L);
        // A transfer that stops moving for a minute has failed.
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
        // Binary mode, so files are transferred byte for byte.
        curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L);
        // What the service says along the way (and the size lines of a NOBODY request, which
        // come as body too) is nobody's business but an asking caller's.
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &Worker::discard);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Worker::discard);
        if (progress) {
            curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Worker::onProgress);
            curl_easy_setopt(c, CURLOPT_XFERINFODATA, progress);
        }
        return c;
    }

    void upload(const Job& job, Result& r) {
        QFile file(job.local);
        if (!file.open(QIODevice::ReadOnly)) {
            r.error = QStringLiteral("无法读取本地文件：%1").arg(file.errorString());
            return;
        }
        // The local file's size is the known total, so upload progress has a fixed denominator.
        Progress progress{this, &job, 0, file.size()};
        CURL* c = open(job, url(job.at, job.stored), &progress);
        if (!c) {
            r.error = QStringLiteral("附件传输失败：无法初始化");
            return;
        }
        curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(c, CURLOPT_READFUNCTION, &Worker::readFile);
        curl_easy_setopt(c, CURLOPT_READDATA, &file);
        curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(file.size()));
        const CURLcode code = curl_easy_perform(c);
        curl_easy_cleanup(c);
        if (code != CURLE_OK) {
            r.error = curlError(code, Direction::Upload);
            return;
        }
        // r.bytes is the local file's size, not a count reported by the service.
        r.bytes = file.size();
        r.ok = true;
    }

    // What a failed download is called: the service's refusal of this account in words of its
    // own, anything else by libcurl's code. `replies` holds the service's reply lines.
    static QString downloadError(CURLcode code, const QByteArray& replies) {
        const bool refusal = code == CURLE_REMOTE_FILE_NOT_FOUND || code == CURLE_REMOTE_ACCESS_DENIED;
        // Only the service's "550 Permission denied" reply becomes the no-permission text; other
        // refusals keep the general wording.
        if (refusal && replies.contains("550 Permission denied")) return texts::NoPermission;
        return curlError(code, Direction::Download);
    }

    // Size of the stored file (-1 with *code set when it cannot be had).
    static qint64 remoteSize(const Job& job, CURLcode* code, QByteArray* replies) {
        CURL* c = open(job, url(job.at, job.stored), nullptr);
        if (!c) return -1;
        // Only the size is requested. CONTENT_LENGTH_DOWNLOAD_T stays -1 when the service reports
        // none, and download treats that as unknown.
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &Worker::collectLines);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, replies);
        *code = curl_easy_perform(c);
        curl_off_t size = -1;
        if (*code == CURLE_OK) curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
        curl_easy_cleanup(c);
        return qint64(size);
    }

    // The file service's CRC-32 of the stored file; nothing when it does not tell.
    static std::optional<quint32> remoteCrc(const Job& job) {
        // The URL names only the root folder; the XCRC command goes in as a quote command around a
        // request that transfers no body.
        CURL* c = open(job, url(job.at, QString()), nullptr);
        if (!c) return std::nullopt;
        QByteArray lines;
        const QByteArray command = "XCRC /" +
                                   QByteArray(job.at.folder.isEmpty() ? "" : job.at.folder.toUtf8() + '/') +
                                   job.stored.toUtf8();
        curl_slist* quote = curl_slist_append(nullptr, command.constData());
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(c, CURLOPT_QUOTE, quote);
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &Worker::collectLines);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, &lines);
        const CURLcode code = curl_easy_perform(c);
        curl_easy_cleanup(c);
        curl_slist_free_all(quote);
        if (code != CURLE_OK) return std::nullopt;
        // Only a "213 " reply followed by a hex number counts, and the first one that parses is
        // used; when none does, the check is skipped.
        for (const QByteArray& line : lines.split('\n')) {
            const QByteArray t = line.trimmed();
            if (!t.startsWith("213 ")) continue;
            bool ok = false;
            const quint32 crc = t.mid(4).trimmed().toUInt(&ok, 16);
            if (ok) return crc;
        }
        return std::nullopt;
    }

    void download(const Job& job, Result& r) {
        CURLcode code = CURLE_OK;
        QByteArray replies;
        // The size request comes first and its failure ends the download, so a missing or
        // forbidden file is reported before any local file is touched.
        const qint64 total = remoteSize(job, &code, &replies);
        if (code != CURLE_OK) {
            r.error = downloadError(code, replies);
            return;
        }
        const QFileInfo target(job.local);
        qint64 offset = 0;
        // Fresh never overwrites: an existing target is refused here, and checked once more just
        // before commit.
        if (job.mode == SaveMode::Fresh && target.exists()) {
            r.error = QStringLiteral("本地已有同名文件，没有覆盖：%1").arg(target.fileName());
            return;
        }
        if (job.mode == SaveMode::Resume) {
            // Example: a 4000-byte local copy of a 10000-byte attachment resumes at 4000, while a
            // copy of 10000 or 12000 bytes is refused. An unknown size (-1) skips this check.
            offset = target.exists() ? target.size() : 0;
            // Only a shorter copy is continued; anything else would grow an unrelated file.
            if (total >= 0 && offset >= total) {
                r.error = QStringLiteral("本地文件不比附件短，不能续传");
                return;
            }
        }
        // Written beside the target and put in its place only when complete: a failed or
        // cancelled transfer leaves the local file as it was.
        QSaveFile out(job.local);
        Sink sink{&out};
        if (!out.open(QIODevice::WriteOnly)) {
            r.error = QStringLiteral("无法写入本地文件：%1").arg(out.errorString());
            return;
        }
        // QSaveFile starts with an empty temporary file, so the existing prefix is copied in
        // first; this also feeds its bytes into the sink's CRC.
        if (offset > 0) {
            QFile existing(job.local);
            if (!existing.open(QIODevice::ReadOnly)) {
                r.error = QStringLiteral("无法读取本地文件：%1").arg(existing.errorString());
                return;
            }
            QByteArray chunk;
            while (!(chunk = existing.read(1 << 16)).isEmpty())
                if (!sink.write(chunk.constData(), chunk.size())) {
                    r.error = QStringLiteral("无法写入本地文件：%1").arg(out.errorString());
                    return;
                }
        }
        // A total of 0 means unknown, which lets onProgress use libcurl's figure.
        Progress progress{this, &job, offset, total > 0 ? total : 0};
        CURL* c = open(job, url(job.at, job.stored), &progress);
        if (!c) {
            r.error = QStringLiteral("附件传输失败：无法初始化");
            return;
        }
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Worker::writeFile);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
        // The size request's reply lines are dropped, so downloadError sees only this transfer's
        // replies.
        replies.clear();
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &Worker::collectLines);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, &replies);
        if (offset > 0) curl_easy_setopt(c, CURLOPT_RESUME_FROM_LARGE, curl_off_t(offset));
        code = curl_easy_perform(c);
        curl_easy_cleanup(c);
        if (code != CURLE_OK) {
            // cancelWriting discards the temporary file, and the local file stays as it was.
            out.cancelWriting();
            r.error = downloadError(code, replies);
            return;
        }
        if (!out.flush()) {
            out.cancelWriting();
            r.error = QStringLiteral("无法写入本地文件：%1").arg(out.errorString());
            return;
        }
        if (offset > 0) {
            // The joined file must be the stored one; when the service can say, it is checked.
            if (const auto crc = remoteCrc(job)) {
                // The CRC covers both the prefix and the new bytes, so a mismatch means the local
                // copy was not the start of this attachment; without an XCRC answer the joined
                // file is kept unchecked.
                if (sink.value() != *crc) {
                    out.cancelWriting();
                    r.error = QStringLiteral("本地文件不是这个附件的前一部分，没有续传");
                    return;
                }
            }
        }
        // Checked again because a file of that name may have appeared during the transfer, and
        // commit would replace it.
        if (job.mode == SaveMode::Fresh && QFileInfo::exists(job.local)) {
            out.cancelWriting();
            r.error = QStringLiteral("本地已有同名文件，没有覆盖：%1").arg(target.fileName());
            return;
        }
        // The size is taken before commit, while the written file is still open.
        r.bytes = out.size();
        if (!out.commit()) {
            r.error = QStringLiteral("无法写入本地文件：%1").arg(out.errorString());
            return;
        }
        r.ok = true;
    }
};

FileService::FileService(QObject* parent) : QObject(parent) {
    std::call_once(s_curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    qRegisterMetaType<attachments::Result>("attachments::Result");
    qRegisterMetaType<attachments::Direction>("attachments::Direction");
    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("FileService"));
    m_worker = new Worker;
    m_worker->moveToThread(m_thread);
    // The worker has no parent and lives on the thread; it is deleted once the thread's event loop
    // has finished.
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    // Queued connections deliver the worker's signals on the thread FileService lives on.
    connect(m_worker, &Worker::progressed, this, &FileService::progress, Qt::QueuedConnection);
    connect(m_worker, &Worker::done, this, &FileService::onFinished, Qt::QueuedConnection);
    m_thread->start();
}

FileService::~FileService() {
    // Setting the flag makes a running transfer abort at its next progress callback, so wait()
    // returns once that transfer stops.
    if (m_cancel) m_cancel->store(true);
    m_thread->quit();
    m_thread->wait();
}

void FileService::attach(ClientSession* session) {
    connect(session, &ClientSession::loginAccepted, this,
            [this, session](const TCBLoginResult& r) { configure(r, session->settings()->targetHost()); });
    connect(session, &ClientSession::loggedOut, this, [this] { clear(); });
}

void FileService::configure(const TCBLoginResult& r, const QString& tcpHost) {
    m_enabled = r.ClientFtp != 0;
    Endpoint at;
    const QString ftpIP = r.ftpIP.toString().trimmed();
    // When the FTP service is marked as being on the same server, or no FTP address is given, the
    // host of the session's own connection is used.
    at.host = (r.ServerFtp || ftpIP.isEmpty()) ? tcpHost : ftpIP;
    at.port = r.fptPort;
    at.user = r.UserName.toString();
    at.password = r.Password.toString();
    QString folder = r.ftpPath.toString().trimmed();
    // Backslashes become slashes, and empty, "." and ".." parts are dropped: "\a\..\b\" becomes
    // "a/b".
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList parts;
    for (const QString& p : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (p != QLatin1String(".") && p != QLatin1String("..")) parts << p;
    at.folder = parts.join(QLatin1Char('/'));
    m_endpoint = at;
}

void FileService::clear() {
    // cancel only sets the flag; a transfer in flight still ends through onFinished.
    cancel();
    m_enabled = false;
    m_endpoint = Endpoint{};
}

QString FileService::refusal() const {
    // An endpoint that is not set up (before login, or with FTP off for this client) is reported
    // before busy.
    if (!m_enabled || m_endpoint.host.isEmpty() || m_endpoint.port <= 0) return texts::NotAvailable;
    if (busy()) return texts::Busy;
    return {};
}

int FileService::startUpload(const QString& localPath, QChar prefix, QString* why) {
    QString refused = refusal();
    if (refused.isEmpty()) {
        QFileInfo info(localPath);
        if (!info.isFile() || !info.isReadable())
            refused = QStringLiteral("无法读取本地文件：%1").arg(localPath);
    }
    if (!refused.isEmpty()) {
        if (why) *why = refused;
        return 0;
    }
    // An upload always goes under a newly generated stored name; the local file's own name travels
    // separately as the true file name.
    return begin(Direction::Upload, newStoredName(prefix), localPath, SaveMode::Fresh,
                 trueFileNameFor(localPath));
}

int FileService::startDownload(const QString& storedName, const QString& localPath, SaveMode mode,
                               QString* why) {
    QString refused = refusal();
    // Only names that isStoredName allows are ever put into a URL or an XCRC command.
    if (refused.isEmpty() && !isStoredName(storedName))
        refused = QStringLiteral("附件名称不合规，拒绝下载：%1").arg(storedName);
    if (refused.isEmpty() && localPath.isEmpty()) refused = QStringLiteral("没有选择保存位置");
    if (!refused.isEmpty()) {
        if (why) *why = refused;
        return 0;
    }
    return begin(Direction::Download, storedName, localPath, mode, QString());
}

int FileService::begin(Direction direction, const QString& stored, const QString& local, SaveMode mode,
                       const QString& trueFileName) {
    Worker::Job job;
    job.ticket = ++m_lastTicket;
    job.direction = direction;
    job.at = m_endpoint;
    job.stored = stored;
    job.local = local;
    job.trueFileName = trueFileName;
    job.mode = mode;
    // Each transfer gets a flag of its own, so cancelling affects only the current job; an older
    // job keeps the flag it was given.
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    job.cancel = m_cancel;
    m_ticket = job.ticket;
    // m_running holds the stored name only for uploads; downloads leave it empty.
    m_running = direction == Direction::Upload ? stored : QString();
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker, job] { w->run(job); }, Qt::QueuedConnection);
    emit started(job.ticket, direction, direction == Direction::Upload ? trueFileName : stored);
    emit busyChanged(true);
    return job.ticket;
}

void FileService::cancel() {
    if (m_cancel) m_cancel->store(true);
}

void FileService::onFinished(const Result& result) {
    // A result for an older ticket is still emitted as finished, but leaves the current transfer's
    // state alone.
    if (result.ticket == m_ticket) {
        m_ticket = 0;
        m_running.clear();
        m_cancel.reset();
    }
    emit finished(result);
    if (!busy()) emit busyChanged(false);
}

QString FileService::makeStoredName(QChar prefix, const QDateTime& at, const QString& suffix) {
    // The name is the prefix, 17 timestamp digits down to the millisecond and at most six suffix
    // characters, so 24 characters at most.
    return QString(prefix) + at.toString(QStringLiteral("yyyyMMddhhmmsszzz")) + suffix.left(6);
}

QString FileService::newStoredName(QChar prefix) {
    static const char alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    QString suffix;
    for (int i = 0; i < 6; ++i)
        suffix += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(36)]);
    return makeStoredName(prefix, QDateTime::currentDateTime(), suffix);
}

bool FileService::isStoredName(const QString& name) {
    // Only ASCII letters, digits, '.', '_' and '-' are allowed, with no leading dot, so a stored
    // name cannot carry a folder, a drive or a parent reference.
    if (name.isEmpty() || name.size() > StoredNameBytes || name.startsWith(QLatin1Char('.'))) return false;
    for (const QChar c : name) {
        const ushort u = c.unicode();
        const bool fine = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                          u == '.' || u == '_' || u == '-';
        if (!fine) return false;
    }
    return true;
}

QString FileService::localSaveName(const QString& trueFileName) {
    QString name = trueFileName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1);
    // A drive prefix left without a slash, such as "C:name", loses its first two characters.
    if (name.size() >= 2 && name[1] == QLatin1Char(':')) name = name.mid(2); // "C:name"
    QString clean;
    for (const QChar c : std::as_const(name)) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) continue;
        // Characters that Windows forbids in file names become underscores.
        if (QStringLiteral("<>:\"|?*").contains(c)) {
            clean += QLatin1Char('_');
            continue;
        }
        clean += c;
    }
    clean = clean.trimmed();
    // Leading and trailing dots are removed, so ".." or "..." ends up empty and gets the default
    // name.
    while (clean.endsWith(QLatin1Char('.')))
        clean.chop(1);
    while (clean.startsWith(QLatin1Char('.')))
        clean.remove(0, 1);
    if (clean.isEmpty()) return QStringLiteral("附件");
    return clean;
}

QString FileService::trueFileNameFor(const QString& localPath) {
    const QString name = QFileInfo(localPath).fileName();
    // The limit counts bytes of gbk::encode. Over the limit, an extension of at most 10 bytes is
    // kept whole and the base name is cut to make room for it; otherwise the whole name is cut.
    if (gbk::encode(name).size() <= TrueFileNameBytes) return name;
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    const int extBytes = int(gbk::encode(ext).size());
    if (ext.isEmpty() || extBytes > 10) return gbk::decode(gbk::encodeCut(name, TrueFileNameBytes));
    const QByteArray base = gbk::encodeCut(name.left(dot), TrueFileNameBytes - extBytes);
    return gbk::decode(base) + ext;
}

quint32 FileService::fileCrc32(const QString& path, qint64 length, bool* ok) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (ok) *ok = false;
        return 0;
    }
    quint32 crc = 0xFFFFFFFFu;
    const auto& table = crcTable();
    // A negative length means the whole file; a file shorter than length stops the loop early and
    // sets *ok to false.
    qint64 left = length < 0 ? f.size() : length;
    while (left > 0) {
        const QByteArray chunk = f.read(qMin<qint64>(left, 1 << 16));
        if (chunk.isEmpty()) break;
        for (char ch : chunk)
            crc = table[(crc ^ quint8(ch)) & 0xFFu] ^ (crc >> 8);
        left -= chunk.size();
    }
    if (ok) *ok = left == 0;
    return crc ^ 0xFFFFFFFFu;
}

} // namespace attachments

#include "FileService.moc"
