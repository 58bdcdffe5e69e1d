// The organisation import: a file's bytes read as the administration window reads them (UTF-8
// with or without a byte-order mark), split into records, and - for files of a few rows, since
// every accepted row costs a password hash - imported into a real SQLite database. Checks: the
// splitter's records written back as CSV split into the same records; every data row is either
// added or rejected with a reason; what was added is in the database.

#include "fuzz/FuzzTarget.h"
#include "server/core/config/ServerConfig.h"
#include "server/core/org/OrgImport.h"
#include "server/core/storage/Database.h"
#include "server/core/storage/Schema.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

QString writeBack(const QList<CsvRecord>& records) {
    QStringList lines;
    for (const CsvRecord& r : records) {
        QStringList fields;
        for (QString f : r.fields)
            fields << u'"' + f.replace(u'"', QStringLiteral("\"\"")) + u'"';
        lines << fields.join(u',');
    }
    return lines.join(u'\n');
}

struct Store {
    QTemporaryDir dir;
    std::unique_ptr<Database> db;
    Store() {
        TServerConfig c;
        c.DBType = int(DbKind::SQLite);
        c.dataDir = dir.path();
        c.SQLite.FileName = dir.filePath(QStringLiteral("import.db"));
        QString error;
        db = Database::create(c, &error);
        if (!db) std::fprintf(stderr, "%s\n", qPrintable(error));
        FUZZ_CHECK(db);
        FUZZ_CHECK(Schema(*db).init(&error));
    }
    int count(const char* table) {
        QSqlQuery q = db->exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QString::fromLatin1(table)));
        return q.next() ? q.value(0).toInt() : -1;
    }
    void wipe() {
        for (const char* t : {"TUser", "TDept", "TJob"})
            db->exec(QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(t)));
    }
};

constexpr int kMostRowsImported = 4;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_csv_import";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
    // Destroyed at exit, after the main thread's thread-local connection table.
    static Store store;

    QByteArray raw(reinterpret_cast<const char*>(data), qsizetype(size));
    if (raw.startsWith("\xEF\xBB\xBF")) raw.remove(0, 3);
    const QString text = QString::fromUtf8(raw);

    const QList<CsvRecord> records = parseCsv(text);
    int lastLine = 0;
    for (const CsvRecord& r : records) {
        FUZZ_CHECK(!r.fields.isEmpty());
        FUZZ_CHECK(r.line > lastLine);
        lastLine = r.line;
    }
    const QList<CsvRecord> again = parseCsv(writeBack(records));
    FUZZ_CHECK(again.size() == records.size());
    for (qsizetype i = 0; i < records.size(); ++i)
        FUZZ_CHECK(again[i].fields == records[i].fields);

    if (records.size() > 1 + kMostRowsImported) return 0;
    const OrgImportResult result = importOrganisationCsvText(*store.db, text);
    if (result.error.isEmpty()) {
        FUZZ_CHECK(records.size() >= 1);
        FUZZ_CHECK(result.added + result.rejected.size() == records.size() - 1);
        FUZZ_CHECK(store.count("TUser") == result.added);
        for (const QString& why : result.rejected)
            FUZZ_CHECK(!why.isEmpty());
    } else {
        FUZZ_CHECK(result.added == 0);
    }
    if (result.added > 0 || store.count("TDept") > 0 || store.count("TJob") > 0) store.wipe();
    return 0;
}
