#pragma once

#include <QString>

class Database;

// The tables of a database: which version of the schema scripts (sql/<dialect>/) it holds, and
// creating or upgrading it script by script. Runs on the calling thread's connection.
class Schema {
public:
    explicit Schema(Database& db) : m_db(db) {}

    int version();                      // 0 when no schema is installed; throws DbError
    bool hasTable(const QString& name); // throws DbError
    // Whether init has work to do: an older managed schema, tables set up by hand (taken
    // over), or - for the embedded database - none at all. Throws DbError.
    bool needsWork();
    // The newest script number of a dialect's folder; 0 when it has none.
    static int latestVersion(const QString& dialect);
    // Creates the schema, or upgrades it script by script to the latest version.
    bool init(QString* error = nullptr);

private:
    void runScript(const QString& path, int version);
    // Links of the attachments that items stored before version 3 name (TFileLink), read from
    // the rows of those tables that have the columns; inside the upgrade's transaction.
    void backfillAttachmentLinks();

    Database& m_db;
};
