/*
 * Decides which stored attachment names one account may read. readableBy grants the account's own
 * uploads at once, loads the links of every other name in one query and asks a Decider about each;
 * a database error leaves those others refused. The Decider walks back along links: the account
 * may read a file when it uploaded it, or when it sees an item linked to the file whose saver may
 * in turn read it. A chain goes at most kLongestChain accounts deep and never passes the same
 * account twice. Items and viewers are loaded on first use and cached, missing ones included, for
 * the life of the Decider.
 */
#include "server/core/handlers/AttachmentAccess.h"

#include "common/DateTime.h"
#include "server/core/ServerContext.h"
#include "server/core/handlers/QueryHandlers.h"
#include "server/core/org/Organisation.h"
#include "server/core/rules/WorkRules.h"
#include "server/core/storage/Database.h"
#include "server/core/storage/stores/AttachmentStore.h"
#include "server/core/storage/stores/DiaryStore.h"
#include "server/core/storage/stores/NoticeStore.h"
#include "server/core/storage/stores/PlanStore.h"
#include "server/core/storage/stores/ReportStore.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace {

using Link = AttachmentStore::Link;

// How many hands a file may pass through (saved into an item by someone who could read it
// through an item saved by someone else, ...) before the chain is given up on.
constexpr int kLongestChain = 8;

// One item as far as its visibility goes, with the file it names now.
struct Item {
    // Only the fields itemOf fills for this type are set; the rest stay 0.
    int type = 0;
    QString fileName;
    int fromId = 0; // plan: publisher; notice: publisher
    int toId = 0;   // plan: assignee; report: reviewer
    int authorId = 0;
    int authorDeptId = 0;
    int kind = 0;          // diary: its visibility kind
    double hintDate = 0.0; // notice: shown from this day on
};

class Decider {
public:
    Decider(ServerContext& server, const QHash<QString, int>& uploaders, std::vector<Link> links)
        : m_server(server), m_uploaders(uploaders) {
        for (Link& link : links)
            m_links[link.fileName].push_back(std::move(link));
    }

    bool mayRead(int account, const QString& name) {
        std::vector<int> path;
        return mayRead(account, name, path);
    }

private:
    // path holds the accounts on the chain being tried. Example: A asks for f, and B saved f into
    // a plan A sees; C uploaded f, and B sees C's report that names it. The call for B runs with
    // path [A] and finds C as uploader, so A may read f. A chain back to A is refused on that
    // branch only, and so is an account nine deep unless it uploaded the file.
    bool mayRead(int account, const QString& name, std::vector<int>& path) {
        if (account <= 0) return false;
        // value() gives 0 for a name not in the map, which never matches since account is positive
        // here.
        if (m_uploaders.value(name) == account) return true;
        if (int(path.size()) >= kLongestChain || std::find(path.begin(), path.end(), account) != path.end())
            return false;
        auto it = m_links.find(name);
        if (it == m_links.end()) return false;
        path.push_back(account);
        bool readable = false;
        for (const Link& link : it->second) {
            // A link the asker saved is skipped, so putting a file in one's own item grants
            // oneself nothing.
            if (link.saverId == account || !sees(account, link)) continue;
            if (link.saverId == AttachmentStore::kBackfilled || mayRead(link.saverId, name, path)) {
                readable = true;
                break;
            }
        }
        // Popping lets other branches pass through this account again; results are not cached, so
        // an account may be evaluated more than once.
        path.pop_back();
        return readable;
    }

    bool sees(int account, const Link& link) {
        // A message link counts only for its reader, without loading the message.
        if (link.itemType == AttachmentStore::Message) return link.readerId == account;
        const std::optional<Item>& item = itemOf(link.itemType, link.itemId);
        // A deleted item, or one that names another file by now, lets nobody in.
        if (!item || item->fileName != link.fileName) return false;
        if (item->type == AttachmentStore::Notice) {
            if (account == item->fromId) return true;
            // Everyone from the notice's day on, as the login list shows it.
            const QDate today = QDate::currentDate();
            // Example: a notice dated tomorrow is shown to nobody but its publisher until then;
            // the viewer check limits it to accounts the organisation knows.
            return fromDayCount(item->hintDate).date() <= today && account > 0 && viewer(account).has_value();
        }
        const std::optional<workrules::Viewer> v = viewer(account);
        if (!v) return false;
        switch (item->type) {
        case AttachmentStore::Plan:
            return workrules::mayReadPlan(*v, {item->fromId, item->toId, departmentOf(item->toId)});
        case AttachmentStore::Report:
            return workrules::mayReadReport(*v, {item->authorId, item->authorDeptId, item->toId});
        case AttachmentStore::Diary:
            return workrules::mayReadDiary(*v, item->authorId, item->authorDeptId, item->kind);
        default:
            return false;
        }
    }

    // An unknown account, or no organisation at all, is cached as empty, so such an account is
    // looked up once and then refused.
    std::optional<workrules::Viewer> viewer(int account) {
        auto it = m_viewers.find(account);
        if (it != m_viewers.end()) return it->second;
        std::optional<workrules::Viewer> v;
        if (m_server.org) {
            if (const auto row = m_server.org->findById(account)) v = workctx::viewerOf(m_server, row->rec);
        }
        m_viewers.emplace(account, v);
        return v;
    }

    int departmentOf(int accountId) { return workctx::departmentOf(m_server, accountId); }

    // The author's department now; the one stored with the item when the account is gone.
    int authorDepartment(int authorId, int storedDeptId) {
        const int dept = departmentOf(authorId);
        return dept < 0 ? storedDeptId : dept;
    }

    // Returns a reference into m_items; std::map keeps it valid across later inserts.
    const std::optional<Item>& itemOf(int type, int id) {
        const auto key = std::make_pair(type, id);
        auto it = m_items.find(key);
        if (it != m_items.end()) return it->second;
        std::optional<Item> item;
        Database& db = *m_server.db;
        switch (type) {
        case AttachmentStore::Plan:
            if (const auto p = PlanStore(db).load(id))
                item = Item{type, p->FileName.toString().trimmed(), p->FromID, p->ToID};
            break;
        case AttachmentStore::Report:
            if (const auto r = ReportStore(db).load(id)) {
                item = Item{type, r->FileName.toString().trimmed()};
                item->toId = r->ToId;
                item->authorId = r->UserID;
                item->authorDeptId = authorDepartment(r->UserID, r->DeptID);
            }
            break;
        case AttachmentStore::Diary:
            if (const auto w = DiaryStore(db).load(id)) {
                item = Item{type, w->FileName.toString().trimmed()};
                item->authorId = w->UserID;
                item->authorDeptId = authorDepartment(w->UserID, w->DeptID);
                item->kind = w->TypeID;
            }
            break;
        case AttachmentStore::Notice:
            if (const auto n = NoticeStore(db).find(id)) {
                item = Item{type, n->FileName.toString().trimmed(), n->FromID};
                item->hintDate = n->HintDate;
            }
            break;
        default:
            break;
        }
        // A missing row is cached as empty too, so it is read once per Decider.
        return m_items.emplace(key, std::move(item)).first->second;
    }

    ServerContext& m_server;
    const QHash<QString, int>& m_uploaders;
    std::map<QString, std::vector<Link>> m_links;
    std::map<std::pair<int, int>, std::optional<Item>> m_items;
    std::map<int, std::optional<workrules::Viewer>> m_viewers;
};

} // namespace

namespace attachments {

QSet<QString> readableBy(ServerContext& server, int account, const QHash<QString, int>& uploaders) {
    QSet<QString> readable;
    QStringList asked;
    for (auto it = uploaders.cbegin(); it != uploaders.cend(); ++it) {
        // An account of 0 or less never matches here; uploaders recorded as 0 are left to the
        // links.
        if (account > 0 && it.value() == account)
            readable.insert(it.key());
        else
            asked << it.key();
    }
    // With no database only the account's own uploads are returned.
    if (asked.isEmpty() || !server.db) return readable;
    try {
        Decider decider(server, uploaders, AttachmentStore(*server.db).linksOf(asked));
        for (const QString& name : std::as_const(asked))
            if (decider.mayRead(account, name)) readable.insert(name);
    } catch (const DbError& e) {
        // Undecided is refused; the uploader still has his own.
        server.repeatedLines.note(QStringLiteral("附件权限无法判断"),
                                  QStringLiteral("附件权限无法判断，已拒绝读取：%1").arg(e.text()));
    }
    return readable;
}

} // namespace attachments
