#pragma once

#include "server/core/storage/stores/OrgStore.h"

#include <QList>
#include <QString>
#include <optional>
#include <vector>

class Database;
class Organisation;

// The outcome of one administrative change: done, or refused with the reason in the
// administrator's words (nothing was changed then).
struct AdminResult {
    bool ok = false;
    QString error;
    int id = 0; // the key of what was added
    OrgStore::Cascade removed;
    bool databaseFailed = false; // refused because a statement failed, not because of the input
    static AdminResult refused(const QString& why) { return AdminResult{false, why, 0, {}, false}; }
    static AdminResult done(int id, const OrgStore::Cascade& removed = {}) {
        return AdminResult{true, QString(), id, removed, false};
    }
};

// An account as the administrator enters it. The password is plain text here and only ever
// stored hashed; empty in an edit means "keep the current one".
struct AccountInput {
    QString login;
    QString name;
    QString password;
    int deptId = 0;
    int jobId = 0; // 0: none
    int levelId = 0;
    int sendId = 0;
    int boardId = 0; // 0 may not publish notices, 1 may
};

// Departments, accounts and jobs as the administration window and the command line change
// them. Every change is checked, then made in one transaction with bound values; only after
// the commit does the in-memory organisation (when there is one: the running server's) follow,
// by a reload that keeps the connections of logged-in accounts. Accounts that a change removes
// have their sessions closed before their rows leave memory. Runs on the calling thread's
// database connection.
class OrgAdmin {
public:
    OrgAdmin(Database& db, Organisation* org = nullptr) : m_db(db), m_org(org) {}

    // ----- reading -----
    std::vector<OrgStore::DepartmentRow> departments();
    std::vector<OrgStore::AccountRow> accounts(); // every account, by ThePosition
    std::optional<OrgStore::AccountRow> account(int id);
    std::optional<OrgStore::AccountRow> accountByLogin(const QString& login);
    std::vector<OrgStore::LookupRow> jobs();
    std::vector<OrgStore::LookupRow> levels();
    std::vector<OrgStore::LookupRow> sendRights();
    // "总部/研发部" for a department (its ancestors first); empty for an unknown one.
    QString departmentPath(int deptId);
    // The department and every department below it, depth first; a PID cycle still ends.
    QList<int> subtree(int deptId);

    // ----- departments -----
    AdminResult addDepartment(const QString& name, int parentId);
    AdminResult renameDepartment(int id, const QString& name);
    // parentId 0 makes it a top-level department. Refused onto itself or below itself.
    AdminResult moveDepartment(int id, int parentId);
    // What deleting the department removes (it, everything below, their accounts and the
    // accounts' messages, notices, plans and reports), to be confirmed first.
    OrgStore::Cascade departmentCascade(int id);
    AdminResult deleteDepartment(int id);

    // ----- accounts -----
    AdminResult addAccount(const AccountInput& input);
    // Changes name, job, level, sending and board rights, and the password when one is given;
    // the login name and the department stay.
    AdminResult editAccount(int id, const AccountInput& input);
    AdminResult moveAccount(int id, int deptId);
    AdminResult resetPassword(int id, const QString& password);
    OrgStore::Cascade accountCascade(int id);
    AdminResult deleteAccount(int id);

    // ----- jobs -----
    AdminResult addJob(const QString& name);
    AdminResult renameJob(int id, const QString& name);
    AdminResult deleteJob(int id);

    // The confirmation text for a deletion: what it removes, table by table.
    static QString describe(const OrgStore::Cascade& c);

private:
    template <class Fn> AdminResult change(Fn&& fn, const QList<int>& closing = {});
    QString checkAccountFields(OrgStore& store, const AccountInput& in, int exceptId);

    Database& m_db;
    Organisation* m_org;
};
