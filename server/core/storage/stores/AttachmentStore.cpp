/*
 * Inserts TFileLink rows that tie an attachment name to the item that names it, and reads them
 * back by file name. Every insert trims the name and skips a blank one. The message and plan
 * variants fill the saver from TUser or TPlan inside the insert statement itself. linksOf splits
 * long name lists into statements of bounded size.
 */
#include "server/core/storage/stores/AttachmentStore.h"

#include "server/core/storage/Database.h"
#include "server/core/storage/StoreSql.h"

#include <QSqlQuery>
#include <QVariantMap>

using namespace worksql;

namespace {

// Stored names are short and the lists the file service asks about are cut into pieces of
// this many, so no statement grows without bound.
constexpr int kNamesPerStatement = 200;

} // namespace

void AttachmentStore::link(const QString& fileName, ItemType type, int itemId, int readerId, int saverId) {
    const QString name = fileName.trimmed();
    if (name.isEmpty()) return;
    run(m_db,
        QStringLiteral("INSERT INTO TFileLink (FileName,ItemType,ItemID,ReaderID,SaverID) VALUES "
                       "(:file,:type,:item,:reader,:saver)"),
        {{QStringLiteral(":file"), name},
         {QStringLiteral(":type"), int(type)},
         {QStringLiteral(":item"), itemId},
         {QStringLiteral(":reader"), readerId},
         {QStringLiteral(":saver"), saverId}});
}

// MIN over no matching rows still yields one row, so a link is inserted even when no account has
// the display name, with SaverID 0. When several accounts share that name, the lowest UserID is
// taken.
void AttachmentStore::linkMessage(const QString& fileName, int toObj, const QString& fromName) {
    const QString name = fileName.trimmed();
    if (name.isEmpty()) return;
    run(m_db,
        QStringLiteral(
            "INSERT INTO TFileLink (FileName,ItemType,ItemID,ReaderID,SaverID) SELECT "
            ":file,1,0,CAST(:reader AS INTEGER),COALESCE(MIN(UserID),0) FROM TUser WHERE UserName=:from"),
        {{QStringLiteral(":file"), name},
         {QStringLiteral(":reader"), toObj},
         {QStringLiteral(":from"), fromName}});
}

void AttachmentStore::linkPlanResult(const QString& fileName, int planId) {
    const QString name = fileName.trimmed();
    if (name.isEmpty()) return;
    // The row comes from the plan itself, so an unknown planId inserts nothing, and the plan's
    // ToID becomes the saver.
    run(m_db,
        QStringLiteral("INSERT INTO TFileLink (FileName,ItemType,ItemID,ReaderID,SaverID) SELECT "
                       ":file,2,ID,0,ToID FROM TPlan WHERE ID=:id"),
        {{QStringLiteral(":file"), name}, {QStringLiteral(":id"), planId}});
}

std::vector<AttachmentStore::Link> AttachmentStore::linksOf(const QStringList& fileNames) {
    std::vector<Link> out;
    // An empty list runs no statement and returns nothing. For 450 names the loop runs three
    // statements of 200, 200 and 50 names, each numbering its marks again from :f0.
    for (qsizetype first = 0; first < fileNames.size(); first += kNamesPerStatement) {
        QVariantMap binds;
        QStringList marks;
        const qsizetype last = std::min(fileNames.size(), first + kNamesPerStatement);
        for (qsizetype i = first; i < last; ++i) {
            const QString mark = QStringLiteral(":f%1").arg(i - first);
            marks << mark;
            binds.insert(mark, fileNames[i]);
        }
        QSqlQuery q = run(m_db,
                          QStringLiteral("SELECT FileName,ItemType,ItemID,ReaderID,SaverID FROM TFileLink "
                                         "WHERE FileName IN (") +
                              marks.join(QLatin1Char(',')) + QLatin1Char(')'),
                          binds);
        // A file named by several items gives one Link per row, so the same name can appear more
        // than once in the result.
        while (q.next())
            out.push_back({text(q.value(0)), integer(q.value(1)), integer(q.value(2)), integer(q.value(3)),
                           integer(q.value(4))});
    }
    return out;
}
