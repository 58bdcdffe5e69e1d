#pragma once

#include <QString>

class Database;

// Writes the organisation as the CSV that importOrganisationCsv() reads: the header
// department,login,name,password,job,level,send,board, then, department by department (parents
// first, in display order), one row per account and a department-only row for a department
// without accounts. The password column is always empty: passwords never leave the database.
// Throws DbError when the database cannot be read.
QString exportOrganisationCsvText(Database& db);
// Writes that text as UTF-8 to `path`; false with the reason when the file cannot be written.
bool exportOrganisationCsv(Database& db, const QString& path, QString* error);
