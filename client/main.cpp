// The desktop client: settings, the session and the main window.

#include "client/core/ClientSettings.h"
#include "client/core/ClientTexts.h"
#include "client/core/SecretStore.h"
#include "client/core/organisation/OrganisationModel.h"
#include "client/core/session/ClientSession.h"
#include "client/ui/main/VelmoraImpl.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velmora-client"));
    QApplication::setOrganizationName(QStringLiteral("tarvok"));
    QApplication::setApplicationDisplayName(ClientTexts::ProductTitle);
    // The program lives in the tray: closing the window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    KeychainSecretStore secrets;
    ClientSettings settings(qEnvironmentVariable("VELMORA_CLIENT_SETTINGS"), &secrets);
    settings.load();
    OrganisationModel organisation;
    ClientSession session(&settings, &organisation);
    session.setApplicationTitle(ClientTexts::ProductTitle);

    TFMain window(&settings, &organisation, &session);
    window.start();
    return app.exec();
}
