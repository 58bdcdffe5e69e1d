#pragma once

// What "关于我们" and "使用帮助" show: the program's version, the server of the session, the
// libraries the client is built with and their licences, and where the help page is.

#include <QList>
#include <QString>
#include <QStringList>

namespace about {

QString version();

struct Library {
    QString name;
    QString version; // empty when not known
    QString licence;
    QString url;
};
// The libraries in this build of the client.
QList<Library> libraries();

// "address:port" of the server the session is connected to, or "未连接".
QString serverText(bool online, const QString& host, int port);

// The help page shipped with the client: "help/index.html" beside the program, then
// share/velmora/help/index.html of an installation. Empty when neither is there.
QString helpPage(const QString& applicationPath);
QStringList helpPageCandidates(const QString& applicationPath);

} // namespace about
