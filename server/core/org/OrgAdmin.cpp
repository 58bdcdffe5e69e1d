/*
 * Validates and applies administrative changes to departments, accounts and jobs. Every mutator
 * first checks what its arguments alone allow. It then hands a lambda to change(), which runs it
 * against an OrgStore in one transaction, commits only when the lambda reports success, and turns
 * a DbError into a refusal. After the commit, change() closes the sessions of removed accounts and
 * reloads the in-memory organisation. Reads open a fresh OrgStore each time and keep no cache, so
 * subtree and departmentPath see current rows. Password hashing happens before change(), so the
 * transaction is not held open while it runs.
 */
#include "server/core/org/OrgAdmin.h"

#include "common/ShortString.h"
#include "server/core/org/Organisation.h"
#include "server/core/rules/ValueRules.h"
#include "server/core/storage/Database.h"
#include "server/core/storage/PasswordHasher.h"

#include <QHash>
#include <QSet>
#include <functional>

namespace {

// Gives the byte length in GBK, the measure every limit here uses: a Chinese character counts two
// and an ASCII one, so "研发部" is 6 bytes.
int gbkLength(const QString& s) {
    return int(gbk::encode(s).size());
}

// Why a department name cannot be used; empty when it can. A "/" would break the paths the
// organisation files use, and the name column holds 60 bytes.
QString departmentNameProblem(const QString& name) {
    if (name.isEmpty()) return QStringLiteral("部门名称不能为空");
    // Both limits apply. Thirty-one Chinese characters are well under 50 characters but are 62
    // bytes, so the byte limit refuses them; 50 ASCII letters pass both.
    if (name.size() > 50 || gbkLength(name) > 60) return QStringLiteral("部门名称最多 50 个字、60 字节");
    if (name.contains(QLatin1Char('/'))) return QStringLiteral("部门名称不能含“/”");
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control) return QStringLiteral("部门名称不能含控制字符");
    return QString();
}

QString jobNameProblem(const QString& name) {
    if (name.isEmpty()) return QStringLiteral("职位名称不能为空");
    // Forty bytes allows 20 Chinese characters or 40 ASCII ones.
    if (name.size() > 50 || gbkLength(name) > 40) return QStringLiteral("职位名称最多 40 字节");
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control) return QStringLiteral("职位名称不能含控制字符");
    return QString();
}

} // namespace

// ----- reading -----

std::vector<OrgStore::DepartmentRow> OrgAdmin::departments() {
    return OrgStore(m_db).departmentRows();
}

std::vector<OrgStore::AccountRow> OrgAdmin::accounts() {
    return OrgStore(m_db).accounts();
}

std::optional<OrgStore::AccountRow> OrgAdmin::account(int id) {
    return OrgStore(m_db).account(id);
}

std::optional<OrgStore::AccountRow> OrgAdmin::accountByLogin(const QString& login) {
    return OrgStore(m_db).accountByLogin(login);
}

std::vector<OrgStore::LookupRow> OrgAdmin::jobs() {
    return OrgStore(m_db).jobRows();
}

std::vector<OrgStore::LookupRow> OrgAdmin::levels() {
    return OrgStore(m_db).levelRows();
}

std::vector<OrgStore::LookupRow> OrgAdmin::sendRights() {
    return OrgStore(m_db).sendRows();
}

QString OrgAdmin::departmentPath(int deptId) {
    QHash<int, OrgStore::DepartmentRow> byId;
    for (const auto& d : departments())
        byId.insert(d.id, d);
    QStringList parts;
    QSet<int> seen;
    // Follows parentId links upward and puts each name in front. It stops at an id with no
    // department row, such as parent 0 or an unknown start (which gives an empty path), and at any
    // id already seen, so a parent loop lists each department once. Example: 研发部 (id 5, parent 2)
    // under 总部 (id 2, parent 0) gives "总部/研发部".
    for (int id = deptId; byId.contains(id) && !seen.contains(id); id = byId.value(id).parentId) {
        seen.insert(id);
        parts.prepend(byId.value(id).name);
    }
    return parts.join(QLatin1Char('/'));
}

QList<int> OrgAdmin::subtree(int deptId) {
    // Reads all departments once, then walks children depth first, scanning the whole list at each
    // level. A row that names itself as parent is skipped, and seen ends longer loops. An id with
    // no row still returns a list holding just that id.
    const auto rows = departments();
    QList<int> out;
    QSet<int> seen;
    std::function<void(int)> walk = [&](int id) {
        if (seen.contains(id)) return;
        seen.insert(id);
        out.append(id);
        for (const auto& d : rows)
            if (d.parentId == id && d.id != id) walk(d.id);
    };
    walk(deptId);
    return out;
}

// ----- the one way a change is made -----

template <class Fn> AdminResult OrgAdmin::change(Fn&& fn, const QList<int>& closingIn) {
    AdminResult result;
    // This is a copy that the lambda may overwrite with the accounts it removes; it stays empty
    // for changes that remove no account.
    QList<int> closing = closingIn;
    try {
        OrgStore store(m_db);
        Transaction tx(m_db);
        result = fn(store, closing);
        if (!result.ok) return result; // rolled back: nothing changed
        tx.commit();
    } catch (const DbError& e) {
        AdminResult failed = AdminResult::refused(QStringLiteral("数据库错误：%1").arg(e.text()));
        failed.databaseFailed = true;
        return failed;
    }
    // Reached only after a successful commit, because every failure returns above. With no
    // Organisation attached, only the database changes.
    if (m_org) {
        // The sessions of removed accounts end before their rows leave memory, so no
        // connection is left holding a record that is gone.
        for (int id : closing)
            if (const auto e = m_org->findById(id); e && e->link) e->link->close();
        m_org->reload(m_db);
    }
    return result;
}

// ----- departments -----

AdminResult OrgAdmin::addDepartment(const QString& rawName, int parentId) {
    const QString name = rawName.trimmed();
    if (const QString why = departmentNameProblem(name); !why.isEmpty()) return AdminResult::refused(why);
    // Parent 0 means top level and needs no row. The parent and name checks run in the same
    // transaction as the insert.
    return change([&](OrgStore& store, QList<int>&) {
        if (parentId != 0 && !store.department(parentId))
            return AdminResult::refused(QStringLiteral("上级部门 %1 不存在").arg(parentId));
        if (store.departmentNameTaken(name)) return AdminResult::refused(QStringLiteral("部门已经存在!"));
        return AdminResult::done(store.addDepartment(name, parentId));
    });
}

AdminResult OrgAdmin::renameDepartment(int id, const QString& rawName) {
    const QString name = rawName.trimmed();
    if (const QString why = departmentNameProblem(name); !why.isEmpty()) return AdminResult::refused(why);
    return change([&](OrgStore& store, QList<int>&) {
        if (!store.department(id)) return AdminResult::refused(QStringLiteral("部门 %1 不存在").arg(id));
        if (store.departmentNameTaken(name, id))
            return AdminResult::refused(name + QStringLiteral("已经存在了"));
        store.renameDepartment(id, name);
        return AdminResult::done(id);
    });
}

AdminResult OrgAdmin::moveDepartment(int id, int parentId) {
    if (id == parentId) return AdminResult::refused(QStringLiteral("不能把部门移到它自己之下"));
    return change([&](OrgStore& store, QList<int>&) {
        if (!store.department(id)) return AdminResult::refused(QStringLiteral("部门 %1 不存在").arg(id));
        if (parentId != 0 && !store.department(parentId))
            return AdminResult::refused(QStringLiteral("上级部门 %1 不存在").arg(parentId));
        // Below one of its own sub-departments the tree would become a loop.
        if (subtree(id).contains(parentId))
            return AdminResult::refused(QStringLiteral("不能把部门移到它自己的下级部门之下"));
        // At this point parentId is 0 or an existing department outside the moved subtree. With 1
        // > 2 > 3, moving 1 under 3 was refused because subtree(1) is {1, 2, 3}, while moving 3
        // under 1 gets here.
        store.moveDepartment(id, parentId);
        return AdminResult::done(id);
    });
}

OrgStore::Cascade OrgAdmin::departmentCascade(int id) {
    // The set is computed the same way deleteDepartment computes the set it removes, so the
    // confirmation counts match the same departments.
    return OrgStore(m_db).departmentCascade(subtree(id));
}

AdminResult OrgAdmin::deleteDepartment(int id) {
    return change([&](OrgStore& store, QList<int>& closing) {
        if (!store.department(id)) return AdminResult::refused(QStringLiteral("部门 %1 不存在").arg(id));
        const QList<int> depts = subtree(id);
        // Every account in the subtree goes into closing, so change() ends their sessions after
        // the commit and before the reload drops their rows.
        closing = store.accountsOf(depts);
        return AdminResult::done(id, store.deleteDepartments(depts));
    });
}

// ----- accounts -----

QString OrgAdmin::checkAccountFields(OrgStore& store, const AccountInput& in, int exceptId) {
    // exceptId is 0 from addAccount and the edited account's id from editAccount; it is passed on
    // to nameConfusedWith.
    const QString name = in.name.trimmed();
    if (name.isEmpty()) return QStringLiteral("姓名不能为空");
    if (gbkLength(name) > 40) return QStringLiteral("姓名最多 40 字节");
    if (const QString why = valuerules::displayNameProblem(name); !why.isEmpty())
        return QStringLiteral("姓名不可用：%1").arg(why);
    // Two accounts under one display name, or names that look alike, could not be told apart in
    // any message.
    if (const auto other = store.nameConfusedWith(name, exceptId)) {
        // An identical name gets its own message; otherwise the two names only look alike, and the
        // message shows both.
        if (*other == name) return QStringLiteral("姓名“%1”已被其他用户使用").arg(name);
        return QStringLiteral("姓名“%1”与其他用户的姓名“%2”看起来相同，无法区分").arg(name, *other);
    }
    // Job 0 means none and skips the lookup. Level and send right have no such exemption and must
    // name existing rows.
    if (in.jobId != 0 && !store.jobExists(in.jobId))
        return QStringLiteral("没有编号为 %1 的职位").arg(in.jobId);
    if (!store.levelExists(in.levelId)) return QStringLiteral("没有编号为 %1 的级别").arg(in.levelId);
    if (!store.sendRightExists(in.sendId)) return QStringLiteral("没有编号为 %1 的发送权限").arg(in.sendId);
    if (in.boardId != 0 && in.boardId != 1) return QStringLiteral("公告权限只能是 0（无）或 1（有）");
    return QString();
}

namespace {
// The login record carries at most 20 bytes of password: a longer one could never be typed.
QString passwordProblem(const QString& password) {
    if (gbkLength(password) > 20) return QStringLiteral("密码最多 20 字节");
    return QString();
}
} // namespace

AdminResult OrgAdmin::addAccount(const AccountInput& raw) {
    AccountInput in = raw;
    // Login, name and password are all trimmed, so surrounding spaces never reach the checks or
    // the hash. A password made only of spaces becomes empty and is refused below.
    in.login = raw.login.trimmed();
    in.name = raw.name.trimmed();
    in.password = raw.password.trimmed();
    if (in.login.isEmpty() || gbkLength(in.login) > 20)
        return AdminResult::refused(QStringLiteral("用户名不能为空，最多 20 字节"));
    if (in.password.isEmpty()) return AdminResult::refused(QStringLiteral("新帐号必须设置密码"));
    if (const QString why = passwordProblem(in.password); !why.isEmpty()) return AdminResult::refused(why);
    QString hash;
    try {
        hash = PasswordHasher::hash(in.password); // the slow part, outside the transaction
    } catch (const DbError& e) {
        return AdminResult::refused(e.text());
    }
    return change([&](OrgStore& store, QList<int>&) {
        // Login uniqueness and the department are checked here rather than before hashing, so they
        // run in the same transaction as the insert.
        if (store.loginTaken(in.login))
            return AdminResult::refused(QStringLiteral("用户 ") + in.login + QStringLiteral(" 已存在！"));
        if (!store.department(in.deptId))
            return AdminResult::refused(QStringLiteral("部门 %1 不存在").arg(in.deptId));
        if (const QString why = checkAccountFields(store, in, 0); !why.isEmpty())
            return AdminResult::refused(why);
        OrgStore::NewAccount a;
        a.name = in.name;
        a.login = in.login;
        a.passwordHash = hash;
        a.deptId = in.deptId;
        a.jobId = in.jobId;
        a.levelId = in.levelId;
        a.sendId = in.sendId;
        a.boardId = in.boardId;
        return AdminResult::done(store.addAccount(a));
    });
}

AdminResult OrgAdmin::editAccount(int id, const AccountInput& raw) {
    AccountInput in = raw;
    in.name = raw.name.trimmed();
    in.password = raw.password.trimmed();
    // The input's login and deptId are ignored; only the fields passed to updateAccount below,
    // plus the password, can change.
    if (const QString why = passwordProblem(in.password); !why.isEmpty()) return AdminResult::refused(why);
    QString hash;
    try {
        // An empty password passes the check above and leaves hash empty. That keeps the current
        // password, because setPasswordHash runs only when a hash was made.
        if (!in.password.isEmpty()) hash = PasswordHasher::hash(in.password);
    } catch (const DbError& e) {
        return AdminResult::refused(e.text());
    }
    return change([&](OrgStore& store, QList<int>&) {
        if (!store.account(id)) return AdminResult::refused(QStringLiteral("帐号不存在（可能已被删除）"));
        if (const QString why = checkAccountFields(store, in, id); !why.isEmpty())
            return AdminResult::refused(why);
        store.updateAccount(id, {in.name, in.jobId, in.levelId, in.sendId, in.boardId});
        if (!hash.isEmpty()) store.setPasswordHash(id, hash);
        return AdminResult::done(id);
    });
}

AdminResult OrgAdmin::moveAccount(int id, int deptId) {
    return change([&](OrgStore& store, QList<int>&) {
        // Only the department link changes. closing stays empty because the account and its
        // session remain.
        if (!store.account(id)) return AdminResult::refused(QStringLiteral("帐号不存在（可能已被删除）"));
        if (!store.department(deptId))
            return AdminResult::refused(QStringLiteral("部门 %1 不存在").arg(deptId));
        store.moveAccount(id, deptId);
        return AdminResult::done(id);
    });
}

AdminResult OrgAdmin::resetPassword(int id, const QString& raw) {
    const QString password = raw.trimmed();
    // Unlike editAccount, a reset refuses an empty password, since it must set one.
    if (password.isEmpty()) return AdminResult::refused(QStringLiteral("密码不能为空"));
    if (const QString why = passwordProblem(password); !why.isEmpty()) return AdminResult::refused(why);
    QString hash;
    try {
        hash = PasswordHasher::hash(password);
    } catch (const DbError& e) {
        return AdminResult::refused(e.text());
    }
    return change([&](OrgStore& store, QList<int>&) {
        if (!store.account(id)) return AdminResult::refused(QStringLiteral("帐号不存在（可能已被删除）"));
        store.setPasswordHash(id, hash);
        return AdminResult::done(id);
    });
}

OrgStore::Cascade OrgAdmin::accountCascade(int id) {
    return OrgStore(m_db).accountCascade(id);
}

AdminResult OrgAdmin::deleteAccount(int id) {
    return change([&](OrgStore& store, QList<int>& closing) {
        if (!store.account(id)) return AdminResult::refused(QStringLiteral("帐号不存在（可能已被删除）"));
        // The deleted account's session is closed after the commit and before the reload removes
        // its record.
        closing = {id};
        return AdminResult::done(id, store.deleteAccount(id));
    });
}

// ----- jobs -----

AdminResult OrgAdmin::addJob(const QString& raw) {
    const QString name = raw.trimmed();
    if (const QString why = jobNameProblem(name); !why.isEmpty()) return AdminResult::refused(why);
    return change([&](OrgStore& store, QList<int>&) {
        if (store.jobNameTaken(name))
            return AdminResult::refused(QStringLiteral("职位：") + name + QStringLiteral(" 已存在！"));
        return AdminResult::done(store.addJob(name));
    });
}

AdminResult OrgAdmin::renameJob(int id, const QString& raw) {
    const QString name = raw.trimmed();
    if (const QString why = jobNameProblem(name); !why.isEmpty()) return AdminResult::refused(why);
    return change([&](OrgStore& store, QList<int>&) {
        if (!store.jobExists(id)) return AdminResult::refused(QStringLiteral("职位 %1 不存在").arg(id));
        if (store.jobNameTaken(name, id))
            return AdminResult::refused(QStringLiteral("职位：") + name + QStringLiteral(" 已存在！"));
        store.renameJob(id, name);
        return AdminResult::done(id);
    });
}

AdminResult OrgAdmin::deleteJob(int id) {
    return change([&](OrgStore& store, QList<int>&) {
        if (!store.jobExists(id)) return AdminResult::refused(QStringLiteral("职位 %1 不存在").arg(id));
        // Refused when jobInUse reports a use, and nothing is deleted then.
        if (store.jobInUse(id)) return AdminResult::refused(QStringLiteral("删除失败,可能这个已经在使用了"));
        store.deleteJob(id);
        return AdminResult::done(id);
    });
}

QString OrgAdmin::describe(const OrgStore::Cascade& c) {
    // Departments and notices appear only when nonzero; the other four counts always appear.
    // Example: 0 departments, 1 account, 3 messages, 0 notices, 2 plans and 0 reports give "将删除：帐号
    // 1 个，待收消息 3 条，工作安排 2 项，工作报告 0 份。"
    QStringList parts;
    if (c.departments) parts << QStringLiteral("部门 %1 个").arg(c.departments);
    parts << QStringLiteral("帐号 %1 个").arg(c.accounts);
    parts << QStringLiteral("待收消息 %1 条").arg(c.messages);
    if (c.notices) parts << QStringLiteral("公告 %1 条").arg(c.notices);
    parts << QStringLiteral("工作安排 %1 项").arg(c.plans);
    parts << QStringLiteral("工作报告 %1 份").arg(c.reports);
    return QStringLiteral("将删除：") + parts.join(QStringLiteral("，")) + QStringLiteral("。");
}
