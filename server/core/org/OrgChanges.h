#pragma once

#include "server/core/org/Organisation.h"

#include <memory>
#include <vector>

// An account row as clients see it: no password, none of the server's bookkeeping.
Employee publicRow(const Employee& in);

// What a reload of the organisation changed, as clients see it.
struct OrgChanges {
    std::vector<Branch> departments;        // added, renamed or moved
    std::vector<Branch> removedDepartments; // gone (only ID matters)
    std::vector<Employee> accounts;         // added or changed, as publicRow gives them
    std::vector<Employee> removedAccounts;  // gone (only ID matters)
    // Accounts whose display name changed: a client that cannot take rows still learns it.
    std::vector<Employee> renamed;
    // The sessions of accounts that are gone.
    std::vector<std::shared_ptr<SessionLink>> orphanedLinks;
    // The tree changed (a department, or an account added, removed or moved): a client that
    // cannot take rows shows a wrong tree until it loads the organisation again. A new password,
    // rights, job or level change no tree.
    bool treeChanged = false;

    bool empty() const {
        return departments.empty() && removedDepartments.empty() && accounts.empty() &&
               removedAccounts.empty() && orphanedLinks.empty();
    }
};

// The difference between two versions of the organisation's rows.
OrgChanges compareOrganisations(const std::vector<Branch>& beforeDepartments,
                                const std::vector<OrgEmployee>& beforeAccounts,
                                const std::vector<Branch>& afterDepartments,
                                const std::vector<OrgEmployee>& afterAccounts);
