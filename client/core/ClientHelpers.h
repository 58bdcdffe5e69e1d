#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QUrl>

// Process-wide helpers of the client.

// Dotted IPv4 of the first address of name, or of this machine's own host name when name is
// empty; empty when the name does not resolve.
QString hostIPv4(const QString& name = {});
// True and ip set to the dotted IPv4 of the first address of name; false, ip unchanged, otherwise.
bool resolveIPv4(const QString& name, QString& ip);
// True when text is a dotted IPv4 address.
bool isDottedIPv4(const QString& text);

// The network-adapter tag: the first four bytes of the hardware address as one little-endian
// 32-bit number and the last two as one little-endian 16-bit number, lower-case hex without
// leading zeros, one after the other (00-0C-29-AB-CD-EF -> ab290c00efcd). Empty for no address.
QString formatAdapterTag(const QByteArray& mac);
// The tag of this machine: the first interface that is up, not loopback and has a hardware address.
QString machineAdapterTag();

// Plays a wave file asynchronously. A file that is not there is said in the log and gives false;
// errors of the sound device are ignored.
bool playSoundFile(const QString& file);

// "星期" + "日", "一" ... "六" for Sunday to Saturday.
QString chineseWeekday(const QDate& date);

// The server names the page of the web tab; only http and https pages are opened.
bool isWebPageUrlAllowed(const QUrl& url);

// Text for the tray's notifications and tooltip, which desktops may read as markup: the markup
// characters < > & become their full-width forms, so a name or reason from the server is shown
// as it reads and never interpreted.
QString trayPlainText(const QString& text);
