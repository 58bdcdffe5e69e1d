#pragma once

// Windows keep their controls to themselves; tests reach a control by its object name.

#include <QObject>
#include <QString>
#include <QtGlobal>

// The child of `window` named `name`; a missing control ends the test run with its name.
template <class T> T* part(const QObject* window, const char* name) {
    T* found = window->findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("%s has no %s named %s", window->metaObject()->className(), T::staticMetaObject.className(),
               name);
    return found;
}

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStringList>
#include <QTextEdit>
#include <QWidget>

// The fields and buttons of `window` that a screen reader would not name as their caption says:
// a field without a name (from setAccessibleName or its label's buddy), a button whose name is
// not its caption. Empty when every one is named.
// A caption of words; one of signs only ("...", ">") says nothing, and its button is named for
// what it does instead.
inline bool captionSays(const QString& caption) {
    for (QChar c : caption)
        if (c.isLetterOrNumber()) return true;
    return false;
}

inline QStringList controlsWithoutTheirNames(QWidget* window) {
    QStringList out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->objectName().startsWith(QLatin1String("qt_")) || qobject_cast<QScrollBar*>(w) ||
            w->inherits("QTableCornerButton") || !w->isVisibleTo(window))
            continue;
        const bool field = qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
                           qobject_cast<QTextEdit*>(w) || qobject_cast<QComboBox*>(w) ||
                           qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QAbstractSlider*>(w);
        auto* button = qobject_cast<QAbstractButton*>(w);
        if (!field && !button) continue;
        if (qobject_cast<QLineEdit*>(w) && qobject_cast<QComboBox*>(w->parentWidget())) continue;
        if (qobject_cast<QLineEdit*>(w) && qobject_cast<QAbstractSpinBox*>(w->parentWidget())) continue;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
        const QString name = face ? face->text(QAccessible::Name) : QString();
        const QString where =
            w->objectName() + QLatin1Char('/') + QLatin1String(w->metaObject()->className());
        if (name.trimmed().isEmpty())
            out << where + QStringLiteral(" has no name");
        else if (button && !captionSays(name))
            out << where + QStringLiteral(" is named only by signs (\"%1\")").arg(name);
        else if (button && captionSays(button->text()) &&
                 name != QString(button->text()).remove(QLatin1Char('&')))
            out << where + QStringLiteral(" is named \"%1\", captioned \"%2\"").arg(name, button->text());
    }
    return out;
}
