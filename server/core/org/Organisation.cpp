#include "server/core/org/Organisation.h"

#include "server/core/storage/Database.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cstring>
#include <unordered_map>

namespace {
const QString kOffline = QStringLiteral("断开");

// Compares the stored bytes with the offline text's, instead of decoding every row's State.
bool isOfflineState(const ShortString<20>& state) {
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
    if (it != m_index.end() && it->second < m_employees.size() && m_employees[it->second].rec.ID == id)
        return &m_employees[it->second];
    // An update that changed a row's ID leaves the index behind: fall back to the walk.
    for (const auto& e : m_employees)
        if (e.rec.ID == id) return &e;
    return nullptr;
}

OrgEmployee* Organisation::rowOf(int id) {
    return const_cast<OrgEmployee*>(static_cast<const Organisation*>(this)->rowOf(id));
}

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
    std::lock_guard<std::mutex> lock(m_mutex);
    std::unordered_map<int, const OrgEmployee*> old;
    for (const auto& e : m_employees)
        old.emplace(e.rec.ID, &e);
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
    m_branches = std::move(branches);
    m_employees = std::move(employees);
    rebuildIndex();
}

void Organisation::clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_branches.clear();
    m_employees.clear();
    m_index.clear();
}

bool Organisation::reload(Database& db, QString* error) {
    try {
        std::vector<Branch> branches;
        QSqlQuery q = db.exec(QStringLiteral("SELECT DeptID,PID,DeptName,OrderNumber FROM TDept WHERE "
                                             "isDel=0 ORDER BY OrderNumber ASC, DeptID ASC"));
        while (q.next()) {
            Branch b{};
            b.ID = q.value(0).toInt();
            b.ParentID = q.value(1).toInt();
            b.Name.assign(q.value(2).toString());
            b.Position = q.value(3).toInt();
            branches.push_back(b);
        }
        auto lookup = [&db](const QString& sql) {
            QHash<int, QString> map;
            QSqlQuery l = db.exec(sql);
            while (l.next())
                map.insert(l.value(0).toInt(), l.value(1).toString());
            return map;
        };
        const auto jobs = lookup(QStringLiteral("SELECT JOBID,JOBName FROM TJob"));
        const auto levels = lookup(QStringLiteral("SELECT LevelID,LevelName FROM TLevel"));
        const auto sends = lookup(QStringLiteral("SELECT SendID,SendName FROM TSend"));

        std::vector<OrgEmployee> employees;
        QSqlQuery u = db.exec(
            QStringLiteral("SELECT UserID,DeptID,UserName,UserCode,JobID,LevelID,SendID,BoardID,ThePosition "
                           "FROM TUser WHERE IsDel=0 ORDER BY ThePosition ASC, UserID ASC"));
        int seq = 0;
        while (u.next()) {
            OrgEmployee e;
            Employee& r = e.rec;
            r.ID = u.value(0).toInt();
            r.BranchID = u.value(1).toInt();
            r.Name.assign(u.value(2).toString());
            r.LoginName.assign(u.value(3).toString());
            // The stored password never leaves the database: this row is streamed to clients.
            r.LevelID = u.value(5).toInt();
            r.SendID = u.value(6).toInt();
            r.BoardID = u.value(7).toInt();
            r.Position = u.value(8).toInt();
            r.seq = seq++;
            r.Sex.assign(QStringLiteral("M"));
            r.State.assign(kOffline);
            const int jobId = u.value(4).toInt();
            auto job = jobs.constFind(jobId);
            auto level = levels.constFind(r.LevelID);
            auto send = sends.constFind(r.SendID);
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
