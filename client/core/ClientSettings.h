#pragma once

#include "common/Values.h"

#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QSettings;
class SecretStore;

enum TProxyCategory { pcNone = 0, pcSocks4 = 1, pcSocks4A = 2, pcSocks5 = 3, pcHTTP = 4 };

// The proxy part of the settings, as the connection needs it.
struct ProxySettings {
    TProxyCategory ProxyCategory = pcNone;
    QString ProxyAddress; // resolved to dotted IPv4 when it resolves
    int ProxyPort = 0;
    QString ProxyUsername; // non-empty switches user/password authentication on
    QString ProxyPassword;
};

// Everything the client keeps between runs, plus the process-wide session values.
// Stored with QSettings: the registry on Windows, the user's configuration folder elsewhere.
// Keys: group "Login" and group "FormStore" below the application key, and "CLose" at its top.
class ClientSettings {
public:
    // storePath empty: the platform store; otherwise an INI file (tests, portable installs).
    explicit ClientSettings(QString storePath = {}, SecretStore* secrets = nullptr);
    ~ClientSettings();

    std::unique_ptr<QSettings> openStore() const;
    QString storePath() const { return m_storePath; }
    void setSecretStore(SecretStore* secrets) { m_secrets = secrets; }
    SecretStore* secretStore() const { return m_secrets; }

    // Start-up: compute folders, write "CLose" = "0", load every value of group "Login" writing
    // each missing default, repair "MsgTime", fetch the remembered password, resolve HostIP and
    // the proxy address.
    void load();

    // True when the start may skip the login dialog ("SavePass" = "1", name and server known).
    bool canAutoLogin() const;

    // The login dialog's choices (the "Login" operation, step 3): user name always; with
    // savePassword the password goes to the secret store and "SavePass" = "1".
    // Returns false when the password could not be remembered (no secret store).
    bool storeLoginChoice(const QString& userName, const QString& password, bool savePassword,
                          const QString& loginState);

    // Whether a secret store answers on this machine: the login password can be remembered and
    // the proxy password stays out of the settings file.
    bool canRememberPassword() const;
    // The user name stored last ("UserName").
    QString storedLoginName() const;

    // "Hint": message pop-ups on/off.
    void setHint(bool on);
    // "CLose" = "1": closing the main window ends the program.
    bool closeEndsProgram() const;
    // Main window bounds under "FormStore" ("Height" is written but never read back).
    struct WindowBounds {
        std::optional<int> Left, Top, Width;
    };
    WindowBounds readWindowBounds() const;
    void writeWindowBounds(const QRect& r);

    // Writes the server, proxy, sound and reconnection values (the settings dialog's store step)
    // and resolves HostIP and the proxy address anew. The proxy password goes to the secret
    // store; without one it stays in the settings file, which is then made private to the user.
    void saveConnectionSettings();
    // "MsgTime" alone (the alert duration changes at once).
    void saveMsgTime();

    ProxySettings proxy() const;
    // The address the connection goes to: HostIP when it is dotted IPv4, otherwise HostName.
    QString targetHost() const;
    // The sound file of an alert: the one in SoundPath, else the one shipped with the program
    // (see shippedSoundFolders), else the SoundPath name of the missing file.
    QString alertSoundFile() const;
    // Where the program's own alert sounds are looked for: "sounds" beside the program, then
    // share/velmora/sounds of an installation.
    static QStringList shippedSoundFolders(const QString& applicationPath);

    // --- values (names as the settings and the process-wide state call them) ---
    QString LoginName;
    QString Password; // clear text, in memory only
    QString LoginState = QString::fromUtf8(StateOnline);
    QString HostName;
    QString HostIP;
    int ServerPort = 0;
    TProxyCategory ProxyCategory = pcNone;
    QString ProxyAddress; // as typed; proxy() gives the resolved one
    QString ProxyAddressResolved;
    int ProxyPort = 1080;
    QString ProxyUsername;
    QString ProxyPassword;
    QString MsgSound = QStringLiteral("Type.wav");
    bool DontPlaySound = false;
    int MsgTime = 6;
    int AutoConnectInterval = 180;
    bool DontAutoConnect = false;
    bool ClientFtp = true;
    QString ftpPath;
    bool SavePass = false;
    bool Hint = true;
    QString DESKEY = QStringLiteral("kmwz");
    QString MACNO;
    QString ApplicationPath; // with a trailing separator
    QString SoundPath;
    QString MsgPath;

    static constexpr const char* AppKey = "tarvok";
    static const char* const DefaultDesKey;
    // The secret store entry of the proxy password. Login names are stored trimmed, so a name
    // with a leading blank never meets a remembered login password.
    static const QString ProxySecretAccount;

private:
    // Keeps the proxy password in the settings file (no secret store): the file becomes
    // readable by its owner only, and the first time this is said in the log.
    void keepProxyPasswordInFile(QSettings& st);

    QString m_storePath;
    SecretStore* m_secrets = nullptr;
    bool m_toldProxyPasswordInFile = false;
};
