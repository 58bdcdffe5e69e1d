/*
 * Loads, repairs and saves the client's lasting settings in QSettings, which is an INI file when a
 * path is given and the platform store otherwise. The login and proxy passwords stay out of that
 * store whenever a SecretStore is available. load() comes first: it fills the public fields,
 * writes missing defaults back, moves any password found in the file into the secret store, and
 * resolves the server and proxy names. Every later call opens its own short-lived QSettings
 * through openStore() and writes only its own keys. proxy() and targetHost() read the resulting
 * fields for the connection.
 */
#include "client/core/ClientSettings.h"

#include "client/core/ClientHelpers.h"
#include "client/core/PasswordCipher.h"
#include "client/core/SecretStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSettings>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcSettings, "velmora.client.settings")

const char* const ClientSettings::DefaultDesKey = "kmwz";
const QString ClientSettings::ProxySecretAccount = QStringLiteral(" ProxyPassword");

namespace {

const QString kLogin = QStringLiteral("Login/");
const QString kProxyPassword = QStringLiteral("Login/ProxyPassword");
const QString kFormStore = QStringLiteral("FormStore/");

// Reads a value, writing the default first when it is missing.
QString valueOrDefault(QSettings& st, const QString& key, const QString& def) {
    // A missing key is written back so that the default becomes visible in the store. A key that
    // is present but empty gives an empty string, not def.
    if (!st.contains(key)) {
        st.setValue(key, def);
        return def;
    }
    return st.value(key).toString();
}

int toIntOr(const QString& text, int fallback, bool* ok = nullptr) {
    bool good = false;
    // The text is trimmed so that " 180 " parses. Text that does not parse, such as "abc", gives
    // the fallback and sets ok to false.
    const int v = text.trimmed().toInt(&good);
    if (ok) *ok = good;
    return good ? v : fallback;
}

} // namespace

ClientSettings::ClientSettings(QString storePath, SecretStore* secrets)
    : m_storePath(std::move(storePath)), m_secrets(secrets) {
    // An explicit path wins. The environment variable is read only here, once per object.
    if (m_storePath.isEmpty()) m_storePath = qEnvironmentVariable("VELMORA_CLIENT_SETTINGS");
}

ClientSettings::~ClientSettings() = default;

std::unique_ptr<QSettings> ClientSettings::openStore() const {
    // A non-empty path always means an INI file, whatever the platform.
    if (!m_storePath.isEmpty()) return std::make_unique<QSettings>(m_storePath, QSettings::IniFormat);
#ifdef Q_OS_WIN
    // The user's own hive: no administrator rights are needed to keep one's settings.
    return std::make_unique<QSettings>(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\") + QLatin1String(AppKey), QSettings::NativeFormat);
#else
    // AppKey is passed as the organization and "Velmora" as the application name.
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QLatin1String(AppKey),
                                       QStringLiteral("Velmora"));
#endif
}

void ClientSettings::load() {
    // Folders.
    ApplicationPath =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    // The trailing '/' lets callers append file names directly.
    if (!ApplicationPath.endsWith(QLatin1Char('/'))) ApplicationPath += QLatin1Char('/');
    QString dataDir = QFileInfo(m_storePath).absolutePath();
    if (m_storePath.isEmpty())
        dataDir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    // This fallback to the program folder applies only when the platform reports no writable
    // location.
    if (dataDir.isEmpty()) dataDir = ApplicationPath;
    SoundPath = QDir(dataDir).filePath(QStringLiteral("Sound"));
    MsgPath = QDir(dataDir).filePath(QStringLiteral("Msg"));
    // The results of mkpath are ignored, so a folder that cannot be made is simply absent.
    QDir().mkpath(SoundPath);
    QDir().mkpath(MsgPath);
    // The tag is computed only while MACNO is empty, so calling load again keeps the first tag.
    if (MACNO.isEmpty()) MACNO = machineAdapterTag();

    auto st = openStore();
    // On a store error the folders are set, but every value keeps its previous value or its
    // default, and nothing is written.
    if (st->status() != QSettings::NoError) {
        qCWarning(lcSettings) << "settings store cannot be read; defaults in force";
        return;
    }
    // Reset at every start, so closeEndsProgram is true only after something writes "1" following
    // load.
    st->setValue(QStringLiteral("CLose"), QStringLiteral("0"));

    LoginName = st->value(kLogin + QStringLiteral("UserName")).toString().trimmed();
    const QString storedHex = st->value(kLogin + QStringLiteral("Password")).toString();
    // SavePass needs exactly "1". Hint, by contrast, is on for anything except "0", including a
    // missing key.
    SavePass = st->value(kLogin + QStringLiteral("SavePass")).toString() == QLatin1String("1");
    LoginState = valueOrDefault(*st, kLogin + QStringLiteral("LoginState"), QString::fromUtf8(StateOnline));
    Hint = st->value(kLogin + QStringLiteral("Hint")).toString() != QLatin1String("0");
    HostName = st->value(kLogin + QStringLiteral("HostName")).toString().trimmed();
    ServerPort = toIntOr(valueOrDefault(*st, kLogin + QStringLiteral("ServerPort"), QStringLiteral("0")), 0);
    const int cat =
        toIntOr(valueOrDefault(*st, kLogin + QStringLiteral("ProxyCategory"), QStringLiteral("0")), 0);
    // A stored value outside 0 to 4, such as 7 or -1, becomes pcNone in memory, but the store
    // keeps the bad value.
    ProxyCategory = (cat >= pcNone && cat <= pcHTTP) ? TProxyCategory(cat) : pcNone;
    ProxyAddress = st->value(kLogin + QStringLiteral("ProxyAddress")).toString().trimmed();
    ProxyUsername = st->value(kLogin + QStringLiteral("ProxyUsername")).toString();
    // Presence is recorded on its own because a key holding an empty string must still be removed
    // further down.
    const bool proxyPasswordInFile = st->contains(kProxyPassword);
    const QString fileProxyPassword = st->value(kProxyPassword).toString();
    ProxyPort =
        toIntOr(valueOrDefault(*st, kLogin + QStringLiteral("ProxyPort"), QStringLiteral("1080")), 1080);
    MsgSound = valueOrDefault(*st, kLogin + QStringLiteral("MsgSound"), QStringLiteral("Type.wav"));

    bool ok = false;
    MsgTime = toIntOr(valueOrDefault(*st, kLogin + QStringLiteral("MsgTime"), QStringLiteral("6")), 6, &ok);
    // A value of "0", "-5" or "x" becomes 6 and is also repaired in the store.
    if (!ok || MsgTime <= 0) {
        MsgTime = 6;
        st->setValue(kLogin + QStringLiteral("MsgTime"), 6);
    }
    DontPlaySound = valueOrDefault(*st, kLogin + QStringLiteral("DontPlaySound"), QStringLiteral("0")) ==
                    QLatin1String("1");
    AutoConnectInterval = toIntOr(
        valueOrDefault(*st, kLogin + QStringLiteral("AutoConnectInterval"), QStringLiteral("180")), 180, &ok);
    if (!ok || AutoConnectInterval <= 0) {
        // A zero interval would make reconnection spin.
        AutoConnectInterval = 180;
        st->setValue(kLogin + QStringLiteral("AutoConnectInterval"), QStringLiteral("180"));
    }
    DontAutoConnect = valueOrDefault(*st, kLogin + QStringLiteral("DontAutoConnect"), QStringLiteral("0")) ==
                      QLatin1String("1");
    // DESKEY is the key for both decrypting and encrypting the remembered login password.
    DESKEY = valueOrDefault(*st, kLogin + QStringLiteral("DESKEY"), QLatin1String(DefaultDesKey));

    // The remembered password. A value left in the settings file by an older client is moved
    // into the secret store (or dropped when there is none); the settings keep no password.
    Password.clear();
    QString hex;
    // A password found in the file is blanked there even when no secret store is available. In
    // that case it lives only in memory for this run. The result of the write is not checked.
    if (!storedHex.isEmpty()) {
        st->setValue(kLogin + QStringLiteral("Password"), QString());
        hex = storedHex;
        if (m_secrets && m_secrets->available() && !LoginName.isEmpty())
            m_secrets->write(LoginName, storedHex);
    } else if (SavePass && m_secrets && !LoginName.isEmpty()) {
        // The secret store is consulted only when SavePass is set. A missing entry leaves hex
        // empty and Password empty.
        if (auto v = m_secrets->read(LoginName)) hex = *v;
    }
    // When decryption fails, the entry is removed from the secret store so that the next start
    // does not try it again.
    if (!hex.isEmpty() && !tryDESryStrHex(hex, DESKEY, &Password)) {
        qCWarning(lcSettings) << "stored password is not valid hexadecimal; dropped";
        if (m_secrets && !LoginName.isEmpty()) m_secrets->remove(LoginName);
        Password.clear();
    }

    // The proxy password. One found in the settings file (an older client, or a run without a
    // secret store) is moved into the store; without a store it stays where it is, privately.
    if (canRememberPassword()) {
        if (!fileProxyPassword.isEmpty()) {
            ProxyPassword = fileProxyPassword;
            // The copy in the file is removed only after the store has accepted the password.
            // Otherwise it stays in the file, made private.
            if (m_secrets->write(ProxySecretAccount, fileProxyPassword))
                st->remove(kProxyPassword);
            else
                keepProxyPasswordInFile(*st);
        } else {
            // A key that holds an empty string is removed so the file keeps no proxy password
            // entry at all.
            if (proxyPasswordInFile) st->remove(kProxyPassword);
            ProxyPassword = m_secrets->read(ProxySecretAccount).value_or(QString());
        }
    } else {
        ProxyPassword = fileProxyPassword;
        if (!ProxyPassword.isEmpty()) keepProxyPasswordInFile(*st);
    }

    // HostIP is cleared first because resolveIPv4 leaves its output unchanged on failure. Without
    // this, an address from an earlier load would remain.
    HostIP.clear();
    resolveIPv4(HostName, HostIP);
    // When resolution fails, the resolved address stays as typed, so proxy() always has something
    // to hand over.
    ProxyAddressResolved = ProxyAddress;
    if (!ProxyAddress.isEmpty()) resolveIPv4(ProxyAddress, ProxyAddressResolved);
    // One sync here also flushes the defaults and repairs written above.
    st->sync();
}

void ClientSettings::keepProxyPasswordInFile(QSettings& st) {
    // The file is made private before the password is written into it (rewrites of the file
    // keep its permissions), and once more in case it was only created now.
    const auto makePrivate = [&st] {
#ifdef Q_OS_UNIX
        if (st.format() == QSettings::IniFormat && QFileInfo::exists(st.fileName()))
            QFile::setPermissions(st.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
    };
    // The first sync puts the file on disk so it exists before its permissions are narrowed.
    st.sync();
    makePrivate();
    st.setValue(kProxyPassword, ProxyPassword);
    st.sync();
    makePrivate();
    // The log line is written once per object, however often the password is kept in the file.
    if (!m_toldProxyPasswordInFile) {
        m_toldProxyPasswordInFile = true;
        qCInfo(lcSettings).noquote() << "no secret store: the proxy password is kept in the settings file"
                                     << st.fileName() << "readable by its owner only";
    }
}

bool ClientSettings::canAutoLogin() const {
    // Password is non-empty only after load decrypted a stored value or storeLoginChoice set one.
    return SavePass && !LoginName.isEmpty() && !HostName.isEmpty() && !Password.isEmpty();
}

bool ClientSettings::canRememberPassword() const {
    return m_secrets && m_secrets->available();
}

QString ClientSettings::storedLoginName() const {
    auto st = openStore();
    return st->value(kLogin + QStringLiteral("UserName")).toString();
}

bool ClientSettings::storeLoginChoice(const QString& userName, const QString& password, bool savePassword,
                                      const QString& loginState) {
    const QString name = userName.trimmed();
    auto st = openStore();
    // The previous name is read before it is overwritten. When the user changes, that name's
    // secret entry is removed below.
    const QString previous = st->value(kLogin + QStringLiteral("UserName")).toString().trimmed();
    st->setValue(kLogin + QStringLiteral("UserName"), name);
    // The file's Password key is blanked on every call, so the file never holds the login
    // password.
    st->setValue(kLogin + QStringLiteral("Password"), QString());
    bool remembered = true;
    if (m_secrets && !previous.isEmpty() && previous != name) m_secrets->remove(previous);
    if (savePassword) {
        QString hex;
        try {
            // A CipherError leaves hex empty, which makes remembered false.
            hex = encryptToHex(password.trimmed(), DESKEY);
        } catch (const CipherError&) {
            hex.clear();
        }
        // Without a secret store, "SavePass" is written as "0", but the chosen LoginState is still
        // stored.
        remembered = m_secrets && !hex.isEmpty() && m_secrets->write(name, hex);
        st->setValue(kLogin + QStringLiteral("SavePass"),
                     remembered ? QStringLiteral("1") : QStringLiteral("0"));
        st->setValue(kLogin + QStringLiteral("LoginState"), loginState.trimmed());
    } else {
        if (m_secrets) m_secrets->remove(name);
        st->setValue(kLogin + QStringLiteral("SavePass"), QStringLiteral("0"));
        st->setValue(kLogin + QStringLiteral("LoginState"), QString::fromUtf8(StateOnline));
    }
    // Password keeps the clear text in memory even when it could not be remembered, so this
    // session can still use it.
    SavePass = savePassword && remembered;
    LoginName = name;
    Password = password.trimmed();
    LoginState = loginState.trimmed();
    st->sync();
    return remembered;
}

void ClientSettings::setHint(bool on) {
    Hint = on;
    auto st = openStore();
    // There is no explicit sync here. The QSettings destructor writes the value when st goes out
    // of scope.
    st->setValue(kLogin + QStringLiteral("Hint"), on ? QStringLiteral("1") : QStringLiteral("0"));
}

bool ClientSettings::closeEndsProgram() const {
    auto st = openStore();
    return st->value(QStringLiteral("CLose")).toString() == QLatin1String("1");
}

ClientSettings::WindowBounds ClientSettings::readWindowBounds() const {
    auto st = openStore();
    WindowBounds b;
    auto read = [&](const char* name, std::optional<int>& out) {
        const QString v = st->value(kFormStore + QLatin1String(name)).toString().trimmed();
        bool ok = false;
        const int n = v.toInt(&ok);
        // A missing or non-numeric value leaves the optional empty, so the caller keeps its own
        // default.
        if (ok) out = n;
    };
    read("Left", b.Left);
    read("Top", b.Top);
    read("Width", b.Width);
    return b;
}

void ClientSettings::writeWindowBounds(const QRect& r) {
    auto st = openStore();
    st->setValue(kFormStore + QStringLiteral("Left"), QString::number(r.left()));
    st->setValue(kFormStore + QStringLiteral("Top"), QString::number(r.top()));
    st->setValue(kFormStore + QStringLiteral("Width"), QString::number(r.width()));
    st->setValue(kFormStore + QStringLiteral("Height"), QString::number(r.height()));
}

void ClientSettings::saveConnectionSettings() {
    auto st = openStore();
    st->setValue(kLogin + QStringLiteral("HostName"), HostName);
    st->setValue(kLogin + QStringLiteral("ServerPort"), QString::number(ServerPort));
    st->setValue(kLogin + QStringLiteral("ProxyCategory"), QString::number(int(ProxyCategory)));
    st->setValue(kLogin + QStringLiteral("ProxyAddress"), ProxyAddress);
    st->setValue(kLogin + QStringLiteral("ProxyPort"), QString::number(ProxyPort));
    st->setValue(kLogin + QStringLiteral("ProxyUsername"), ProxyUsername);
    // Removing an empty password from the store also counts as stored, so the key in the file is
    // then removed.
    bool passwordInStore = false;
    if (canRememberPassword()) {
        if (ProxyPassword.isEmpty()) {
            m_secrets->remove(ProxySecretAccount);
            passwordInStore = true;
        } else {
            passwordInStore = m_secrets->write(ProxySecretAccount, ProxyPassword);
        }
    }
    // The file key is also removed when the password is empty and no secret store exists.
    if (passwordInStore || ProxyPassword.isEmpty()) st->remove(kProxyPassword);
    st->setValue(kLogin + QStringLiteral("MsgTime"), MsgTime);
    st->setValue(kLogin + QStringLiteral("MsgSound"), MsgSound);
    st->setValue(kLogin + QStringLiteral("DontPlaySound"),
                 DontPlaySound ? QStringLiteral("1") : QStringLiteral("0"));
    st->setValue(kLogin + QStringLiteral("AutoConnectInterval"), QString::number(AutoConnectInterval));
    st->setValue(kLogin + QStringLiteral("DontAutoConnect"),
                 DontAutoConnect ? QStringLiteral("1") : QStringLiteral("0"));
    // This runs after the other values are set because keepProxyPasswordInFile syncs the file and
    // narrows its permissions.
    if (!passwordInStore && !ProxyPassword.isEmpty()) keepProxyPasswordInFile(*st);
    st->sync();
    // The names are resolved again only after the sync, so a slow lookup cannot delay the save.
    resolveIPv4(HostName, HostIP);
    ProxyAddressResolved = ProxyAddress;
    if (!ProxyAddress.isEmpty()) resolveIPv4(ProxyAddress, ProxyAddressResolved);
}

void ClientSettings::saveMsgTime() {
    auto st = openStore();
    st->setValue(kLogin + QStringLiteral("MsgTime"), MsgTime);
}

ProxySettings ClientSettings::proxy() const {
    ProxySettings p;
    p.ProxyCategory = ProxyCategory;
    // ProxyAddressResolved is empty only when ProxyAddress is empty too, because both save and
    // load copy the typed address before resolving.
    p.ProxyAddress = ProxyAddressResolved.isEmpty() ? ProxyAddress : ProxyAddressResolved;
    p.ProxyPort = ProxyPort;
    p.ProxyUsername = ProxyUsername;
    p.ProxyPassword = ProxyPassword;
    return p;
}

QString ClientSettings::targetHost() const {
    // An empty or unresolved HostIP fails the dotted check, so the connection falls back to the
    // name.
    return isDottedIPv4(HostIP) ? HostIP : HostName;
}

QString ClientSettings::alertSoundFile() const {
    // The user's own copy first, then the sounds installed with the program.
    const QString own = QDir(SoundPath).filePath(MsgSound);
    if (QFileInfo(own).isFile()) return own;
    // Lookup order: the user's SoundPath, then "sounds" beside the program, then the share folder.
    for (const QString& folder : shippedSoundFolders(ApplicationPath)) {
        const QString shipped = QDir(folder).filePath(MsgSound);
        if (QFileInfo(shipped).isFile()) return shipped;
    }
    // The missing path is returned so that playSoundFile can name it in its warning.
    return own;
}

QStringList ClientSettings::shippedSoundFolders(const QString& applicationPath) {
    const QDir app(applicationPath);
    // The relative part resolves against the program folder, so /usr/bin/ leads to
    // /usr/bin/../share/velmora/sounds.
    return {app.filePath(QStringLiteral("sounds")), app.filePath(QStringLiteral("../share/velmora/sounds"))};
}
