#pragma once

#include <QString>
#include <QStringList>

class Database;

struct OrgImportResult {
    int added = 0;
    int departmentsOnly = 0;     // rows that named only a department
    QStringList withoutPassword; // accounts added without a password: they cannot log in yet
    QStringList rejected;        // one line per rejected row: line number and reason
    QString error;               // set when the file itself could not be used
    bool ok() const { return error.isEmpty() && rejected.isEmpty(); }
};

// Adds departments and accounts from a UTF-8 CSV with the header
// department,login,name,password,job,level,send,board. A department is a path such as
// "总部/研发部" and is created when missing, as is a job named in the file. Each row is
// added in its own transaction; rejected rows are reported with the reason. A row with only
// a department creates that department; an account without a password is added locked (a
// random password) until an administrator sets one.
OrgImportResult importOrganisationCsv(Database& db, const QString& path);
OrgImportResult importOrganisationCsvText(Database& db, const QString& text);

// Splits CSV text into records (quoted fields, doubled quotes, CRLF); each record carries
// the number of the line it starts on.
struct CsvRecord {
    int line = 0;
    QStringList fields;
};
QList<CsvRecord> parseCsv(const QString& text);
