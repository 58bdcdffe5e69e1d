/*
 * Helpers for the client that share no state: they turn names into a dotted IPv4 address and check
 * dotted form, derive a hex tag from the first usable network adapter, play an alert sound without
 * blocking, name the weekday, allow only http and https web pages, and defuse markup characters in
 * tray text. Both name functions resolve through firstIPv4. firstIPv4 takes an IPv4 literal as it
 * is and asks the resolver only for other names.
 */
#include "client/core/ClientHelpers.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QLoggingCategory>
#include <QNetworkInterface>

#ifdef VELMORA_HAVE_MULTIMEDIA
#include <QAudioDevice>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>
#endif

Q_LOGGING_CATEGORY(lcSound, "velmora.client.sound")

namespace {

QString firstIPv4(const QString& name) {
    QHostAddress literal;
    // An IPv4 literal comes back in Qt's canonical form with no lookup. An IPv6 literal falls
    // through to the resolver, and the loop then skips it.
    if (literal.setAddress(name) && literal.protocol() == QAbstractSocket::IPv4Protocol)
        return literal.toString();
    // QHostInfo::fromName blocks the calling thread until the lookup ends. Only the first IPv4
    // entry in the resolver's order is used.
    const QHostInfo info = QHostInfo::fromName(name);
    for (const QHostAddress& a : info.addresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol) return a.toString();
    return {};
}

} // namespace

QString hostIPv4(const QString& name) {
    const QString n = name.isEmpty() ? QHostInfo::localHostName() : name;
    if (n.isEmpty()) return {};
    return firstIPv4(n);
}

bool resolveIPv4(const QString& name, QString& ip) {
    if (name.trimmed().isEmpty()) return false;
    const QString r = firstIPv4(name.trimmed());
    if (r.isEmpty()) return false;
    ip = r;
    return true;
}

bool isDottedIPv4(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4) return false;
    for (const QString& p : parts) {
        // The length check rejects "0001". The digit loop catches text that toInt accepts, such as
        // "-0", which parses as 0 and passes the range check.
        if (p.isEmpty() || p.size() > 3) return false;
        bool ok = false;
        const int v = p.toInt(&ok);
        if (!ok || v < 0 || v > 255) return false;
        for (QChar c : p)
            if (!c.isDigit()) return false;
    }
    return true;
}

QString formatAdapterTag(const QByteArray& mac) {
    if (mac.size() < 6) return {};
    // The cast goes through quint8 so that a byte of 0x80 or more does not sign-extend before it
    // is shifted.
    const auto b = [&](int i) { return quint32(quint8(mac[i])); };
    const quint32 first = b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24);
    const quint32 last = b(4) | (b(5) << 8);
    // Neither number is zero-padded, so tag lengths vary. For example, 01-02-03-00-05-06 gives
    // 0x00030201 as "30201" and 0x0605 as "605", which makes "30201605".
    return QString::number(first, 16) + QString::number(last, 16);
}

QString machineAdapterTag() {
    for (const QNetworkInterface& nif : QNetworkInterface::allInterfaces()) {
        const auto flags = nif.flags();
        // Interfaces are tried in the order allInterfaces returns them, and the first one that
        // qualifies wins.
        if (!(flags & QNetworkInterface::IsUp) || (flags & QNetworkInterface::IsLoopBack)) continue;
        const QString hw = nif.hardwareAddress();
        // The ':' or '-' separators are removed so fromHex sees bare digits. An interface with no
        // hardware address yields an empty array, which the size check then skips.
        const QByteArray mac = QByteArray::fromHex(hw.toLatin1().replace(':', "").replace('-', ""));
        if (mac.size() != 6 || mac == QByteArray(6, '\0')) continue;
        return formatAdapterTag(mac);
    }
    return {};
}

bool playSoundFile(const QString& file) {
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        qCWarning(lcSound) << "alert sound not found:" << (file.isEmpty() ? QStringLiteral("(none)") : file);
        return false;
    }
#ifdef VELMORA_HAVE_MULTIMEDIA
    // With no application object, or with no audio output, nothing plays. The result is still true
    // because the file exists.
    if (!QCoreApplication::instance()) return true;
    // Without an output device an effect reports "playing" for ever and would never be freed.
    if (QMediaDevices::audioOutputs().isEmpty()) return true;
    // One effect per file, kept alive so the sound plays to its end, and not beyond a minute
    // whatever the device reports.
    auto* effect = new QSoundEffect(QCoreApplication::instance());
    // The timer has the effect as its context, so it is cancelled if the effect is deleted first.
    // Calling deleteLater twice is harmless.
    QTimer::singleShot(60000, effect, &QObject::deleteLater);
    QObject::connect(effect, &QSoundEffect::playingChanged, effect, [effect] {
        // The Loading test stops a not-playing change during loading from freeing the effect
        // before the Ready status arrives and starts playback.
        if (!effect->isPlaying() && effect->status() != QSoundEffect::Loading) effect->deleteLater();
    });
    QObject::connect(effect, &QSoundEffect::statusChanged, effect, [effect] {
        if (effect->status() == QSoundEffect::Error)
            effect->deleteLater();
        else if (effect->status() == QSoundEffect::Ready)
            effect->play();
    });
    // Both connections exist before the source is set, so no status change that setSource causes
    // is missed.
    effect->setSource(QUrl::fromLocalFile(file));
#endif
    return true;
}

QString chineseWeekday(const QDate& date) {
    static const char16_t* const names[] = {u"日", u"一", u"二", u"三", u"四", u"五", u"六"};
    // Sunday's 7 % 7 is 0, which picks the first name, and Monday picks index 1. An invalid date
    // has dayOfWeek 0, so it also gets Sunday's name.
    const int dow = date.dayOfWeek() % 7; // Qt: Monday 1 ... Sunday 7
    return QStringLiteral("星期") + QString::fromUtf16(names[dow]);
}

bool isWebPageUrlAllowed(const QUrl& url) {
    // Requiring a host rejects relative URLs and URLs without a host, such as "http:page".
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QString trayPlainText(const QString& text) {
    QString out = text;
    // The full-width code points U+FF1C, U+FF1E and U+FF06 look like the ASCII characters but are
    // not markup. None of them contains '&', so the order of the replacements does not matter.
    out.replace(QLatin1Char('<'), QChar(0xFF1C)).replace(QLatin1Char('>'), QChar(0xFF1E));
    out.replace(QLatin1Char('&'), QChar(0xFF06));
    return out;
}
