#pragma once

#include "common/SessionRecords.h"
#include "server/core/org/SessionLink.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

class Database;
struct OrgChanges;

// One account row of the registry: the wire record plus the connection the account
// is logged in on (the record's AThread stays 0; the link is kept here instead).
struct OrgEmployee {
    Employee rec{};
    std::shared_ptr<SessionLink> link;
};

// A recipient of a fan-out, copied under the lock.
struct OrgRecipient {
    int id = 0;
    std::shared_ptr<SessionLink> link;
};

// The server's Branchs and Employees. One mutex guards both lists and is held only while
// rows are read or updated; every accessor returns copies. A reload builds new lists and
// swaps them in, carrying the session fields of logged-in accounts over.
class Organisation {
public:
    Organisation() = default;

    std::vector<Branch> branches() const;
    std::vector<OrgEmployee> employees() const;
    int branchCount() const;
    int employeeCount() const;
    int onlineCount() const; // accounts whose State is not "断开"

    std::optional<Branch> findBranch(int id) const;
    std::optional<OrgEmployee> findById(int id) const;
    std::optional<OrgEmployee> findByLoginName(const QString& loginName) const; // case-sensitive

    // Runs fn on the row under the lock; returns false when no row has that ID.
    // fn must not block or call back into the registry.
    bool updateEmployee(int id, const std::function<void(OrgEmployee&)>& fn);
    // Runs fn on every row under the lock (same restrictions).
    void forEachEmployee(const std::function<void(OrgEmployee&)>& fn);

    // Online accounts with a live link, in list order.
    std::vector<OrgRecipient> recipients() const;

    // The department followed by every department below it, depth first, children in list
    // order; an ID already taken is not entered again, so a PID cycle still ends.
    QList<int> subtree(int deptId) const;

    // Replaces both lists, carrying LocalIP, LocalPort, State, IP, Port, MACNO, LastActive
    // and the link of every account that exists in both over into the new rows.
    void replace(std::vector<Branch> branches, std::vector<OrgEmployee> employees);
    // Reads departments, accounts and the lookup lists from the database and replaces.
    bool reload(Database& db, QString* error = nullptr);
    void clear();

    // Told what each replace changed (when it changed anything), on the replacing thread, after
    // the lock is released. Set before the organisation is shared with other threads.
    using ChangeListener = std::function<void(const OrgChanges&)>;
    void setChangeListener(ChangeListener listener) { m_changed = std::move(listener); }

private:
    // The row of an ID (the first one, as a walk of the list would find), or null. m_mutex held.
    OrgEmployee* rowOf(int id);
    const OrgEmployee* rowOf(int id) const;
    void rebuildIndex(); // m_mutex held

    mutable std::mutex m_mutex;
    std::vector<Branch> m_branches;
    std::vector<OrgEmployee> m_employees;
    // ID -> position in m_employees: lookups run on every request and heartbeat, and walking
    // thousands of rows under the lock each time cost more than the request itself.
    std::unordered_map<int, size_t> m_index;
    ChangeListener m_changed;
};

// Composes Employee.ToolTips: job name + "/" + level name + sending-right name.
QString composeToolTips(const QString* jobName, const QString* levelName, const QString* sendName);
