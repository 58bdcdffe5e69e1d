/*
 * Chooses the storage backend from the environment and gives each test database its own name,
 * recording every server-side one so that drop() can remove it later. prepare() has to run first,
 * because it sets backend and server, and makeDatabase() and admin() read both. For sqlite no
 * server is contacted: the configuration only names a file in the temporary folder. For the other
 * backends, each database is created and dropped through a short-lived admin connection to the
 * server parsed from the environment variable.
 */
#pragma once

// Picks the backend a storage test runs on (VELMORA_STORAGE_BACKEND: sqlite, postgresql,
// mariadb) and gives it a database of its own: a file in a temporary folder, or a new
// database on the test server named by VELMORA_TEST_PG / VELMORA_TEST_MYSQL.

#include "server/core/config/ServerConfig.h"

#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

struct StorageTarget {
    QString backend;    // sqlite, postgresql, mariadb
    QString skipReason; // set when the backend's server is not available
    TServerConfig config;
    QStringList privateDbs;
    QMap<QString, QString> server; // host, port, db, user, password of the test server

    // Splits on ';' and keeps only the parts with an '=' after at least one character; keys are
    // trimmed, values are not, and a repeated key keeps its last value. For example,
    // "host=h;;=v;port=5432" gives {host: h, port: 5432}.
    static QMap<QString, QString> parse(const QString& text) {
        QMap<QString, QString> m;
        for (const QString& part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const int eq = part.indexOf(QLatin1Char('='));
            if (eq > 0) m.insert(part.left(eq).trimmed(), part.mid(eq + 1));
        }
        return m;
    }

    // Every backend except postgresql goes through the MariaDB driver when it is installed,
    // otherwise through the MySQL driver.
    QString adminDriver() const {
        if (backend == QLatin1String("postgresql")) return QStringLiteral("QPSQL");
        return QSqlDatabase::isDriverAvailable(QStringLiteral("QMARIADB")) ? QStringLiteral("QMARIADB")
                                                                           : QStringLiteral("QMYSQL");
    }

    bool admin(const QString& sql, QString* why) const {
        // The connection name is fixed, so two admin() calls must not overlap.
        const QString name = QStringLiteral("storage-admin");
        bool ok = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(adminDriver(), name);
            db.setHostName(server.value(QStringLiteral("host")));
            db.setPort(server.value(QStringLiteral("port")).toInt());
            db.setDatabaseName(server.value(QStringLiteral("db")));
            db.setUserName(server.value(QStringLiteral("user")));
            db.setPassword(server.value(QStringLiteral("password")));
            if (db.open()) {
                QSqlQuery q(db);
                ok = q.exec(sql);
                if (!ok && why) *why = q.lastError().text();
            } else if (why) {
                *why = db.lastError().text();
            }
        }
        QSqlDatabase::removeDatabase(name);
        return ok;
    }

    // Prepares the configuration; returns false with skipReason when the server is absent.
    bool prepare(const QTemporaryDir& dir) {
        // When the variable is unset, the backend is sqlite and no server is needed.
        backend = qEnvironmentVariable("VELMORA_STORAGE_BACKEND", QStringLiteral("sqlite"));
        if (backend != QLatin1String("sqlite")) {
            // Any backend name other than postgresql reads the MySQL variable.
            const char* var =
                backend == QLatin1String("postgresql") ? "VELMORA_TEST_PG" : "VELMORA_TEST_MYSQL";
            if (qEnvironmentVariableIsEmpty(var)) {
                skipReason =
                    QStringLiteral("%1 is not set: no %2 server to test against (scripts/test-databases "
                                   "starts one)")
                        .arg(QString::fromLatin1(var), backend);
                return false;
            }
            server = parse(qEnvironmentVariable(var));
        }
        QString why;
        if (!makeDatabase(dir, QStringLiteral("main"), &config, &why)) {
            skipReason = QStringLiteral("cannot create a test database on %1: %2").arg(backend, why);
            return false;
        }
        return true;
    }

    // A further empty database on the same backend, dropped with the others.
    bool makeDatabase(const QTemporaryDir& dir, const QString& tag, TServerConfig* out, QString* why) {
        TServerConfig c;
        c.dataDir = dir.path();
        c.iniPath = dir.filePath(QStringLiteral("Server.ini"));
        if (backend == QLatin1String("sqlite")) {
            c.DBType = 4;
            c.SQLite.FileName = tag + QStringLiteral(".db");
            *out = c;
            return true;
        }
        // The process id plus the first 8 hex digits of a UUID, such as velmora_s4242_1a2b3c4d,
        // keeps the names of concurrent test runs and repeated calls apart.
        const QString name = QStringLiteral("velmora_s%1_%2")
                                 .arg(QCoreApplication::applicationPid())
                                 .arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
        if (!admin(QStringLiteral("CREATE DATABASE %1").arg(name), why)) return false;
        // A name is recorded only after CREATE succeeded, so drop() only tries databases that
        // exist.
        privateDbs << name;
        if (backend == QLatin1String("postgresql")) {
            c.DBType = 5;
            c.PostgreSQL.Host = server.value(QStringLiteral("host"));
            c.PostgreSQL.Port = server.value(QStringLiteral("port")).toInt();
            c.PostgreSQL.DataBase = name;
            c.PostgreSQL.UserName = server.value(QStringLiteral("user"));
            c.PostgreSQL.PassWord = server.value(QStringLiteral("password"));
        } else {
            // Reached the way an installation reaches it: through a data-link file (UTF-16).
            c.DBType = 2;
            c.MySql.FileName = tag + QStringLiteral(".udl");
            QFile link(dir.filePath(c.MySql.FileName));
            link.open(QIODevice::WriteOnly);
            const QString text =
                QStringLiteral(
                    "[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n"
                    "Provider=MSDASQL.1;Persist Security Info=True;Extended Properties=\"DRIVER={MySQL ODBC "
                    "8.0 Unicode Driver};SERVER=%1;PORT=%2;DATABASE=%3;UID=%4;PWD=%5\"\r\n")
                    .arg(server.value(QStringLiteral("host")), server.value(QStringLiteral("port")), name,
                         server.value(QStringLiteral("user")), server.value(QStringLiteral("password")));
            // A little-endian byte-order mark, then the string's UTF-16 code units copied as raw
            // bytes, two bytes per unit.
            QByteArray bytes("\xFF\xFE", 2);
            bytes += QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
            link.write(bytes);
        }
        *out = c;
        return true;
    }

    void drop() {
        for (const QString& name : privateDbs) {
            const QString sql = backend == QLatin1String("postgresql")
                                    ? QStringLiteral("DROP DATABASE %1 WITH (FORCE)")
                                    : QStringLiteral("DROP DATABASE %1");
            // Failures are ignored, so one database that cannot be dropped does not stop the rest
            // from being tried.
            admin(sql.arg(name), nullptr);
        }
        // The list is cleared, so calling drop() a second time sends nothing.
        privateDbs.clear();
    }
};
