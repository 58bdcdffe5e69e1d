#pragma once

// Qt's own texts (the buttons of message boxes and standard dialogs, context menus of fields) in
// the program's language.

#include <QLocale>
#include <QString>

class QCoreApplication;

namespace ui {

// Installs Qt's translation for `locale` when it is a Chinese one, otherwise the zh_CN one: the
// program speaks Chinese, so its dialogs do too. Looks in Qt's translation folder, then in
// "translations" beside the program. Returns the name of the file loaded ("qtbase_zh_CN"), or
// an empty text when none was found (the dialogs then stay in English).
QString installQtTranslations(QCoreApplication* app, const QLocale& locale = QLocale::system());

} // namespace ui
