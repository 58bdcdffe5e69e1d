#pragma once

// What the plan alerts have told one login, kept between runs: "<login>.alerts.json" beside the
// history ("<login>.xml") in the message folder. A plan listed at every login and reconnection is
// alerted only when it is new to this login or what its alert says has changed since
// (plans::alertKey: stage, status, due date, priority, title). A plan done or deleted is
// forgotten, so it is news again should it come back; one not listed for KeepDays days is
// dropped when the file is read.
//
//   {"login": "bob", "plans": {"17": {"key": "open/1/46000.000000/0/5d41402abc4b2a76", "day": "2026-03-05"}}}
//
// Changes are written at most SaveDelayMs after they were made, whole and atomically (QSaveFile),
// and at once by save() (logout, the end of the program). A file that does not parse is renamed
// to "<login>.alerts.unreadable-<time>.json" with a log line and the memory starts empty (the
// open plans are alerted once more: as one summary when many); a file that cannot be read at
// all is said in the log and never overwritten.

#include <QDate>
#include <QHash>
#include <QObject>
#include <QString>

class QTimer;

class PlanAlertMemory : public QObject {
    Q_OBJECT
public:
    static constexpr int KeepDays = 90;
    static constexpr int SaveDelayMs = 2000;

    // folder: the message folder; today: the day entries are counted from when read.
    PlanAlertMemory(QString folder, QString loginName, const QDate& today = QDate::currentDate(),
                    QObject* parent = nullptr);
    ~PlanAlertMemory() override; // writes what is not written yet

    QString path() const;
    QString loginName() const { return m_loginName; }
    int size() const { return int(m_plans.size()); }

    // The plan as listed or pushed now, with its alert key: true when the key differs from the
    // one remembered (a new or changed plan), which is remembered from now on. An empty key
    // (no alert) forgets the plan.
    bool isNews(int planId, const QString& key, const QDate& today = QDate::currentDate());
    void forget(int planId);

    // Writes the memory now if it changed. False (error()) when it could not be written.
    bool save();
    QString error() const { return m_error; }

private:
    struct Told {
        QString key;
        QDate day; // last listed
    };
    void load(const QDate& today);
    void changed();

    QString m_folder;
    QString m_loginName;
    QHash<int, Told> m_plans;
    QTimer* m_saveTimer;
    bool m_dirty = false;
    bool m_keepFile = false; // the file could not be read: left alone
    QString m_error;
};
