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
