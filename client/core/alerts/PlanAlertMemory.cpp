/*
 * Keeps, for each plan id, the last alert key and the day the plan was last listed, loaded from
 * and written back to a JSON file for each login. The constructor loads the file once. isNews and
 * forget edit the hash and call changed, which marks the memory dirty and starts a single-shot
 * timer, so several edits within SaveDelayMs make one write. save writes the whole map in one step
 * and also runs from the destructor. A file that exists but cannot be read sets m_keepFile, and
 * save then refuses to replace it for the rest of the run.
 */
#include "client/core/alerts/PlanAlertMemory.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QTimer>

Q_LOGGING_CATEGORY(lcAlertMemory, "velmora.client.alerts")

PlanAlertMemory::PlanAlertMemory(QString folder, QString loginName, const QDate& today, QObject* parent)
    : QObject(parent), m_folder(std::move(folder)), m_loginName(std::move(loginName)),
      m_saveTimer(new QTimer(this)) {
    m_saveTimer->setSingleShot(true);
    m_saveTimer->setInterval(SaveDelayMs);
    connect(m_saveTimer, &QTimer::timeout, this, [this] { save(); });
    load(today);
}

PlanAlertMemory::~PlanAlertMemory() {
    save();
}

QString PlanAlertMemory::path() const {
    return QDir(m_folder).filePath(m_loginName + QStringLiteral(".alerts.json"));
}

void PlanAlertMemory::load(const QDate& today) {
    QFile f(path());
    // No file yet means a first run for this login, and the memory starts empty.
    if (!f.exists()) return;
    QByteArray bytes;
    if (f.open(QIODevice::ReadOnly)) bytes = f.readAll();
    // A failed open or read blocks writing for the whole run, so a file that exists but cannot be
    // read is not replaced by an empty memory.
    if (!f.isOpen() || f.error() != QFileDevice::NoError) {
        m_keepFile = true;
        qCWarning(lcAlertMemory).noquote()
            << QStringLiteral("无法读取提示记录文件 %1：%2，本次运行不会改写它").arg(path(), f.errorString());
        return;
    }
    f.close();
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    const QJsonValue plans = doc.isObject() ? doc.object().value(QLatin1String("plans")) : QJsonValue();
    // Valid JSON without a "plans" object is handled the same as a parse error.
    if (parseError.error != QJsonParseError::NoError || !plans.isObject()) {
        const QString why =
            parseError.error != QJsonParseError::NoError
                ? QStringLiteral("第 %1 个字节处：%2").arg(parseError.offset).arg(parseError.errorString())
                : QStringLiteral("没有 plans 表");
        // The timestamp, down to the millisecond, gives each rename its own target name.
        const QString target = QDir(m_folder).filePath(
            QStringLiteral("%1.alerts.unreadable-%2.json")
                .arg(m_loginName,
                     QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"))));
        // After a successful rename the path is free, so the next save writes a new file there.
        if (QFile::rename(path(), target)) {
            qCWarning(lcAlertMemory).noquote()
                << QStringLiteral("提示记录文件 %1 已损坏（%2），已改名为 %3；未完成的工作会再提示一次")
                       .arg(path(), why, target);
        } else {
            m_keepFile = true;
            qCWarning(lcAlertMemory).noquote()
                << QStringLiteral("提示记录文件 %1 已损坏（%2），也无法改名保留").arg(path(), why);
        }
        return;
    }
    const QJsonObject o = plans.toObject();
    // An entry is dropped only when its day is before oldest, so one last listed exactly KeepDays
    // ago is still kept.
    const QDate oldest = today.addDays(-KeepDays);
    int dropped = 0;
    for (auto it = o.begin(); it != o.end(); ++it) {
        bool ok = false;
        const int id = it.key().toInt(&ok);
        const QJsonObject entry = it.value().toObject();
        Told t{entry.value(QLatin1String("key")).toString(),
               QDate::fromString(entry.value(QLatin1String("day")).toString(), Qt::ISODate)};
        // An entry not understood, or for a plan not listed for long, is dropped: at worst that
        // plan is alerted once more.
        if (!ok || id <= 0 || t.key.isEmpty() || !t.day.isValid() || t.day < oldest) {
            ++dropped;
            continue;
        }
        m_plans.insert(id, t);
    }
    if (dropped) {
        qCInfo(lcAlertMemory).noquote()
            << QStringLiteral("提示记录 %1：%2 条过期或无法识别的记录已去掉").arg(path()).arg(dropped);
        // Dropped entries mark the memory dirty, so the pruned file is written back.
        changed();
    }
}

bool PlanAlertMemory::isNews(int planId, const QString& key, const QDate& today) {
    if (key.isEmpty()) {
        forget(planId);
        return false;
    }
    auto it = m_plans.find(planId);
    // The same key is not news. The day is refreshed so the entry is not pruned later, and it is
    // written only when the day actually changes, so listing the plan again on the same day causes
    // no save.
    if (it != m_plans.end() && it->key == key) {
        if (it->day != today) {
            it->day = today;
            changed();
        }
        return false;
    }
    // insert overwrites an entry that held a different key.
    m_plans.insert(planId, Told{key, today});
    changed();
    return true;
}

void PlanAlertMemory::forget(int planId) {
    if (m_plans.remove(planId)) changed();
}

void PlanAlertMemory::changed() {
    m_dirty = true;
    // A running timer is not restarted, so the write comes at most SaveDelayMs after the first
    // unsaved change.
    if (!m_saveTimer->isActive()) m_saveTimer->start();
}

bool PlanAlertMemory::save() {
    m_saveTimer->stop();
    // With nothing changed, save succeeds without touching the disk.
    if (!m_dirty) return true;
    m_error.clear();
    // m_dirty stays set, so every later save reports this same error.
    if (m_keepFile) {
        m_error = QStringLiteral("提示记录文件 %1 无法读取，不会覆盖它").arg(path());
        return false;
    }
    QJsonObject plans;
    for (auto it = m_plans.cbegin(); it != m_plans.cend(); ++it) {
        QJsonObject entry;
        entry.insert(QLatin1String("key"), it->key);
        entry.insert(QLatin1String("day"), it->day.toString(Qt::ISODate));
        plans.insert(QString::number(it.key()), entry);
    }
    QJsonObject root;
    root.insert(QLatin1String("login"), m_loginName);
    root.insert(QLatin1String("plans"), plans);
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Compact);
    QSaveFile out(path());
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failure at
    // any step leaves the old file as it was; m_dirty stays true for the next attempt.
    if (!QDir().mkpath(m_folder) || !out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() ||
        !out.commit()) {
        m_error = QStringLiteral("无法写入提示记录文件 %1：%2").arg(path(), out.errorString());
        qCWarning(lcAlertMemory).noquote() << m_error;
        return false;
    }
    m_dirty = false;
    return true;
}
