// The desktop client: settings, the session and the main window.

#include "client/core/ClientSettings.h"
#include "client/core/ClientTexts.h"
#include "client/core/DateText.h"
#include "client/core/SecretStore.h"
#include "client/core/WindowPlacement.h"
#include "client/core/organisation/OrganisationModel.h"
#include "client/core/session/ClientSession.h"
#include "client/ui/common/Translations.h"
#include "client/ui/main/MainWindow.h"

#include <QApplication>
#include <QStandardPaths>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velmora-client"));
    QApplication::setOrganizationName(QStringLiteral("tarvok"));
    // No application display name: the desktop would add it to every title that already names
    // the program.
    // The program lives in the tray: closing the window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    // Chinese whatever the desktop's language: Qt's dialogs, their sizes and dates, the date fields.
    QLocale::setDefault(datetext::programLocale());
    ui::installQtTranslations(&app, datetext::programLocale());

    // Clients running side by side open their windows beside each other.
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty()) runtime = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    const placement::InstanceSlot slot(runtime);
    MainWindow::setPlacementSlot(qMax(0, slot.slot()));

    KeychainSecretStore secrets;
    ClientSettings settings(qEnvironmentVariable("VELMORA_CLIENT_SETTINGS"), &secrets);
    settings.load();
    OrganisationModel organisation;
    ClientSession session(&settings, &organisation);
    session.setApplicationTitle(ClientTexts::ProductTitle);

    MainWindow window(&settings, &organisation, &session);
    window.start();
    return app.exec();
}
