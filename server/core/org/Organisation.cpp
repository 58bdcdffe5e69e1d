/*
 * Keeps the server's in-memory copy of departments and accounts behind one mutex and answers
 * lookups from it. reload reads the database into fresh lists and hands them to replace. replace
 * carries each known account's session fields over, swaps the lists in, rebuilds the ID index and
 * tells the change listener after releasing the lock. Readers copy rows out under the lock, while
 * updateEmployee and forEachEmployee run a callback on rows in place. rowOf trusts the ID index
 * only when the indexed row still has that ID, and scans the list otherwise.
 */
#include "server/core/org/Organisation.h"

#include "server/core/org/OrgChanges.h"

#include "server/core/storage/Database.h"
#include "server/core/storage/stores/OrgStore.h"

#include <QSet>
#include <cstring>
#include <unordered_map>

namespace {
const QString kOffline = QStringLiteral("断开");

// Compares the stored bytes with the offline text's, instead of decoding every row's State.
bool isOfflineState(const ShortString<20>& state) {
    // Encoded once on first use and cut to 20 bytes, the size of State, so the raw bytes can be
    // compared directly.
    static const QByteArray offline = gbk::encodeCut(kOffline, 20);
    return state.size() == offline.size() &&
           std::memcmp(state.Data, offline.constData(), size_t(offline.size())) == 0;
}
} // namespace

void Organisation::rebuildIndex() {
    m_index.clear();
    m_index.reserve(m_employees.size());
    for (size_t i = 0; i < m_employees.size(); ++i)
        m_index.emplace(m_employees[i].rec.ID, i); // keeps the first row of a repeated ID
}

const OrgEmployee* Organisation::rowOf(int id) const {
    auto it = m_index.find(id);
    // The position is checked for range and ID because a callback given to updateEmployee may
    // change a row's ID.
    if (it != m_index.end() && it->second < m_employees.size() && m_employees[it->second].rec.ID == id)
        return &m_employees[it->second];
    // An update that changed a row's ID leaves the index behind: fall back to the walk.
    for (const auto& e : m_employees)
        if (e.rec.ID == id) return &e;
    return nullptr;
}

OrgEmployee* Organisation::rowOf(int id) {
    // The const overload does the work; the cast only gives back a pointer into this object's own
    // rows.
    return const_cast<OrgEmployee*>(static_cast<const Organisation*>(this)->rowOf(id));
}

// Example: job "J", level "L", send "S" gives "J/LS"; with no job it gives "/LS". There is no
// separator between the level and send names.
QString composeToolTips(const QString* jobName, const QString* levelName, const QString* sendName) {
    QString tips = jobName ? *jobName + QLatin1Char('/') : QStringLiteral("/");
    if (levelName) tips += *levelName;
    if (sendName) tips += *sendName;
    return tips;
}

std::vector<Branch> Organisation::branches() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_branches;
}

std::vector<OrgEmployee> Organisation::employees() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_employees;
}

int Organisation::branchCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_branches.size());
}

int Organisation::employeeCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_employees.size());
}

int Organisation::onlineCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    int n = 0;
    for (const auto& e : m_employees)
        if (!isOfflineState(e.rec.State)) ++n;
    return n;
}

std::optional<Branch> Organisation::findBranch(int id) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& b : m_branches)
        if (b.ID == id) return b;
    return std::nullopt;
}

std::optional<OrgEmployee> Organisation::findById(int id) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (const OrgEmployee* e = rowOf(id)) return *e;
    return std::nullopt;
}

std::optional<OrgEmployee> Organisation::findByLoginName(const QString& loginName) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& e : m_employees)
        if (e.rec.LoginName.toString() == loginName) return e;
    return std::nullopt;
}

bool Organisation::updateEmployee(int id, const std::function<void(OrgEmployee&)>& fn) {
    std::lock_guard<std::mutex> lock(m_mutex);
    OrgEmployee* e = rowOf(id);
    if (!e) return false;
    fn(*e);
    return true;
}

void Organisation::forEachEmployee(const std::function<void(OrgEmployee&)>& fn) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& e : m_employees)
        fn(e);
}

std::vector<OrgRecipient> Organisation::recipients() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<OrgRecipient> out;
    out.reserve(m_employees.size());
    for (const auto& e : m_employees)
        if (e.link && !isOfflineState(e.rec.State)) out.push_back(OrgRecipient{e.rec.ID, e.link});
    return out;
}

QList<int> Organisation::subtree(int deptId) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    QList<int> out;
    QSet<int> seen;
    // Depth first, children in list order; an ID already taken is skipped so cycles end.
    std::function<void(int)> walk = [&](int id) {
        if (seen.contains(id)) return;
        seen.insert(id);
        out.append(id);
        for (const auto& b : m_branches)
            if (b.ParentID == id && b.ID != id) walk(b.ID);
    };
    walk(deptId);
    return out;
}

void Organisation::replace(std::vector<Branch> branches, std::vector<OrgEmployee> employees) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The map points into the current m_employees. Those pointers stay valid only until the new
    // list is moved in below, so the carry-over must come first.
    std::unordered_map<int, const OrgEmployee*> old;
    for (const auto& e : m_employees)
        old.emplace(e.rec.ID, &e);
    // An account with no old row keeps the fields the caller gave it; reload sets its State to
    // offline.
    for (auto& e : employees) {
        auto it = old.find(e.rec.ID);
        if (it == old.end()) continue;
        const OrgEmployee& o = *it->second;
        e.rec.LocalIP = o.rec.LocalIP;
        e.rec.LocalPort = o.rec.LocalPort;
        e.rec.State = o.rec.State;
        e.rec.IP = o.rec.IP;
        e.rec.Port = o.rec.Port;
        e.rec.MACNO = o.rec.MACNO;
        e.rec.LastActive = o.rec.LastActive;
        e.link = o.link;
    }
    std::optional<OrgChanges> changes;
    // Compared only when a listener is set, and before the move, while the old lists are still in
    // place.
    if (m_changed) changes = compareOrganisations(m_branches, m_employees, branches, employees);
    m_branches = std::move(branches);
    m_employees = std::move(employees);
    rebuildIndex();
    // Released before the listener runs, so the listener can call back into the registry without
    // locking the same mutex twice.
    lock.unlock();
    if (changes && !changes->empty()) m_changed(*changes);
}

// Does not call the change listener.
void Organisation::clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_branches.clear();
    m_employees.clear();
    m_index.clear();
}

bool Organisation::reload(Database& db, QString* error) {
    try {
        OrgStore store(db);
        // Everything is read before replace, so a DbError thrown partway leaves the current lists
        // untouched.
        std::vector<Branch> branches = store.branches();
        const auto jobs = store.jobNames();
        const auto levels = store.levelNames();
        const auto sends = store.sendNames();

        std::vector<OrgEmployee> employees;
        int seq = 0;
        for (const OrgStore::AccountRow& a : store.accounts()) {
            OrgEmployee e;
            Employee& r = e.rec;
            r.ID = a.id;
            r.BranchID = a.deptId;
            r.Name.assign(a.name);
            r.LoginName.assign(a.login);
            // The stored password never leaves the database: this row is streamed to clients.
            r.LevelID = a.levelId;
            r.SendID = a.sendId;
            r.BoardID = a.boardId;
            r.Position = a.position;
            // Numbers rows 0 upward in the order accounts() returns them.
            r.seq = seq++;
            r.Sex.assign(QStringLiteral("M"));
            // Every row starts offline; replace then restores the State of accounts already in the
            // list.
            r.State.assign(kOffline);
            auto job = jobs.constFind(a.jobId);
            auto level = levels.constFind(r.LevelID);
            auto send = sends.constFind(r.SendID);
            // An ID without a name passes null, and that part is left out of the tooltip.
            r.ToolTips.assign(composeToolTips(job != jobs.constEnd() ? &*job : nullptr,
                                              level != levels.constEnd() ? &*level : nullptr,
                                              send != sends.constEnd() ? &*send : nullptr));
            employees.push_back(std::move(e));
        }
        replace(std::move(branches), std::move(employees));
        return true;
    } catch (const DbError& e) {
        if (error) *error = e.text();
        return false;
    }
}
