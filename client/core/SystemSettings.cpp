/*
 * Carries the settings dialog's rules between ClientSettings and the plain SettingsInput fields:
 * settingsInputFrom fills the fields, validateSettingsInput gives the first failing check's
 * message, and applySettingsInput writes the trimmed values back and saves them.
 * applySettingsInput expects input that has passed validation, because it parses ports without
 * reporting failure. Start-with-the-system is a Run registry value on Windows and an XDG autostart
 * desktop file elsewhere; the file counts as on only when its Exec line matches exactly.
 */
#include "client/core/SystemSettings.h"

#include "client/core/ClientTexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

using namespace ClientTexts;

namespace {

// Spaces around the number are allowed. On failure the port becomes 0 and false is returned.
bool parsePort(const QString& text, int* port) {
    bool ok = false;
    *port = text.trimmed().toInt(&ok);
    return ok;
}

// Empty when no application object exists.
QString programPath() {
    return QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
}

#ifndef Q_OS_WIN
// By default, the autostart folder under the user's generic config location.
QString autostartFile(const QString& dir) {
    const QString base = dir.isEmpty()
                             ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                   QStringLiteral("/autostart")
                             : dir;
    return QDir(base).filePath(QStringLiteral("velmora-client.desktop"));
}
#endif

} // namespace

SettingsInput settingsInputFrom(const ClientSettings& s) {
    SettingsInput in;
    in.HostName = s.HostName;
    in.ServerPort = s.ServerPort == 0 ? QStringLiteral("3627") : QString::number(s.ServerPort);
    in.ProxyCategory = int(s.ProxyCategory);
    in.ProxyAddress = s.ProxyAddress;
    in.ProxyPort = QString::number(s.ProxyPort);
    in.ProxyUsername = s.ProxyUsername;
    in.ProxyPassword = s.ProxyPassword;
    in.MsgSound = s.alertSoundFile();
    in.DontPlaySound = s.DontPlaySound;
    in.AutoConnectInterval = QString::number(s.AutoConnectInterval);
    in.DontAutoConnect = s.DontAutoConnect;
    in.MsgTime = s.MsgTime;
    return in;
}

// Checks in order: server address, server port in 1..32767, proxy address and port only when a
// proxy kind is chosen, and the interval only when auto-connect is on. Example: port "0" gives
// PortOutOfRange, and "abc" gives PortNotNumber.
QString validateSettingsInput(const SettingsInput& in) {
    if (in.HostName.trimmed().isEmpty()) return EnterServerAddress;
    int port = 0;
    if (!parsePort(in.ServerPort, &port)) return PortNotNumber;
    if (port < 1 || port > 32767) return PortOutOfRange;
    if (in.ProxyCategory > pcNone) {
        if (in.ProxyAddress.trimmed().isEmpty()) return EnterProxyAddress;
        int pport = 0;
        if (!parsePort(in.ProxyPort, &pport)) return ProxyPortNotNumber;
        if (pport < 1 || pport > 32767) return ProxyPortOutOfRange;
    }
    if (!in.DontAutoConnect) {
        bool ok = false;
        const int interval = in.AutoConnectInterval.trimmed().toInt(&ok);
        if (!ok) return IntervalNotNumber;
        if (interval <= 0) return IntervalNotPositive;
    }
    return {};
}

bool applySettingsInput(ClientSettings& s, const SettingsInput& in) {
    // Autostart is written before any other field, whatever the rest holds.
    setAutoStart(in.AutoRun);
    int port = 0;
    // An unparsable port is stored as 0.
    parsePort(in.ServerPort, &port);
    const QString host = in.HostName.trimmed();
    const bool changed = host != s.HostName || port != s.ServerPort;
    // The address resolved for the previous server must not outlive it: a new name that does
    // not resolve now is reached by its name, never at the old server's address.
    if (host != s.HostName) s.HostIP.clear();
    s.HostName = host;
    s.ServerPort = port;
    // A category outside pcNone..pcHTTP falls back to no proxy.
    s.ProxyCategory = (in.ProxyCategory >= pcNone && in.ProxyCategory <= pcHTTP)
                          ? TProxyCategory(in.ProxyCategory)
                          : pcNone;
    s.ProxyAddress = in.ProxyAddress.trimmed();
    s.ProxyUsername = in.ProxyUsername.trimmed();
    s.ProxyPassword = in.ProxyPassword.trimmed();
    // With no proxy, or an unparsable port, the old proxy port stays.
    if (s.ProxyCategory > pcNone) {
        int pport = 0;
        if (parsePort(in.ProxyPort, &pport)) s.ProxyPort = pport;
    }
    // Only the file name is kept, so the sound is looked up in the sound folder. An empty field
    // keeps the old sound.
    const QString sound = QFileInfo(in.MsgSound.trimmed()).fileName();
    if (!sound.isEmpty()) s.MsgSound = sound;
    s.DontPlaySound = in.DontPlaySound;
    // With auto-connect off, the old interval stays.
    if (!in.DontAutoConnect) s.AutoConnectInterval = in.AutoConnectInterval.trimmed().toInt();
    s.DontAutoConnect = in.DontAutoConnect;
    // A time of 0 or below keeps the old value.
    if (in.MsgTime > 0) s.MsgTime = in.MsgTime;
    s.saveConnectionSettings();
    return changed;
}

QString proxyPortPreset(int category) {
    return category == pcHTTP ? QStringLiteral("808") : QStringLiteral("1080");
}

QString copySoundIntoFolder(const QString& source, const QString& soundPath) {
    const QFileInfo fi(source);
    const QString target = QDir(soundPath).filePath(fi.fileName());
    // Choosing a file that already sits in the sound folder copies nothing.
    if (QFileInfo(target).absoluteFilePath() == fi.absoluteFilePath()) return target;
    QDir().mkpath(soundPath);
    // QFile::copy does not overwrite, so any old file is removed first.
    QFile::remove(target);
    return QFile::copy(source, target) ? target : source;
}

// Example: "/opt/50%/a$b" gives Exec="/opt/50%%/a\\$b", and each backslash in the path becomes
// four.
QString autostartExecLine(const QString& programPath) {
    // A quoted argument escapes " ` $ and \ with a backslash, and the file's own string rule
    // escapes every backslash once more; % starts a field code unless doubled.
    QString quoted;
    for (const QChar c : programPath) {
        if (c == QLatin1Char('\\'))
            quoted += QStringLiteral("\\\\\\\\");
        else if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$'))
            quoted += QStringLiteral("\\\\") + c;
        else if (c == QLatin1Char('%'))
            quoted += QStringLiteral("%%");
        else
            quoted += c;
    }
    return QStringLiteral("Exec=\"") + quoted + QLatin1Char('"');
}

bool autoStartEnabled(const QString& autostartDir) {
#ifdef Q_OS_WIN
    Q_UNUSED(autostartDir);
    QSettings run(QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"),
                  QSettings::NativeFormat);
    // Both paths are compared with native separators, so '/' and '\' count as the same.
    return QDir::toNativeSeparators(run.value(QStringLiteral("Orvane")).toString()) ==
           QDir::toNativeSeparators(programPath());
#else
    QFile f(autostartFile(autostartDir));
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QString text = QString::fromUtf8(f.readAll());
    // A program started from another path reads as off.
    return text.split(QLatin1Char('\n')).contains(autostartExecLine(programPath()));
#endif
}

void setAutoStart(bool on, const QString& autostartDir) {
#ifdef Q_OS_WIN
    Q_UNUSED(autostartDir);
    QSettings run(QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"),
                  QSettings::NativeFormat);
    if (on)
        run.setValue(QStringLiteral("Orvane"), QDir::toNativeSeparators(programPath()));
    else
        run.remove(QStringLiteral("Orvane"));
#else
    // Turning autostart off deletes the entry; turning it on rewrites the whole file. If the file
    // cannot be opened, nothing is written and no error is reported.
    const QString file = autostartFile(autostartDir);
    if (!on) {
        QFile::remove(file);
        return;
    }
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    // The same name and icon as the installed velmora-client.desktop.
    const QString entry =
        QStringLiteral("[Desktop Entry]\nType=Application\nName=Velmora\nIcon=velmora-client\n"
                       "Comment=Velmora client\nTerminal=false\n") +
        autostartExecLine(programPath()) + QStringLiteral("\nX-GNOME-Autostart-enabled=true\n");
    f.write(entry.toUtf8());
#endif
}
