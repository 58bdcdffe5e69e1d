/*
 * Compares two snapshots of the organisation, matching departments and accounts by ID, and
 * collects what clients need to update their copy. Each old snapshot is indexed in a hash map.
 * Rows of the new snapshot are compared against it and erased from it as they match, so whatever
 * remains afterwards was removed. Account rows pass through publicRow, so passwords and session
 * bookkeeping never reach the result.
 */
#include "server/core/org/OrgChanges.h"

#include "common/RecordSanitise.h"

#include <cstring>
#include <unordered_map>

namespace {

bool sameDepartment(const Branch& a, const Branch& b) {
    // Names are compared by their bytes(), so any byte difference counts as a rename.
    return a.ParentID == b.ParentID && a.Position == b.Position && a.Name.bytes() == b.Name.bytes();
}

// Where an account shows in the tree.
bool samePlace(const Employee& a, const Employee& b) {
    return a.BranchID == b.BranchID && a.Position == b.Position;
}

// Password and the bookkeeping fields are not compared, so a new password alone produces no
// account row.
bool sameDetails(const Employee& a, const Employee& b) {
    return a.LevelID == b.LevelID && a.SendID == b.SendID && a.BoardID == b.BoardID &&
           a.ToolTips.bytes() == b.ToolTips.bytes() && a.LoginName.bytes() == b.LoginName.bytes();
}

} // namespace

Employee publicRow(const Employee& in) {
    Employee e = in;
    e.Password.clear();
    e.getMsgCount = 0;
    e.IsMe = 0;
    e.IsLock = 0;
    e.LockLong = 0;
    e.LastActive = 0;
    e.MACNO.clear();
    e.Node = 0;
    e.AThread = 0;
    return sanitised(e);
}

OrgChanges compareOrganisations(const std::vector<Branch>& beforeDepartments,
                                const std::vector<OrgEmployee>& beforeAccounts,
                                const std::vector<Branch>& afterDepartments,
                                const std::vector<OrgEmployee>& afterAccounts) {
    OrgChanges c;
    std::unordered_map<int, const Branch*> oldDepartments;
    for (const Branch& b : beforeDepartments)
        oldDepartments.emplace(b.ID, &b);
    for (const Branch& b : afterDepartments) {
        auto it = oldDepartments.find(b.ID);
        if (it == oldDepartments.end() || !sameDepartment(*it->second, b)) {
            Branch row = b;
            row.Node = 0;
            c.departments.push_back(row);
        }
        if (it != oldDepartments.end()) oldDepartments.erase(it);
    }
    for (const Branch& b : beforeDepartments)
        if (oldDepartments.count(b.ID)) c.removedDepartments.push_back(b);

    std::unordered_map<int, const OrgEmployee*> oldAccounts;
    for (const OrgEmployee& e : beforeAccounts)
        oldAccounts.emplace(e.rec.ID, &e);
    bool accountsMoved = false;
    for (const OrgEmployee& e : afterAccounts) {
        auto it = oldAccounts.find(e.rec.ID);
        if (it == oldAccounts.end()) {
            c.accounts.push_back(publicRow(e.rec));
            accountsMoved = true;
            continue;
        }
        const Employee& before = it->second->rec;
        // A rename is reported twice, as a full row in accounts and again in renamed. A change
        // only in level, rights, tooltip or login yields a row but does not mark the tree changed.
        const bool moved = !samePlace(before, e.rec);
        const bool renamed = before.Name.bytes() != e.rec.Name.bytes();
        if (moved || renamed || !sameDetails(before, e.rec)) c.accounts.push_back(publicRow(e.rec));
        if (renamed) c.renamed.push_back(publicRow(e.rec));
        accountsMoved = accountsMoved || moved;
        oldAccounts.erase(it);
    }
    for (const OrgEmployee& e : beforeAccounts) {
        if (!oldAccounts.count(e.rec.ID)) continue;
        c.removedAccounts.push_back(publicRow(e.rec));
        // Only removed accounts that still hold a link add to orphanedLinks.
        if (e.link) c.orphanedLinks.push_back(e.link);
    }
    // Any department row counts here, so a department rename alone sets treeChanged.
    c.treeChanged = accountsMoved || !c.departments.empty() || !c.removedDepartments.empty() ||
                    !c.removedAccounts.empty();
    return c;
}
