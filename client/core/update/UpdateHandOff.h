#pragma once

// After a download: who installs the package. On Windows the updater program beside the client
// ("update.exe"), started in the client's folder. Elsewhere a configured updater command when
// there is one (its arguments may name the package as %f; without %f it comes last), otherwise
// the desktop's handler for the package file. The client starts nothing before the download is
// complete and never runs the downloaded file itself outside Windows.

#include "client/core/ClientSettings.h"

#include <QString>
#include <QStringList>

namespace update {

// Where the package is downloaded to: "update.exe" beside the client on Windows; the client's
// data folder elsewhere, named by what the file is (a Debian package or not).
QString downloadTarget(const QString& applicationPath, const QString& dataFolder, bool windows);
// The name a finished download is given outside Windows, by its first bytes.
QString packageFileName(const QByteArray& head);

struct HandOff {
    enum class Kind { Program, DesktopHandler } kind = Kind::DesktopHandler;
    QString program; // Program: what to start
    QStringList arguments;
    QString workingFolder;
    QString file; // the downloaded package
};

// The configured updater command: the environment's VELMORA_UPDATER, else the value "Command"
// of the group "Update" in the settings; empty when neither is set.
QString configuredUpdater(const ClientSettings& settings);

// How the package at file is handed over. An updater command is split like a shell would split
// words (quotes, no expansion) and never run through a shell.
HandOff plan(const QString& file, const QString& applicationPath, const QString& updaterCommand,
             bool windows);

// Starts a Program hand-off, detached; false with the reason when it could not be started.
bool startProgram(const HandOff& h, QString* error);

} // namespace update

namespace update {
// Gives a finished download outside Windows its name by content (packageFileName), replacing an
// older package of that name; the new path, or empty with the reason.
QString namePackage(const QString& downloaded, QString* error);
} // namespace update
