/*
 * Reads and writes one login's waiting queue as JSON in the message folder. read turns a damaged
 * file into the entries it could decode and moves the original aside. m_keepFile, set when the
 * file exists but cannot be read or moved, makes every later write refuse. The next read resets
 * m_keepFile, so read must come before write for the file to be written.
 */
#include "client/core/inbox/WaitingQueueFile.h"

#include "common/Wire.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSaveFile>

Q_LOGGING_CATEGORY(lcWaitingQueue, "velmora.client.queue")

namespace {
const QString Suffix = QStringLiteral(".queue.json");
}

WaitingQueueFile::WaitingQueueFile(QString folder, QString loginName)
    : m_folder(std::move(folder)), m_loginName(std::move(loginName)) {}

QString WaitingQueueFile::path() const {
    return QDir(m_folder).filePath(m_loginName + Suffix);
}

bool WaitingQueueFile::setAside(const QString& why, QString* setAsideAs) {
    const QString original = path();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target;
    // Names are tried until one is free: "bob.queue.unreadable-<stamp>.json", then
    // "...-<stamp>-1.json", "...-<stamp>-2.json" within the same second.
    for (int n = 0;; ++n) {
        target = QDir(m_folder).filePath(
            QStringLiteral("%1.queue.unreadable-%2%3.json")
                .arg(m_loginName, stamp, n ? QStringLiteral("-%1").arg(n) : QString()));
        if (!QFileInfo::exists(target)) break;
    }
    // When the rename fails, read sets m_keepFile, so the damaged file is never overwritten.
    if (!QFile::rename(original, target)) {
        qCWarning(lcWaitingQueue).noquote()
            << QStringLiteral("待读消息文件 %1 已损坏（%2），也无法改名保留").arg(original, why);
        return false;
    }
    *setAsideAs = target;
    qCWarning(lcWaitingQueue).noquote()
        << QStringLiteral("待读消息文件 %1 已损坏（%2），已改名为 %3").arg(original, why, target);
    return true;
}

WaitingQueueFile::ReadResult WaitingQueueFile::read() {
    ReadResult result;
    m_keepFile = false;
    QFile f(path());
    // An absent file gives an empty queue and no error.
    if (!f.exists()) return result;
    if (!f.open(QIODevice::ReadOnly)) {
        // A file that exists but cannot be opened or read stays put, and nothing from it is
        // restored.
        m_keepFile = true;
        result.error = QStringLiteral("无法读取待读消息文件 %1：%2").arg(path(), f.errorString());
        qCWarning(lcWaitingQueue).noquote() << result.error;
        return result;
    }
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        m_keepFile = true;
        result.error = QStringLiteral("无法读取待读消息文件 %1：%2").arg(path(), f.errorString());
        qCWarning(lcWaitingQueue).noquote() << result.error;
        return result;
    }
    f.close();

    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    QString damage;
    // The whole file is rejected; the offset tells where parsing stopped.
    if (parseError.error != QJsonParseError::NoError) {
        damage = QStringLiteral("第 %1 个字节处：%2").arg(parseError.offset).arg(parseError.errorString());
    } else if (!doc.isObject() || !doc.object().value(QLatin1String("messages")).isArray()) {
        damage = QStringLiteral("没有 messages 列表");
    } else {
        const QJsonArray list = doc.object().value(QLatin1String("messages")).toArray();
        int bad = 0;
        for (const QJsonValue& v : list) {
            const QByteArray record =
                QByteArray::fromBase64(v.toObject().value(QLatin1String("record")).toString().toLatin1(),
                                       QByteArray::AbortOnBase64DecodingErrors);
            // With AbortOnBase64DecodingErrors, invalid base64 decodes to an empty array and so
            // fails the size check. Only records of exactly sizeof(TCBMsg) bytes are taken; other
            // entries are counted and skipped.
            if (!v.isObject() || record.size() != qsizetype(sizeof(TCBMsg))) {
                ++bad;
                continue;
            }
            WaitingMessage w;
            w.message = decodeRecord<TCBMsg>(record);
            // An entry without "saved" counts as saved.
            w.saved = v.toObject().value(QLatin1String("saved")).toBool(true);
            result.messages.append(w);
        }
        // For example, 3 good entries and 1 bad one restore the 3 and still move the file aside.
        if (bad) damage = QStringLiteral("%1 条记录不是消息").arg(bad);
    }
    if (!damage.isEmpty()) {
        // What could be read is kept (and written anew with the next change); the file as it was
        // goes aside for whoever wants to look at it.
        result.error = QStringLiteral("待读消息文件 %1 已损坏（%2）").arg(path(), damage);
        if (!setAside(damage, &result.setAsideAs)) m_keepFile = true;
    }
    return result;
}

bool WaitingQueueFile::write(const QList<WaitingMessage>& messages) {
    m_error.clear();
    // Set by read; the path and the folder are not touched.
    if (m_keepFile) {
        m_error = QStringLiteral("待读消息文件 %1 无法读取，不会覆盖它").arg(path());
        return false;
    }
    if (!QDir().mkpath(m_folder)) {
        m_error = QStringLiteral("无法建立消息记录文件夹 %1").arg(m_folder);
        return false;
    }
    QJsonArray list;
    for (const WaitingMessage& w : messages) {
        QJsonObject o;
        // "id" is written for readers of the file; read uses only "record" and "saved".
        o.insert(QLatin1String("id"), w.message.id);
        o.insert(QLatin1String("saved"), w.saved);
        o.insert(QLatin1String("record"), QString::fromLatin1(encodeRecord(w.message).toBase64()));
        list.append(o);
    }
    QJsonObject root;
    root.insert(QLatin1String("login"), m_loginName);
    root.insert(QLatin1String("messages"), list);
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);

    QSaveFile out(path());
    // The write goes to a temporary file that replaces the old one only on commit, so a failed
    // write leaves the previous queue file as it was.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        m_error = QStringLiteral("无法写入待读消息文件 %1：%2").arg(path(), out.errorString());
        return false;
    }
    return true;
}
