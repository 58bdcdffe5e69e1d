/*
 * Decides where an update download is saved, what it is called, and how it is passed to an
 * installer, then starts that installer. On Windows, downloadTarget and plan both point at
 * update.exe in the application folder, so the downloaded file is itself the program that gets
 * started. Elsewhere, namePackage renames the download according to its first bytes before plan
 * builds the installer command. configuredUpdater supplies the command that plan splits, and the
 * environment variable takes precedence over the settings.
 */
#include "client/core/update/UpdateHandOff.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>

namespace update {

QString downloadTarget(const QString& applicationPath, const QString& dataFolder, bool windows) {
    if (windows) return QDir(applicationPath).filePath(QStringLiteral("update.exe"));
    return QDir(dataFolder).filePath(QStringLiteral("update/velmora-update.download"));
}

QString packageFileName(const QByteArray& head) {
    // A Debian package is an ar archive whose first member is debian-binary, so the ar magic
    // followed by that member name marks one. Any other start, including a file shorter than these
    // bytes, gets the .bin name.
    if (head.startsWith("!<arch>\ndebian-binary")) return QStringLiteral("velmora-client-update.deb");
    return QStringLiteral("velmora-client-update.bin");
}

QString configuredUpdater(const ClientSettings& settings) {
    const QString env = qEnvironmentVariable("VELMORA_UPDATER").trimmed();
    // An environment value made only of whitespace is treated as unset, so the settings are
    // consulted instead.
    if (!env.isEmpty()) return env;
    const auto store = settings.openStore();
    // A null store gives an empty command, which plan turns into a desktop-handler hand-off.
    return store ? store->value(QStringLiteral("Update/Command")).toString().trimmed() : QString();
}

HandOff plan(const QString& file, const QString& applicationPath, const QString& updaterCommand,
             bool windows) {
    HandOff h;
    h.file = file;
    if (windows) {
        h.kind = HandOff::Kind::Program;
        h.program = QDir(applicationPath).filePath(QStringLiteral("update.exe"));
        h.workingFolder = applicationPath;
        return h;
    }
    // A blank or whitespace-only command splits into no words, so the package goes to the
    // desktop's handler.
    QStringList words = QProcess::splitCommand(updaterCommand);
    if (words.isEmpty()) {
        h.kind = HandOff::Kind::DesktopHandler;
        return h;
    }
    h.kind = HandOff::Kind::Program;
    h.program = words.takeFirst();
    bool named = false;
    // Every %f in every argument is replaced. For example, "--pkg=%f" becomes
    // "--pkg=/data/update/x.deb". The program word was already taken off the list, so it is never
    // substituted.
    for (QString& w : words)
        if (w.contains(QStringLiteral("%f"))) {
            w.replace(QStringLiteral("%f"), file);
            named = true;
        }
    // The file is appended only when no argument named it, so it is never passed twice.
    if (!named) words.append(file);
    h.arguments = words;
    h.workingFolder = QFileInfo(file).absolutePath();
    return h;
}

bool startProgram(const HandOff& h, QString* error) {
    if (h.kind != HandOff::Kind::Program || h.program.isEmpty()) {
        if (error) *error = QStringLiteral("没有可启动的升级程序");
        return false;
    }
    QProcess p;
    p.setProgram(h.program);
    p.setArguments(h.arguments);
    p.setWorkingDirectory(h.workingFolder);
    qint64 pid = 0;
    // Detached, the updater keeps running after this QProcess and the client are gone. The pid is
    // not used afterwards.
    if (!p.startDetached(&pid)) {
        if (error) *error = QStringLiteral("无法启动升级程序 %1：%2").arg(h.program, p.errorString());
        return false;
    }
    return true;
}

} // namespace update

namespace update {

QString namePackage(const QString& downloaded, QString* error) {
    QFile f(downloaded);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("无法读取升级文件 %1").arg(downloaded);
        return {};
    }
    // The name is chosen from at most the first 64 bytes, and a shorter file simply yields fewer
    // bytes.
    const QString target = QFileInfo(downloaded).dir().filePath(packageFileName(f.read(64)));
    f.close();
    // QFile::rename does not overwrite an existing file, so an older package with the same name is
    // removed first.
    QFile::remove(target);
    if (!QFile::rename(downloaded, target)) {
        if (error) *error = QStringLiteral("无法保存升级文件 %1").arg(target);
        return {};
    }
    return target;
}

} // namespace update
