// The administration verbs of the server program. Each change goes through OrgAdmin (one
// transaction); a server running on the same data folder is then asked to reload (SIGHUP):
// it reads the organisation again and tells its online clients what changed (see
// publishOrganisationChanges); every stored message and work item stays where it is.
#include "server/AdminCli.h"

#include "server/core/config/ServerConfig.h"
#include "server/core/org/OrgAdmin.h"
#include "server/core/platform/Platform.h"
#include "server/core/storage/Database.h"
#include "server/core/storage/Schema.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSet>
#include <QSysInfo>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Writes one line of UTF-8 to standard output and flushes it at once, so lines printed before a
// prompt or before the process exits appear in order even when standard output is a pipe.
void out(const QString& text) {
    const QByteArray b = (text + QLatin1Char('\n')).toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), stdout);
    std::fflush(stdout);
}

// Same as out, but on standard error and without an explicit flush.
void err(const QString& text) {
    const QByteArray b = (text + QLatin1Char('\n')).toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), stderr);
}

// The help text that adminUsage() returns. It is printed for --help and when the noun or verb is
// missing; the exit codes listed at its end are the adminexit constants from the header.
const char* kUsageText = R"(用法: velmora-server [--config FILE] admin <对象> <操作> [参数]

部门
  dept list [--json]                    列出部门（编号、上级、名称、路径）
  dept add NAME [--parent ID]           新建部门（缺省为顶层）
  dept rename ID NAME                   部门改名
  dept move ID --parent ID              移到另一部门之下（0 为顶层）
  dept delete ID [--yes]                删除部门及其下级部门、帐号和帐号的消息、公告、工作安排、报告
帐号
  user list [--dept ID] [--json]        列出帐号（从不显示密码）
  user add LOGIN --name NAME --dept ID [--job NAME] [--level N] [--send N] [--board 0|1]
                                        新建帐号（缺省 --level 0 --send 1 --board 0，无职位）；
                                        密码从标准输入读取（终端上不回显，输入两次）
  user edit LOGIN [--name NAME] [--job NAME] [--level N] [--send N] [--board 0|1]
                                        修改帐号；未给出的项不变，密码不变
  user move LOGIN --dept ID             调到另一部门
  user passwd LOGIN                     重设密码（从标准输入读取）
  user delete LOGIN [--yes]             删除帐号及发给它的工作安排、它的报告和待收消息
职位、权限
  job list [--json] | job add NAME | job rename ID NAME | job delete ID
  level list [--json]                   工作安排权限（只读）
  send list [--json]                    短消息发送权限（只读）

删除前列出将删除的记录数；没有 --yes 时在终端上询问，无人回答时不删除。
正在运行的服务器（同一数据目录）在修改后收到通知：重新载入组织，在线的客户端随即看到修改。

退出码: 0 完成  1 未修改（不存在、重名、使用中、值无效）  2 用法错误  4 数据库错误  5 删除未确认)";

// One parsed invocation: the first two positional arguments become noun and verb, and the rest go
// into args. parser points at the QCommandLineParser in runAdminCommand, which outlives every use
// of the Command, so has and value read the options straight from it.
struct Command {
    QString noun, verb;
    QStringList args; // positional arguments after the verb
    QCommandLineParser* parser = nullptr;
    bool has(const char* name) const { return parser->isSet(QString::fromLatin1(name)); }
    QString value(const char* name) const { return parser->value(QString::fromLatin1(name)); }
};

// Parses a decimal integer after trimming spaces and returns false on empty, non-numeric or
// out-of-range text. *v is written either way (0 on failure), so a caller must not use it after a
// false return.
bool toInt(const QString& text, int* v) {
    bool ok = false;
    *v = text.trimmed().toInt(&ok);
    return ok;
}

// Tells a server running on this data folder that the organisation changed.
void notifyRunningServer(const TServerConfig& config) {
    // Only the owner recorded in the lock file is read; the lock itself is never taken, so a
    // running server keeps holding it.
    QLockFile lock(QDir(config.dataDir).filePath(QStringLiteral("velmora-server.lock")));
    qint64 pid = 0;
    QString host, app;
    // With no lock file or no readable owner there is no server to tell; the change has already
    // been saved.
    if (!lock.getLockInfo(&pid, &host, &app)) return;
    // Only a server of this program on this machine: a stale file must not make us signal
    // some other process that took its number.
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    if ((app != program && app != QCoreApplication::applicationName()) || host != QSysInfo::machineHostName())
        return;
    // Success is only reported; a failed signal prints nothing and leaves the exit status finish
    // returns unchanged.
    if (platform::askToReload(pid))
        out(QStringLiteral("已通知正在运行的服务器（进程 %1）：重新载入组织，在线的客户端随即看到修改。")
                .arg(pid));
}

// Common end of every changing verb. On failure it prints the store's message and returns 4 when
// the database failed, otherwise 1. On success it prints done and only then signals a running
// server, so a refused change never causes a reload.
int finish(const AdminResult& r, const TServerConfig& config, const QString& done) {
    if (!r.ok) {
        err(r.error);
        return r.databaseFailed ? adminexit::kDatabase : adminexit::kRefused;
    }
    out(done);
    notifyRunningServer(config);
    return adminexit::kDone;
}

// Prints the summary of what would be deleted first, so refused runs and --yes runs also show the
// counts. Without --yes and with no terminal on standard input the answer is no. On a terminal
// only the word yes, surrounding spaces ignored, confirms.
bool confirmed(const Command& c, const QString& what) {
    out(what);
    if (c.has("yes")) return true;
    if (!platform::inputIsTerminal()) {
        err(QStringLiteral("未删除：加 --yes 确认删除。"));
        return false;
    }
    std::fputs("确定要删除吗？输入 yes 确认：", stdout);
    std::fflush(stdout);
    // readInputLine(false) is the plain line read; readPassword passes true for its terminal
    // reads.
    const bool yes = platform::readInputLine(false).trimmed() == QLatin1String("yes");
    if (!yes) err(QStringLiteral("未删除。"));
    return yes;
}

// A new password: twice on a terminal, once (the first line) from a pipe.
bool readPassword(QString* password) {
    // On a terminal both prompts go to standard error, keeping standard output for results.
    if (platform::inputIsTerminal()) {
        std::fputs("新密码：", stderr);
        const QString first = platform::readInputLine(true);
        std::fputs("确认密码：", stderr);
        const QString second = platform::readInputLine(true);
        // The two entries are compared with surrounding whitespace removed, but the first one is
        // stored as read.
        if (first.trimmed() != second.trimmed()) {
            err(QStringLiteral("两次输入的密码不一致"));
            return false;
        }
        *password = first;
        return true;
    }
    *password = platform::readInputLine(false);
    return true;
}

// Turns id/name rows into [{"id":…,"name":…}], the JSON form shared by job list, level list and
// send list.
QJsonArray lookupJson(const std::vector<OrgStore::LookupRow>& rows) {
    QJsonArray a;
    for (const auto& r : rows)
        a.append(QJsonObject{{QStringLiteral("id"), r.id}, {QStringLiteral("name"), r.name}});
    return a;
}

// Indented JSON with its trailing newline trimmed, since out adds its own.
void printJson(const QJsonArray& a) {
    out(QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Indented)).trimmed());
}

// The plain form is one "id<TAB>name" line per row. Both forms exit 0, also for an empty list.
int listLookup(const Command& c, const std::vector<OrgStore::LookupRow>& rows) {
    if (c.has("json")) {
        printJson(lookupJson(rows));
        return adminexit::kDone;
    }
    for (const auto& r : rows)
        out(QStringLiteral("%1\t%2").arg(r.id).arg(r.name));
    return adminexit::kDone;
}

// --job NAME (or its number); an empty name means none.
bool jobFromOption(OrgAdmin& admin, const QString& text, int* jobId) {
    // Blank or whitespace-only text clears the job to 0.
    if (text.trimmed().isEmpty()) {
        *jobId = 0;
        return true;
    }
    // Matches either the exact name or the decimal id, after trimming, and the first job in
    // admin.jobs() order wins. For example, "--job 3" picks whichever comes first: a job named "3"
    // or the job with id 3.
    for (const auto& j : admin.jobs())
        if (j.name == text.trimmed() || QString::number(j.id) == text.trimmed()) {
            *jobId = j.id;
            return true;
        }
    err(QStringLiteral("没有名为“%1”的职位；可先用 admin job add 添加").arg(text));
    return false;
}

// Reads --level, --send, --board, --job, --name into `in` where given.
bool accountOptions(const Command& c, OrgAdmin& admin, AccountInput* in) {
    // Only options that were given overwrite fields of in, so user edit keeps the current values
    // for the rest. --name is taken as given, and its validation is left to OrgAdmin.
    if (c.has("name")) in->name = c.value("name");
    if (c.has("job") && !jobFromOption(admin, c.value("job"), &in->jobId)) return false;
    // Pairs each numeric option with its field. The first non-numeric value stops the loop with an
    // error and false, and fields handled before it may already have been written.
    const std::pair<const char*, int*> numbers[] = {
        {"level", &in->levelId}, {"send", &in->sendId}, {"board", &in->boardId}};
    for (const auto& [name, target] : numbers) {
        if (!c.has(name)) continue;
        if (!toInt(c.value(name), target)) {
            err(QStringLiteral("--%1 须为数字").arg(QString::fromLatin1(name)));
            return false;
        }
    }
    return true;
}

// Dispatches on "noun verb". Argument counts and number formats are checked here and become usage
// errors (exit 2). Whether ids, names and values are acceptable is left to OrgAdmin, whose result
// finish turns into 0, 1 or 4. The lambdas share the positional count n: needArgs demands an exact
// count, number parses args[index] only if it exists, and account prints an error when no account
// has that login.
int run(const Command& c, OrgAdmin& admin, const TServerConfig& config) {
    const QString key = c.noun + QLatin1Char(' ') + c.verb;
    const int n = int(c.args.size());
    auto usage = [](const QString& why) {
        err(why);
        err(QStringLiteral("用 admin --help 查看用法"));
        return adminexit::kUsage;
    };
    auto needArgs = [&](int count) { return n == count; };
    auto number = [&](int index, int* v) { return index < n && toInt(c.args[index], v); };
    auto account = [&](const QString& login) -> std::optional<OrgStore::AccountRow> {
        auto a = admin.accountByLogin(login);
        if (!a) err(QStringLiteral("没有用户名为“%1”的帐号").arg(login));
        return a;
    };

    if (key == QLatin1String("dept list")) {
        if (!needArgs(0)) return usage(QStringLiteral("dept list 不带参数"));
        const auto rows = admin.departments();
        QJsonArray a;
        for (const auto& d : rows) {
            // The path is looked up for every department in both output forms. Plain output shows
            // id, parent id and path separated by tabs.
            const QString path = admin.departmentPath(d.id);
            if (c.has("json"))
                a.append(QJsonObject{{QStringLiteral("id"), d.id},
                                     {QStringLiteral("parent"), d.parentId},
                                     {QStringLiteral("name"), d.name},
                                     {QStringLiteral("path"), path},
                                     {QStringLiteral("order"), d.order}});
            else
                out(QStringLiteral("%1\t%2\t%3").arg(d.id).arg(d.parentId).arg(path));
        }
        if (c.has("json")) printJson(a);
        return adminexit::kDone;
    }
    if (key == QLatin1String("dept add")) {
        if (!needArgs(1)) return usage(QStringLiteral("dept add 需要部门名称"));
        // Without --parent the new department is top level (0).
        int parent = 0;
        if (c.has("parent") && !toInt(c.value("parent"), &parent))
            return usage(QStringLiteral("--parent 须为部门编号"));
        const AdminResult r = admin.addDepartment(c.args[0], parent);
        return finish(r, config, QStringLiteral("已新建部门 %1").arg(r.id));
    }
    if (key == QLatin1String("dept rename")) {
        int id = 0;
        if (!needArgs(2) || !number(0, &id)) return usage(QStringLiteral("dept rename 需要部门编号和新名称"));
        return finish(admin.renameDepartment(id, c.args[1]), config,
                      QStringLiteral("部门 %1 已改名").arg(id));
    }
    if (key == QLatin1String("dept move")) {
        int id = 0, parent = 0;
        if (!needArgs(1) || !number(0, &id) || !c.has("parent") || !toInt(c.value("parent"), &parent))
            return usage(QStringLiteral("dept move 需要部门编号和 --parent 编号"));
        return finish(admin.moveDepartment(id, parent), config, QStringLiteral("部门 %1 已移动").arg(id));
    }
    if (key == QLatin1String("dept delete")) {
        int id = 0;
        if (!needArgs(1) || !number(0, &id)) return usage(QStringLiteral("dept delete 需要部门编号"));
        // An empty path is taken to mean no such department. The check comes first, so a missing
        // id is refused with exit 1 before any confirmation prompt.
        if (admin.departmentPath(id).isEmpty()) {
            err(QStringLiteral("部门 %1 不存在").arg(id));
            return adminexit::kRefused;
        }
        // The counts shown come from departmentCascade before deleting. The success line uses
        // r.removed, which is what the deletion itself reported.
        if (!confirmed(c, QStringLiteral("部门 %1（%2）").arg(id).arg(admin.departmentPath(id)) +
                              OrgAdmin::describe(admin.departmentCascade(id))))
            return adminexit::kNotConfirmed;
        const AdminResult r = admin.deleteDepartment(id);
        // mid(4) drops the first four characters of describe's text before it is appended to the
        // success prefix.
        return finish(r, config, QStringLiteral("已删除。") + OrgAdmin::describe(r.removed).mid(4));
    }
    if (key == QLatin1String("user list")) {
        if (!needArgs(0)) return usage(QStringLiteral("user list 不带参数"));
        int dept = 0;
        if (c.has("dept") && !toInt(c.value("dept"), &dept))
            return usage(QStringLiteral("--dept 须为部门编号"));
        // Job ids are mapped to names once, so each row finds its job name without a further
        // lookup. A job id with no entry, such as 0, shows an empty name.
        QHash<int, QString> jobs;
        for (const auto& j : admin.jobs())
            jobs.insert(j.id, j.name);
        QJsonArray a;
        for (const auto& u : admin.accounts()) {
            // The filter applies only when --dept was given, so --dept 0 lists the accounts whose
            // department id is 0 rather than everyone.
            if (c.has("dept") && u.deptId != dept) continue;
            if (c.has("json"))
                a.append(QJsonObject{{QStringLiteral("id"), u.id},
                                     {QStringLiteral("login"), u.login},
                                     {QStringLiteral("name"), u.name},
                                     {QStringLiteral("dept"), u.deptId},
                                     {QStringLiteral("job"), jobs.value(u.jobId)},
                                     {QStringLiteral("jobId"), u.jobId},
                                     {QStringLiteral("level"), u.levelId},
                                     {QStringLiteral("send"), u.sendId},
                                     {QStringLiteral("board"), u.boardId}});
            else
                out(QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6/%7/%8")
                        .arg(u.id)
                        .arg(u.login, u.name)
                        .arg(u.deptId)
                        .arg(jobs.value(u.jobId))
                        .arg(u.levelId)
                        .arg(u.sendId)
                        .arg(u.boardId));
        }
        if (c.has("json")) printJson(a);
        return adminexit::kDone;
    }
    if (key == QLatin1String("user add")) {
        if (!needArgs(1)) return usage(QStringLiteral("user add 需要用户名"));
        if (!c.has("name") || !c.has("dept")) return usage(QStringLiteral("user add 需要 --name 和 --dept"));
        AccountInput in;
        in.login = c.args[0];
        // The send right defaults to 1; accountOptions runs next and overwrites it when --send was
        // given. The other fields keep AccountInput's own defaults.
        in.sendId = 1;
        // --dept is required by the check above, so only its number format is checked here.
        if (!toInt(c.value("dept"), &in.deptId)) return usage(QStringLiteral("--dept 须为部门编号"));
        // Option and password errors return 1 rather than 2, and their messages are already
        // printed.
        if (!accountOptions(c, admin, &in)) return adminexit::kRefused;
        if (!readPassword(&in.password)) return adminexit::kRefused;
        const AdminResult r = admin.addAccount(in);
        return finish(r, config,
                      QStringLiteral("已新建帐号 %1（编号 %2）").arg(in.login.trimmed()).arg(r.id));
    }
    if (key == QLatin1String("user edit")) {
        if (!needArgs(1)) return usage(QStringLiteral("user edit 需要用户名"));
        const auto a = account(c.args[0]);
        if (!a) return adminexit::kRefused;
        // Positional initialisation from the current row, with an empty password. The order must
        // follow AccountInput's member declarations, or values land in the wrong fields.
        AccountInput in{a->login, a->name, QString(), a->deptId, a->jobId, a->levelId, a->sendId, a->boardId};
        if (!accountOptions(c, admin, &in)) return adminexit::kRefused;
        return finish(admin.editAccount(a->id, in), config, QStringLiteral("帐号 %1 已修改").arg(a->login));
    }
    if (key == QLatin1String("user move")) {
        int dept = 0;
        if (!needArgs(1) || !c.has("dept") || !toInt(c.value("dept"), &dept))
            return usage(QStringLiteral("user move 需要用户名和 --dept 编号"));
        // The account must exist (else exit 1); moveAccount then decides whether the target
        // department is acceptable.
        const auto a = account(c.args[0]);
        if (!a) return adminexit::kRefused;
        return finish(admin.moveAccount(a->id, dept), config,
                      QStringLiteral("帐号 %1 已调到部门 %2").arg(a->login).arg(dept));
    }
    if (key == QLatin1String("user passwd")) {
        if (!needArgs(1)) return usage(QStringLiteral("user passwd 需要用户名"));
        const auto a = account(c.args[0]);
        if (!a) return adminexit::kRefused;
        QString password;
        // The password is read only after the account is found, so a wrong login never prompts for
        // one.
        if (!readPassword(&password)) return adminexit::kRefused;
        return finish(admin.resetPassword(a->id, password), config,
                      QStringLiteral("帐号 %1 的密码已重设").arg(a->login));
    }
    if (key == QLatin1String("user delete")) {
        if (!needArgs(1)) return usage(QStringLiteral("user delete 需要用户名"));
        const auto a = account(c.args[0]);
        if (!a) return adminexit::kRefused;
        // As with departments, the counts from accountCascade are shown and confirmed before
        // deleteAccount runs.
        if (!confirmed(c, QStringLiteral("帐号 %1（%2）").arg(a->login, a->name) +
                              OrgAdmin::describe(admin.accountCascade(a->id))))
            return adminexit::kNotConfirmed;
        const AdminResult r = admin.deleteAccount(a->id);
        return finish(r, config, QStringLiteral("已删除。") + OrgAdmin::describe(r.removed).mid(4));
    }
    if (key == QLatin1String("job list")) {
        if (!needArgs(0)) return usage(QStringLiteral("job list 不带参数"));
        // job list, level list and send list share listLookup's id/name output; level and send
        // have no changing verbs here.
        return listLookup(c, admin.jobs());
    }
    if (key == QLatin1String("job add")) {
        if (!needArgs(1)) return usage(QStringLiteral("job add 需要职位名称"));
        const AdminResult r = admin.addJob(c.args[0]);
        return finish(r, config, QStringLiteral("已新增职位 %1").arg(r.id));
    }
    if (key == QLatin1String("job rename")) {
        int id = 0;
        if (!needArgs(2) || !number(0, &id)) return usage(QStringLiteral("job rename 需要职位编号和新名称"));
        return finish(admin.renameJob(id, c.args[1]), config, QStringLiteral("职位 %1 已改名").arg(id));
    }
    if (key == QLatin1String("job delete")) {
        int id = 0;
        if (!needArgs(1) || !number(0, &id)) return usage(QStringLiteral("job delete 需要职位编号"));
        // deleteJob decides whether the job may go, and a refusal comes back as exit 1.
        return finish(admin.deleteJob(id), config, QStringLiteral("职位 %1 已删除").arg(id));
    }
    if (key == QLatin1String("level list")) {
        if (!needArgs(0)) return usage(QStringLiteral("level list 不带参数"));
        return listLookup(c, admin.levels());
    }
    if (key == QLatin1String("send list")) {
        if (!needArgs(0)) return usage(QStringLiteral("send list 不带参数"));
        return listLookup(c, admin.sendRights());
    }
    // Reached for any noun/verb pair not handled above; the key is trimmed before it is printed.
    return usage(QStringLiteral("未知的命令：admin %1").arg(key.trimmed()));
}

// The options each verb takes; any other is a usage error.
QSet<QString> optionsOf(const QString& key) {
    // Keys missing from the table, such as dept rename, user passwd and the job add, rename and
    // delete verbs, get an empty set. So any option passed to them, or to an unknown verb, is
    // refused before the database is opened.
    static const QHash<QString, QSet<QString>> table = {
        {QStringLiteral("dept list"), {QStringLiteral("json")}},
        {QStringLiteral("dept add"), {QStringLiteral("parent")}},
        {QStringLiteral("dept move"), {QStringLiteral("parent")}},
        {QStringLiteral("dept delete"), {QStringLiteral("yes")}},
        {QStringLiteral("user list"), {QStringLiteral("json"), QStringLiteral("dept")}},
        {QStringLiteral("user add"),
         {QStringLiteral("name"), QStringLiteral("dept"), QStringLiteral("job"), QStringLiteral("level"),
          QStringLiteral("send"), QStringLiteral("board")}},
        {QStringLiteral("user edit"),
         {QStringLiteral("name"), QStringLiteral("job"), QStringLiteral("level"), QStringLiteral("send"),
          QStringLiteral("board")}},
        {QStringLiteral("user move"), {QStringLiteral("dept")}},
        {QStringLiteral("user delete"), {QStringLiteral("yes")}},
        {QStringLiteral("job list"), {QStringLiteral("json")}},
        {QStringLiteral("level list"), {QStringLiteral("json")}},
        {QStringLiteral("send list"), {QStringLiteral("json")}},
    };
    return table.value(key);
}

} // namespace

QString adminUsage() {
    return QString::fromUtf8(kUsageText);
}

int runAdminCommand(const TServerConfig& config, const QStringList& args) {
    QCommandLineParser parser;
    // Single-dash words are read as long options, so -json means --json rather than the four
    // letters as separate flags.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions({{{QStringLiteral("h"), QStringLiteral("help")}, QString()},
                       {QStringLiteral("json"), QString()},
                       {QStringLiteral("yes"), QString()},
                       {QStringLiteral("parent"), QString(), QStringLiteral("ID")},
                       {QStringLiteral("dept"), QString(), QStringLiteral("ID")},
                       {QStringLiteral("name"), QString(), QStringLiteral("NAME")},
                       {QStringLiteral("job"), QString(), QStringLiteral("NAME")},
                       {QStringLiteral("level"), QString(), QStringLiteral("N")},
                       {QStringLiteral("send"), QString(), QStringLiteral("N")},
                       {QStringLiteral("board"), QString(), QStringLiteral("N")}});
    // The parser wants a program name first.
    if (!parser.parse(QStringList{QStringLiteral("admin")} + args)) {
        // Parsing fails on an option not declared above or on a value option with no value; the
        // database is not touched.
        err(parser.errorText());
        err(QStringLiteral("用 admin --help 查看用法"));
        return adminexit::kUsage;
    }
    // --help is checked before anything else, so it wins even over an unknown verb or a disallowed
    // option.
    if (parser.isSet(QStringLiteral("help"))) {
        out(adminUsage());
        return adminexit::kDone;
    }
    QStringList pos = parser.positionalArguments();
    // Fewer than two positionals cannot name a verb, so the whole usage goes to standard error
    // with exit 2.
    if (pos.size() < 2) {
        err(adminUsage());
        return adminexit::kUsage;
    }
    Command c;
    c.noun = pos.takeFirst();
    c.verb = pos.takeFirst();
    c.args = pos;
    c.parser = &parser;
    const QSet<QString> allowed = optionsOf(c.noun + QLatin1Char(' ') + c.verb);
    // optionNames lists the options as given on the command line, and each one must be allowed for
    // this verb.
    for (const QString& name : parser.optionNames()) {
        if (!allowed.contains(name)) {
            err(QStringLiteral("admin %1 %2 不接受选项 --%3").arg(c.noun, c.verb, name));
            return adminexit::kUsage;
        }
    }

    QString error;
    // The database is opened only once the command line is known to be well formed.
    std::unique_ptr<Database> db = Database::create(config, &error);
    if (!db || !db->ping(&error)) {
        err(QStringLiteral("连接数据库服务器失败：%1").arg(error));
        return adminexit::kDatabase;
    }
    try {
        // A schema that needs work is created or upgraded here, so the commands can also run
        // against a fresh database.
        if (Schema(*db).needsWork() && !Schema(*db).init(&error)) {
            err(QStringLiteral("建立数据库结构失败：%1").arg(error));
            return adminexit::kDatabase;
        }
        OrgAdmin admin(*db);
        return run(c, admin, config);
    } catch (const DbError& e) {
        err(QStringLiteral("数据库错误：%1").arg(e.text()));
        return adminexit::kDatabase;
    }
}
