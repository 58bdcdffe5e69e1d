// velmora-server: the tray window by default, headless with --no-gui; --init-db,
// --import-org, --export-org and the "admin" verbs (AdminCli.cpp) do their work and exit. A server whose data
// folder another one uses says so (with the window, also in a message box) and exits with status 3.
#include "server/AdminCli.h"
#include "server/core/ServerCore.h"
#include "server/core/app/ServerStatus.h"
#include "server/core/config/ServerConfig.h"
#include "server/core/org/OrgExport.h"
#include "server/core/org/OrgImport.h"
#include "server/core/platform/Platform.h"
#include "server/core/storage/Database.h"
#include "server/core/storage/Schema.h"
#include "server/gui/MessageBoxes.h"
#include "server/gui/ServerWindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <cstdio>
#include <memory>

namespace {

void say(const QString& text) {
    const QByteArray b = (text + QLatin1Char('\n')).toLocal8Bit();
    std::fwrite(b.constData(), 1, size_t(b.size()), stderr);
}

bool displayAvailable() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return true;
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#else
    return true;
#endif
}

// Finds (or writes) the Server.ini and reads it.
bool prepareConfig(const QString& explicitPath, TServerConfig* config) {
    bool exists = false;
    const QString path = locateServerIni(explicitPath, &exists);
    if (!exists) {
        platform::makePrivateFolder(QFileInfo(path).absolutePath());
        QFile f(path);
        if (!platform::makePrivateFile(path) || !f.open(QIODevice::WriteOnly) ||
            f.write(defaultServerIni()) < 0) {
            say(QStringLiteral("无法写入 %1").arg(path));
            return false;
        }
        say(QStringLiteral("已生成默认配置 %1").arg(path));
    }
    QString error;
    if (!loadServerConfig(path, config, &error)) {
        say(QStringLiteral("无法读取 %1：%2").arg(path, error));
        return false;
    }
    return true;
}

// Opens the database for the administrative commands; the embedded one is created.
std::unique_ptr<Database> openForAdmin(const TServerConfig& config, bool createSchema) {
    QString error;
    auto db = Database::create(config, &error);
    if (!db) {
        say(QStringLiteral("数据库设置无效：%1").arg(error));
        return nullptr;
    }
    if (!db->ping(&error)) {
        say(QStringLiteral("连接数据库服务器失败：%1").arg(error));
        return nullptr;
    }
    try {
        if (createSchema || Schema(*db).needsWork()) {
            if (!Schema(*db).init(&error)) {
                say(QStringLiteral("建立数据库结构失败：%1").arg(error));
                return nullptr;
            }
        }
    } catch (const DbError& e) {
        say(QStringLiteral("数据库错误：%1").arg(e.text()));
        return nullptr;
    }
    return db;
}

// Exit status of a server that finds its data folder taken by another one.
constexpr int kExitAlreadyRunning = 3;

// SIGTERM and SIGINT stop the server cleanly, with or without the window, once: a second
// signal while the first is being handled (Ctrl-C and a kill from a script) changes nothing.
void installStopSignals(ServerCore& core, ServerWindow* window) {
    auto stopping = std::make_shared<bool>(false);
    platform::onStopRequest(&core, [&core, window, stopping] {
        if (*stopping) return;
        *stopping = true;
        // The window's own exit, so closing it does not stop the server a second time.
        if (window) {
            window->exitProgram();
            return;
        }
        core.stop();
        QCoreApplication::quit();
    });
}

// The command line's "the organisation changed" (SIGHUP): the server reads the organisation
// again and tells the online clients what changed; nobody is disconnected for a change that
// leaves the tree as it was.
void installReloadSignal(ServerCore& core) {
    platform::onReloadRequest(&core, [&core] { core.reloadOrganisation(); });
}

// Where the "admin" verbs begin (the first argument that is not an option or an option's
// value); 0 when there are none.
int adminIndex(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--config" || a == "-config" || a == "--import-org" || a == "--export-org") {
            ++i;
            continue;
        }
        if (a.startsWith('-')) continue;
        return a == "admin" ? i : 0;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    platform::useOneAllocatorHeap();
    // Settings with passwords, the database, the log and the attachments: this user's only.
    platform::keepNewFilesPrivate();
    bool noGui = false;
    const int admin = adminIndex(argc, argv);
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--no-gui" || a == "--init-db" || a == "--import-org" || a == "--export-org" ||
            a == "--help" || a == "-h")
            noGui = true;
    }
    if (admin > 0) noGui = true;
    if (!noGui && !displayAvailable()) {
        noGui = true;
        std::fputs("velmora-server: no display; running without the window\n", stderr);
    }
    std::unique_ptr<QCoreApplication> app;
    if (noGui)
        app = std::make_unique<QCoreApplication>(argc, argv);
    else
        app = std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmora"));
    QCoreApplication::setApplicationVersion(ServerStatus::version());

    QCommandLineParser parser;
    parser.setApplicationDescription(ServerStatus::title());
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(
        {QStringLiteral("config"), QStringLiteral("Server.ini to use."), QStringLiteral("FILE")});
    parser.addOption(
        {QStringLiteral("data-dir"),
         QStringLiteral("Folder for the database, logs, FILES and update.exe (default: beside Server.ini)."),
         QStringLiteral("DIR")});
    parser.addOption(
        {QStringLiteral("no-gui"), QStringLiteral("Run without the window; log to standard error too.")});
    parser.addOption(
        {QStringLiteral("init-db"), QStringLiteral("Create or upgrade the database schema and exit.")});
    parser.addOption({QStringLiteral("import-org"),
                      QStringLiteral("Add departments and accounts from a CSV file and exit."),
                      QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("export-org"),
                      QStringLiteral("Write departments and accounts (never passwords) as the CSV that "
                                     "--import-org reads, and exit."),
                      QStringLiteral("FILE")});
    parser.addPositionalArgument(QStringLiteral("admin"),
                                 QStringLiteral("Administer departments, accounts and jobs; "
                                                "\"admin --help\" lists the verbs."),
                                 QStringLiteral("[admin ...]"));
    QStringList own = QCoreApplication::arguments();
    QStringList adminArgs;
    if (admin > 0) {
        adminArgs = own.mid(admin + 1);
        own = own.mid(0, admin);
    }
    parser.process(own);

    TServerConfig config;
    if (!prepareConfig(parser.value(QStringLiteral("config")), &config)) return 2;
    if (parser.isSet(QStringLiteral("data-dir"))) {
        // A packaged server keeps its settings under /etc and its data under /var/lib.
        const QString dir = QFileInfo(parser.value(QStringLiteral("data-dir"))).absoluteFilePath();
        if (!platform::makePrivateFolder(dir)) {
            say(QStringLiteral("无法创建数据文件夹 %1").arg(dir));
            return 2;
        }
        config.dataDir = dir;
    }

    if (admin > 0) return runAdminCommand(config, adminArgs);
    if (!parser.positionalArguments().isEmpty()) {
        say(QStringLiteral("未知的参数：%1").arg(parser.positionalArguments().join(QLatin1Char(' '))));
        return 2;
    }
    if (parser.isSet(QStringLiteral("export-org"))) {
        auto db = openForAdmin(config, false);
        if (!db) return 1;
        QString error;
        if (!exportOrganisationCsv(*db, parser.value(QStringLiteral("export-org")), &error)) {
            say(error);
            return 1;
        }
        say(QStringLiteral("已导出到 %1（不含密码）").arg(parser.value(QStringLiteral("export-org"))));
        return 0;
    }
    if (parser.isSet(QStringLiteral("init-db"))) {
        auto db = openForAdmin(config, true);
        if (!db) return 1;
        say(QStringLiteral("数据库结构为第 %1 版").arg(Schema(*db).version()));
        if (!parser.isSet(QStringLiteral("import-org"))) return 0;
    }
    if (parser.isSet(QStringLiteral("import-org"))) {
        auto db = openForAdmin(config, false);
        if (!db) return 1;
        const OrgImportResult r = importOrganisationCsv(*db, parser.value(QStringLiteral("import-org")));
        if (!r.error.isEmpty()) {
            say(r.error);
            return 1;
        }
        for (const QString& line : r.rejected)
            say(line);
        if (!r.withoutPassword.isEmpty())
            say(QStringLiteral("%1 个帐号没有密码，设置前不能登录（admin user passwd 用户名）：%2")
                    .arg(r.withoutPassword.size())
                    .arg(r.withoutPassword.join(QLatin1Char(' '))));
        say(QStringLiteral("已添加 %1 个帐号，拒绝 %2 行").arg(r.added).arg(r.rejected.size()));
        return r.rejected.isEmpty() ? 0 : 1;
    }

    // One server per data folder.
    QLockFile lock(QDir(config.dataDir).filePath(QStringLiteral("velmora-server.lock")));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0)) {
        qint64 pid = 0;
        QString host, appName;
        lock.getLockInfo(&pid, &host, &appName);
        const QString why = ServerStatus::alreadyRunningText(config.dataDir, pid);
        say(why);
        if (!noGui) showMessageBox(nullptr, QMessageBox::Warning, ServerStatus::title(), why);
        return kExitAlreadyRunning;
    }

    ServerCore core(config);
    if (noGui) {
        core.logger().setEchoToStderr(true);
        installStopSignals(core, nullptr);
        installReloadSignal(core);
        core.start();
        return QCoreApplication::exec();
    }
    QApplication::setQuitOnLastWindowClosed(false);
    ServerWindow window(core);
    installStopSignals(core, &window);
    installReloadSignal(core);
    core.start();
    // The window starts hidden in the tray; where there is no tray it stays shown.
    if (!window.hasTray()) window.show();
    return QApplication::exec();
}
