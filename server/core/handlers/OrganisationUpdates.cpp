/*
 * Encodes an organisation change once and delivers it to each recipient link. Links of removed
 * accounts are closed first, even when no organisation is loaded. Then each recipient either
 * receives every changed row, is closed after a random delay with the reload text, or receives
 * only the rename records, depending on its extensions, the change's size and whether the tree
 * changed. The counts of updated and reloading clients are logged.
 */
#include "server/core/handlers/OrganisationUpdates.h"

#include "common/Commands.h"
#include "server/core/ServerContext.h"
#include "server/core/log/Logger.h"
#include "server/core/org/OrgChanges.h"
#include "server/core/org/Organisation.h"

#include <QRandomGenerator>

namespace {

const QString kServerStopped = QStringLiteral("服务器已停止！");

// A login result with IsLogin 0 and the server-stopped text; built once and reused for every
// close.
QByteArray reloadMessage() {
    TCBLoginResult r{};
    r.IsLogin = 0;
    r.Result.assign(kServerStopped);
    return encodeMessageAs<Direction::ServerToClient, skLoginResult>(r);
}

// Every message of the change, in the order a client can apply them: departments before the
// accounts in them, removed accounts before the departments they were in.
std::vector<QByteArray> rowMessages(const OrgChanges& c) {
    std::vector<QByteArray> out;
    for (const Branch& b : c.departments) {
        TCBBranchChanged r{};
        r.BranchData = b;
        out.push_back(encodeMessageAs<Direction::ServerToClient, skBranchChanged>(r));
    }
    for (const Employee& e : c.accounts) {
        TCBEmployeeChanged r{};
        r.EmployeeData = e;
        out.push_back(encodeMessageAs<Direction::ServerToClient, skEmployeeChanged>(r));
    }
    // A removed account carries only its ID and department, enough for the client to drop it.
    for (const Employee& e : c.removedAccounts) {
        TCBEmployeeChanged r{};
        r.Removed = 1;
        r.EmployeeData.ID = e.ID;
        r.EmployeeData.BranchID = e.BranchID;
        out.push_back(encodeMessageAs<Direction::ServerToClient, skEmployeeChanged>(r));
    }
    for (const Branch& b : c.removedDepartments) {
        TCBBranchChanged r{};
        r.Removed = 1;
        r.BranchData.ID = b.ID;
        r.BranchData.ParentID = b.ParentID;
        out.push_back(encodeMessageAs<Direction::ServerToClient, skBranchChanged>(r));
    }
    return out;
}

std::vector<QByteArray> renameMessages(const OrgChanges& c) {
    std::vector<QByteArray> out;
    for (const Employee& e : c.renamed) {
        TCBNameAndPasswordChanged r{};
        r.ID = e.ID;
        r.Name = e.Name;
        out.push_back(encodeMessageAs<Direction::ServerToClient, skNameAndPasswordChanged>(r));
    }
    return out;
}

} // namespace

void publishOrganisationChanges(ServerContext& server, const OrgChanges& changes) {
    // The sessions of accounts that are gone end here, whatever their client speaks.
    const QByteArray reload = reloadMessage();
    // Delay 0: these sessions close at once.
    for (const auto& link : changes.orphanedLinks)
        if (link) link->closeAfter(reload, 0);
    if (!server.org) return;

    const std::vector<QByteArray> rows = rowMessages(changes);
    // Counts rows of all four lists together; e.g. 1200 changed rows exceed kMostRowsSent (1000),
    // so no client gets rows and every linked client reloads.
    const bool rowByRow = int(rows.size()) <= kMostRowsSent;
    const std::vector<QByteArray> renames = renameMessages(changes);
    int updated = 0, reloading = 0;
    for (const OrgRecipient& r : server.org->recipients()) {
        if (!r.link) continue;
        if (rowByRow && hasExtension(r.link->extensions(), Extension::OrganisationChanges)) {
            for (const QByteArray& m : rows)
                r.link->send(uint8_t(m.at(0)), m.mid(1));
            ++updated;
        } else if (changes.treeChanged || !rowByRow) {
            // A delay in [0, kReloadSpreadMs), so with 5000 the closes fall anywhere within five
            // seconds.
            const int afterMs = int(QRandomGenerator::global()->bounded(kReloadSpreadMs));
            r.link->closeAfter(reload, afterMs);
            ++reloading;
        } else {
            for (const QByteArray& m : renames)
                r.link->send(uint8_t(m.at(0)), m.mid(1));
        }
    }
    // Nothing is logged when no client was updated or reloaded.
    if (server.log && (updated > 0 || reloading > 0))
        server.log->write(QStringLiteral("组织已修改：%1 个客户端收到修改，%2 个客户端将重新载入")
                              .arg(updated)
                              .arg(reloading));
}
