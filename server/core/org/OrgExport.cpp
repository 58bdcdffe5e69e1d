/*
 * Builds the organisation CSV from fresh OrgAdmin reads and saves it through QSaveFile. A
 * recursive walk emits each department with its accounts, then its children, carrying the
 * slash-joined path down. A set of visited ids limits each department to one visit, even when
 * parent links form loops.
 */
#include "server/core/org/OrgExport.h"

#include "server/core/org/OrgAdmin.h"
#include "server/core/storage/Database.h"

#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QStringList>
#include <functional>

namespace {

// A field quoted when it holds a separator, a quote or a line break. The file is read back by
// the import, so the value itself stays exactly as stored.
QString csvField(const QString& v) {
    // Example: a"b,c becomes "a""b,c", with the inner quote doubled and the whole value wrapped in
    // quotes.
    if (v.contains(QLatin1Char(',')) || v.contains(QLatin1Char('"')) || v.contains(QLatin1Char('\n')) ||
        v.contains(QLatin1Char('\r'))) {
        QString q = v;
        q.replace(QLatin1String("\""), QLatin1String("\"\""));
        return QLatin1Char('"') + q + QLatin1Char('"');
    }
    return v;
}

} // namespace

QString exportOrganisationCsvText(Database& db) {
    OrgAdmin admin(db);
    const auto depts = admin.departments();
    const auto accounts = admin.accounts();
    QHash<int, QString> jobs;
    for (const auto& j : admin.jobs())
        jobs.insert(j.id, j.name);

    QString out = QStringLiteral("department,login,name,password,job,level,send,board\n");
    QSet<int> seen;
    std::function<void(int, const QString&)> walk = [&](int id, const QString& parentPath) {
        for (const auto& d : depts) {
            // The loop only locates the row for id. seen turns a repeat visit into a no-op, and
            // the return below ends the scan once that row is handled.
            if (d.id != id || seen.contains(id)) continue;
            seen.insert(id);
            const QString path = parentPath.isEmpty() ? d.name : parentPath + QLatin1Char('/') + d.name;
            bool any = false;
            for (const auto& a : accounts) {
                if (a.deptId != id) continue;
                any = true;
                // A job id with no job row, including 0, gives an empty job name, because
                // QHash::value returns a default QString.
                out += QStringList{csvField(path),
                                   csvField(a.login),
                                   csvField(a.name),
                                   QString(),
                                   csvField(jobs.value(a.jobId)),
                                   QString::number(a.levelId),
                                   QString::number(a.sendId),
                                   QString::number(a.boardId)}
                           .join(QLatin1Char(',')) +
                       QLatin1Char('\n');
            }
            // Seven commas give the header's eight columns, with everything after the path empty.
            if (!any) out += csvField(path) + QStringLiteral(",,,,,,,\n");
            for (const auto& c : depts)
                if (c.parentId == id && c.id != id) walk(c.id, path);
            return;
        }
    };
    // A department whose parent id has no row starts at the root, so its path leaves out the
    // missing parent. In a loop such as 4 under 5 and 5 under 4, neither is top level, so the
    // final pass starts at whichever comes first in the list and the other gets a path below it.
    QSet<int> ids;
    for (const auto& d : depts)
        ids.insert(d.id);
    // Top-level departments, and those whose parent is gone, start a path of their own.
    for (const auto& d : depts)
        if (d.parentId == 0 || !ids.contains(d.parentId)) walk(d.id, QString());
    // Departments only reachable through a loop of parents.
    for (const auto& d : depts)
        if (!seen.contains(d.id)) walk(d.id, QString());
    return out;
}

bool exportOrganisationCsv(Database& db, const QString& path, QString* error) {
    QString text;
    try {
        text = exportOrganisationCsvText(db);
    } catch (const DbError& e) {
        if (error) *error = QStringLiteral("数据库错误：%1").arg(e.text());
        return false;
    }
    QSaveFile f(path);
    // QSaveFile replaces path only on commit, so a failed write leaves any earlier file untouched.
    // error is filled only when it is non-null.
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0 || !f.commit()) {
        if (error) *error = QStringLiteral("无法写入 %1：%2").arg(path, f.errorString());
        return false;
    }
    return true;
}
