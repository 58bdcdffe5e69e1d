#pragma once

#include "common/SessionRecords.h"

#include <QHash>
#include <QString>
#include <optional>
#include <vector>

class Database;

// The organisation tables: TDept, TUser (as the registry and the administration see it), TJob,
// TLevel and TSend. Runs on the calling thread's connection; throws DbError when a statement
// fails. Changes that belong together run inside the caller's Transaction.
class OrgStore {
public:
    explicit OrgStore(Database& db) : m_db(db) {}

    // ----- reading the registry -----
    // Departments not deleted, by OrderNumber then DeptID.
    std::vector<Branch> branches();
    // An account not deleted, as the registry loads it (never its password).
    struct AccountRow {
        int id = 0;
        int deptId = 0;
        QString name;
        QString login;
        int jobId = 0;
        int levelId = 0;
        int sendId = 0;
        int boardId = 0;
        int position = 0;
    };
    // Accounts not deleted, by ThePosition then UserID.
    std::vector<AccountRow> accounts();
    // ID -> name of the jobs, levels and sending rights.
    QHash<int, QString> jobNames();
    QHash<int, QString> levelNames();
    QHash<int, QString> sendNames();

    // ----- adding -----
    bool levelExists(int levelId);
    bool sendRightExists(int sendId);
    // Whether an account that is not deleted uses the login name.
    bool loginTaken(const QString& login);
    // Whether an account (not deleted) shows this display name.
    bool nameTaken(const QString& name);
    // The department (not deleted) of that name directly below `parentId`; the lowest DeptID
    // when there are several.
    std::optional<int> findDepartment(const QString& name, int parentId);
    // A new department below `parentId` under MAX(DeptID)+1, ordered after every other one.
    // Must run inside a Transaction. Returns its DeptID.
    int addDepartment(const QString& name, int parentId);
    std::optional<int> findJob(const QString& name);
    // A new job under MAX(JOBID)+1; inside a Transaction. Returns its JOBID.
    int addJob(const QString& name);
    // A new account (not deleted) under MAX(UserID)+1, placed after every other one. `passwordHash`
    // is stored as given. Must run inside a Transaction. Returns its UserID.
    struct NewAccount {
        QString name;
        QString login;
        QString passwordHash;
        int deptId = 0;
        int jobId = 0;
        int levelId = 0;
        int sendId = 0;
        int boardId = 0;
    };
    int addAccount(const NewAccount& account);

private:
    QHash<int, QString> names(const QString& sql);

    Database& m_db;
};
