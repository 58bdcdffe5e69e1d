#pragma once

#include "client/core/ClientSettings.h"

#include <QString>

// The settings dialog's rules, without the dialog: what its controls hold, how "确定" validates
// and stores them, and start-with-the-system.
struct SettingsInput {
    QString HostName;           // EDHostName
    QString ServerPort;         // EDServerPort
    int ProxyCategory = pcNone; // CBProxyCategory item index
    QString ProxyAddress;
    QString ProxyPort;
    QString ProxyUsername;
    QString ProxyPassword;
    QString MsgSound; // EDMsgSound: full path of the sound file
    bool DontPlaySound = false;
    QString AutoConnectInterval;
    bool DontAutoConnect = false;
    bool AutoRun = false;
    int MsgTime = 6;
};

// The settings dialog's fields as it opens with them (server port "3627" when the stored one is 0).
SettingsInput settingsInputFrom(const ClientSettings& s);
// The first failing check's message (caption "提示"), or an empty text when the input is valid.
QString validateSettingsInput(const SettingsInput& in);
// Stores a validated input in memory and in the settings (the dialog's OK, its first two steps); returns
// whether the server (address or port) changed. Start-with-the-system is written as well.
bool applySettingsInput(ClientSettings& s, const SettingsInput& in);
// The proxy port preset when the proxy kind changes: "808" for HTTP, "1080" otherwise.
QString proxyPortPreset(int category);
// Copies a chosen sound file into the sound folder (overwriting); returns the new full path,
// or the source path when the copy failed.
QString copySoundIntoFolder(const QString& source, const QString& soundPath);

// Start with the system: an XDG autostart entry on Linux, the "Orvane" Run value on Windows.
// autostartDir empty = the platform's place; a folder given here is used instead (tests).
bool autoStartEnabled(const QString& autostartDir = {});
// The Exec line of the autostart entry that starts the program at programPath.
QString autostartExecLine(const QString& programPath);
void setAutoStart(bool on, const QString& autostartDir = {});
