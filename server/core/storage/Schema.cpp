/*
 * Installs and upgrades a database's tables from numbered SQL scripts kept in the resource folder
 * of its dialect, and records each applied number in SchemaVersion. init reads the current
 * version. If no version is recorded but TUser exists, it adopts those tables as version 1 with
 * adopt.sql. It then runs each script with a higher number in ascending order. runScript executes
 * one script's statements, the attachment backfill for version 3, and the version row inside a
 * single transaction, committed only at the end. needsWork gives the same decision without
 * changing anything.
 */
#include "server/core/storage/Schema.h"

#include "server/core/storage/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <vector>

namespace {

// The schema version that brought TFileLink; its upgrade fills it from the stored items.
constexpr int kAttachmentLinksVersion = 3;

struct Script {
    int number;
    QString path;
};

// An empty dialect gives no scripts, so latestVersion returns 0 and init reports an error for it.
std::vector<Script> scriptsOf(const QString& dialect) {
    std::vector<Script> out;
    if (dialect.isEmpty()) return out;
    QDir dir(QStringLiteral(":/sql/") + dialect);
    const auto files = dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    for (const QString& f : files) {
        bool ok = false;
        // The number is the text before the first '-': "3-links.sql" gives 3. A name without a
        // leading number, such as "adopt.sql", fails toInt and is left out of the list, so
        // adopt.sql runs only through the adoption step in init.
        const int n = f.section(QLatin1Char('-'), 0, 0).toInt(&ok);
        if (ok && n > 0) out.push_back({n, dir.filePath(f)});
    }
    // The directory listing is sorted by name, which puts "10-x.sql" before "2-y.sql", so the
    // scripts are sorted again by number.
    std::sort(out.begin(), out.end(), [](const Script& a, const Script& b) { return a.number < b.number; });
    return out;
}

// Statements end with ';' at the end of a line; lines starting with "--" are comments.
QStringList splitStatements(const QString& text) {
    QStringList out;
    QString current;
    const auto lines = text.split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1String("--"))) continue;
        // Each raw line is kept with its own indentation and newline. Only whole lines starting
        // with "--" are dropped; a comment after code on the same line stays in the statement.
        current += raw + QLatin1Char('\n');
        if (line.endsWith(QLatin1Char(';'))) {
            current = current.trimmed();
            // Removes the final ';'. A ';' in the middle of a line does not end a statement.
            current.chop(1);
            out << current;
            current.clear();
        }
    }
    // Trailing text with no closing ';' is still returned as a last statement.
    if (!current.trimmed().isEmpty()) out << current.trimmed();
    return out;
}

} // namespace

// Copies the attachment name of every existing row that has one into TFileLink, with SaverID -1.
// The reader comes from the row's column for TMsg and is 0 for every other table.
void Schema::backfillAttachmentLinks() {
    struct Source {
        const char* table;
        const char* key;
        int itemType;
        const char* reader; // the column naming the reader, or the constant 0
    };
    // Item types as AttachmentStore numbers them.
    const Source sources[] = {{"TMsg", "id", 1, "toObj"},
                              {"TPlan", "ID", 2, "0"},
                              {"TLog", "LogID", 3, "0"},
                              {"TWork", "WorkID", 4, "0"},
                              {"TBoard", "ID", 5, "0"}};
    for (const Source& s : sources) {
        // PostgreSQL keeps unquoted names in lower case.
        QSqlRecord columns = m_db.connection().record(QString::fromLatin1(s.table));
        // If the name as written finds no columns, the lower-case form of the name is tried.
        if (columns.isEmpty()) columns = m_db.connection().record(QString::fromLatin1(s.table).toLower());
        // A reader given as the constant "0" needs no column. Any other reader must exist as a
        // column.
        const bool hasReader = QByteArray(s.reader) == "0" || columns.contains(QString::fromLatin1(s.reader));
        // A hand-made table without the columns names no attachments.
        if (!columns.contains(QStringLiteral("FileName")) || !columns.contains(QString::fromLatin1(s.key)) ||
            !hasReader)
            continue;
        // The table and column names come only from the fixed list above, so they are spliced into
        // the text directly, while rows are read straight from the tables.
        m_db.exec(QStringLiteral("INSERT INTO TFileLink (FileName,ItemType,ItemID,ReaderID,SaverID) "
                                 "SELECT FileName,%1,%2,%3,-1 FROM %4 WHERE FileName IS NOT NULL AND "
                                 "FileName<>''")
                      .arg(s.itemType)
                      .arg(QString::fromLatin1(s.key), QString::fromLatin1(s.reader),
                           QString::fromLatin1(s.table)));
    }
}

int Schema::latestVersion(const QString& dialect) {
    const auto scripts = scriptsOf(dialect);
    return scripts.empty() ? 0 : scripts.back().number;
}

bool Schema::hasTable(const QString& name) {
    // The comparison ignores case, so "tuser" on PostgreSQL and "TUser" elsewhere both count.
    const QStringList tables = m_db.connection().tables(QSql::Tables);
    return std::any_of(tables.begin(), tables.end(),
                       [&name](const QString& t) { return t.compare(name, Qt::CaseInsensitive) == 0; });
}

int Schema::version() {
    if (!hasTable(QStringLiteral("SchemaVersion"))) return 0;
    // MAX(Version) is the highest script number applied. An empty table gives NULL, which reads as
    // 0.
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT MAX(Version) FROM SchemaVersion"));
    return q.next() ? q.value(0).toInt() : 0;
}

// Throws DbError if the file cannot be read or any statement fails. In either case the commit
// below is never reached, so none of the script's changes and no version row are committed.
void Schema::runScript(const QString& path, int version) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw DbError(QStringLiteral("cannot read %1").arg(path));
    const QStringList statements = splitStatements(QString::fromUtf8(f.readAll()));
    Transaction tx(m_db);
    for (const QString& st : statements) {
        QSqlQuery q(m_db.connection());
        if (!q.exec(st))
            throw DbError(
                QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), sqlErrorText(q.lastError())));
    }
    // The backfill runs only on the upgrade to version 3, inside the same transaction, so the
    // links and the version row are committed together.
    if (version == kAttachmentLinksVersion) backfillAttachmentLinks();
    m_db.exec(QStringLiteral("INSERT INTO SchemaVersion (Version) VALUES (:v)"),
              {{QStringLiteral("v"), version}});
    tx.commit();
}

bool Schema::init(QString* error) {
    try {
        const auto scripts = scriptsOf(m_db.dialect());
        if (scripts.empty())
            throw DbError(QStringLiteral("%1 数据库没有建库脚本，请手工建立数据库结构").arg(m_db.kindName()));
        int current = version();
        // Tables without a SchemaVersion table but with TUser are adopted as version 1. Scripts
        // numbered 1 are then skipped, and only those above 1 run.
        if (current == 0 && hasTable(QStringLiteral("TUser"))) {
            // Tables set up by hand: take them over as the first version instead of creating them.
            runScript(QStringLiteral(":/sql/%1/adopt.sql").arg(m_db.dialect()), 1);
            current = 1;
        }
        for (const Script& s : scripts)
            if (s.number > current) runScript(s.path, s.number);
        return true;
    } catch (const DbError& e) {
        if (error) *error = e.text();
        return false;
    }
}

bool Schema::needsWork() {
    const int latest = latestVersion(m_db.dialect());
    if (latest == 0) return false;
    const int current = version();
    if (current > 0) return current < latest;
    // A database without a recorded version needs work only if it is SQLite or already has TUser.
    // Any other backend with neither gives false.
    return m_db.kind() == DbKind::SQLite || hasTable(QStringLiteral("TUser"));
}
