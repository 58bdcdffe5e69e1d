#pragma once

// What every window test needs: settings in a temporary INI file, a secret store in memory, the
// organisation model, a session, and the message boxes caught instead of shown.

#include "client/core/ClientSettings.h"
#include "client/core/SecretStore.h"
#include "client/core/organisation/OrganisationModel.h"
#include "client/core/session/ClientSession.h"
#include "client/ui/common/UiMessages.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

struct ClientFixture {
    explicit ClientFixture(bool secretStore = true, const QString& host = QString(), int port = 0)
        : secrets(secretStore) {
        // Start-up entries and the like stay inside the temporary folder.
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
        if (!host.isEmpty() || port) {
            QSettings ini(iniPath(), QSettings::IniFormat);
            ini.setValue(QStringLiteral("Login/HostName"), host);
            ini.setValue(QStringLiteral("Login/ServerPort"), QString::number(port));
        }
        settings = std::make_unique<ClientSettings>(iniPath(), &secrets);
        settings->load();
        session = std::make_unique<ClientSession>(settings.get(), &org);
        session->setApplicationTitle(QStringLiteral("Velmora"));
        ui::setMessageHook([this](const ui::ShownMessage& m) {
            messages.append(m);
            return answer;
        });
    }
    ~ClientFixture() {
        ui::setMessageHook({});
        session.reset();
    }

    QString iniPath() const { return dir.filePath(QStringLiteral("client.ini")); }
    QStringList texts() const {
        QStringList out;
        for (const auto& m : messages)
            out << m.text;
        return out;
    }
    // A fresh look at what is stored.
    QString stored(const QString& key) const {
        QSettings ini(iniPath(), QSettings::IniFormat);
        return ini.value(key).toString();
    }

    QTemporaryDir dir;
    MemorySecretStore secrets;
    std::unique_ptr<ClientSettings> settings;
    OrganisationModel org;
    std::unique_ptr<ClientSession> session;
    QList<ui::ShownMessage> messages;
    QMessageBox::StandardButton answer = QMessageBox::Ok;
};
