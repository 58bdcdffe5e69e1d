/*
 * Supplies the texts of the about and help views: the build's version with a fallback of "0.0.0",
 * a library list assembled from build-time switches, a server label, and the help page found by
 * checking fixed paths relative to the program's folder.
 */
#include "client/core/help/AboutInfo.h"

#include <QDir>
#include <QFileInfo>
#include <QtGlobal>

#ifndef VELMORA_VERSION
#define VELMORA_VERSION "0.0.0"
#endif

namespace about {

QString version() {
    return QStringLiteral(VELMORA_VERSION);
}

QList<Library> libraries() {
    QList<Library> out;
    // Qt is always listed, with the version of the Qt library loaded at run time; each entry under
    // a build switch appears only when the build defines that switch.
    out.append({QStringLiteral("Qt"), QString::fromLatin1(qVersion()), QStringLiteral("GNU LGPL 3.0"),
                QStringLiteral("https://www.qt.io/licensing/open-source-lgpl-obligations")});
#ifdef VELMORA_HAVE_KEYCHAIN
    out.append({QStringLiteral("QtKeychain"), QString(), QStringLiteral("BSD 3-Clause"),
                QStringLiteral("https://github.com/frankosterfeld/qtkeychain")});
#endif
#ifdef VELMORA_HAVE_CURL
    out.append({QStringLiteral("libcurl"), QString(), QStringLiteral("curl licence (MIT/X 派生)"),
                QStringLiteral("https://curl.se/docs/copyright.html")});
#endif
#ifdef VELMORA_HAVE_XLSXWRITER
    out.append({QStringLiteral("libxlsxwriter"), QString(), QStringLiteral("BSD 2-Clause"),
                QStringLiteral("https://libxlsxwriter.github.io/license.html")});
#endif
    out.append({QStringLiteral("ICU"), QString(), QStringLiteral("Unicode License"),
                QStringLiteral("https://www.unicode.org/copyright.html")});
    out.append({QStringLiteral("Noto Sans CJK（如系统提供）"), QString(),
                QStringLiteral("SIL Open Font License 1.1"), QStringLiteral("https://openfontlicense.org")});
    return out;
}

QString serverText(bool online, const QString& host, int port) {
    if (!online || host.isEmpty()) return QStringLiteral("未连接");
    return QStringLiteral("%1:%2").arg(host).arg(port);
}

QStringList helpPageCandidates(const QString& applicationPath) {
    const QDir app(applicationPath);
    // cleanPath folds the "..": for a program in /opt/app/bin the second candidate is
    // /opt/app/share/velmora/help/index.html.
    return {app.filePath(QStringLiteral("help/index.html")),
            QDir::cleanPath(app.filePath(QStringLiteral("../share/velmora/help/index.html")))};
}

QString helpPage(const QString& applicationPath) {
    // The first candidate that is an existing regular file wins, so a page beside the program
    // hides an installed one.
    for (const QString& c : helpPageCandidates(applicationPath))
        if (QFileInfo(c).isFile()) return c;
    return {};
}

} // namespace about
