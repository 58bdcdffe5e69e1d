#pragma once

#include "common/SessionRecords.h"

#include <QHash>
#include <QList>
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

    // ----- administration -----
    struct DepartmentRow {
        int id = 0;
        int parentId = 0;
        QString name;
        int order = 0;
    };
    // Departments not deleted, by OrderNumber then DeptID, names in full.
    std::vector<DepartmentRow> departmentRows();
    std::optional<DepartmentRow> department(int id);
    // Whether a department (not deleted) other than `exceptId` has this name.
    bool departmentNameTaken(const QString& name, int exceptId = 0);
    void renameDepartment(int id, const QString& name);
    void moveDepartment(int id, int parentId);

    std::optional<AccountRow> account(int id);
    std::optional<AccountRow> accountByLogin(const QString& login);
    // The display name of an account (not deleted) other than `exceptId` that this one cannot be
    // told from: the same, or confusable with it (namerules::confusable); none when it is clear.
    std::optional<QString> nameConfusedWith(const QString& name, int exceptId);
    struct AccountChange {
        QString name;
        int jobId = 0;
        int levelId = 0;
        int sendId = 0;
        int boardId = 0;
    };
    void updateAccount(int id, const AccountChange& change);
    void setPasswordHash(int id, const QString& passwordHash);
    void moveAccount(int id, int deptId);

    // Rows a deletion removes, table by table.
    struct Cascade {
        int departments = 0;
        int accounts = 0;
        int messages = 0; // TMsg addressed to the accounts
        int notices = 0;  // TBoard they published
        int plans = 0;    // TPlan addressed to them (and, for departments, assigned by them)
        int reports = 0;  // TLog they wrote
    };
    // Accounts (not deleted) of the given departments.
    QList<int> accountsOf(const QList<int>& deptIds);
    // What deleting these departments, with their accounts and what belongs to them, removes;
    // deleteDepartments() removes exactly that. Messages the accounts sent and their diary
    // entries stay.
    Cascade departmentCascade(const QList<int>& deptIds);
    Cascade deleteDepartments(const QList<int>& deptIds);
    // Deleting an account removes the plans addressed to it, its reports and the messages
    // waiting for it; the plans it assigned, its notices and its diary stay.
    Cascade accountCascade(int userId);
    Cascade deleteAccount(int userId);

    struct LookupRow {
        int id = 0;
        QString name;
    };
    // Jobs, levels and sending rights by key.
    std::vector<LookupRow> jobRows();
    std::vector<LookupRow> levelRows();
    std::vector<LookupRow> sendRows();
    bool jobNameTaken(const QString& name, int exceptId = 0);
    bool jobExists(int jobId);
    bool jobInUse(int jobId);
    void renameJob(int jobId, const QString& name);
    void deleteJob(int jobId);

private:
    Cascade cascade(const QList<int>& deptIds, const QList<int>& userIds, bool remove, bool accountOnly);
    std::vector<LookupRow> lookupRows(const QString& sql);
    QHash<int, QString> names(const QString& sql);

    Database& m_db;
};
