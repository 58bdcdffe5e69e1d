/*
 * Loads Qt's own qtbase translation for a Chinese locale. It tries Qt's installed translation
 * folder first and a "translations" folder beside the executable second. The first translator that
 * loads is installed, and the base name of its file is returned.
 */
#include "client/ui/common/Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QTranslator>

Q_LOGGING_CATEGORY(lcTranslations, "velmora.client.translations")

namespace ui {

QString installQtTranslations(QCoreApplication* app, const QLocale& locale) {
    // A locale that is not Chinese is replaced by zh_CN, so en_US loads qtbase_zh_CN; zh_TW stays
    // as it is.
    const QLocale chosen =
        locale.language() == QLocale::Chinese ? locale : QLocale(QLocale::Chinese, QLocale::China);
    const QStringList folders = {
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations"))};
    for (const QString& folder : folders) {
        // Parenting to app keeps an installed translator alive as long as the application; one
        // that fails to load is deleted before the next folder is tried.
        auto* translator = new QTranslator(app);
        if (translator->load(chosen, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            app->installTranslator(translator);
            // completeBaseName drops the folder and the ".qm" suffix, so ".../qtbase_zh_CN.qm"
            // gives "qtbase_zh_CN".
            const QString name = QFileInfo(translator->filePath()).completeBaseName();
            qCInfo(lcTranslations) << "Qt's texts from" << translator->filePath();
            return name;
        }
        delete translator;
    }
    qCWarning(lcTranslations) << "no translation of Qt's texts for" << chosen.name()
                              << "(the package qt6-translations-l10n provides them)";
    return {};
}

} // namespace ui
