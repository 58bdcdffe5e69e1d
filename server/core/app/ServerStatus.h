#pragma once

#include "server/core/ServerCore.h"

#include <QObject>
#include <QString>
#include <QStringList>

// The texts the server shows about itself: the caption, the state line and the labels of the
// tray window, the services' addresses (window and log), the title and version the command line
// prints and why a second server does not start. ServerCore only reports states;
// this turns them into words, so the window and the headless runner say the same thing.
class ServerStatus : public QObject {
    Q_OBJECT
public:
    explicit ServerStatus(ServerCore& core, QObject* parent = nullptr);

    // Application title and the four-part version shown after it.
    static QString title();
    static QString version();
    // A failing storage (storageError not empty) is shown instead of the listening state.
    static QString stateText(ServerState state, const QString& detail,
                             const QString& storageError = QString());
    static QString caption(ServerPhase phase);
    // Checks the text of the interval field; returns the message to show, or an empty text
    // with *minutes set when the value is usable.
    static QString intervalError(const QString& text, int* minutes);
    // One line per service with the address it listens on ("TCP 0.0.0.0:8086"), or why it does not.
    static QStringList serviceLines(const ServerServices& services);
    // Why a second server on the same data folder does not start; `pid` is the running one's
    // process (0 when unknown).
    static QString alreadyRunningText(const QString& dataDir, qint64 pid);

    QString stateText() const {
        return stateText(m_core.state(), m_core.stateDetail(),
                         m_core.storageFailing() ? m_core.storageError() : QString());
    }
    QString caption() const { return caption(m_core.phase()); }
    QString kindLabel() const;
    QString databaseLabel() const;
    QString portLabel() const;
    QString servicesLabel() const { return serviceLines(m_core.services()).join(QLatin1Char('\n')); }

signals:
    void stateTextChanged(const QString& text);
    void captionChanged(const QString& caption);
    void labelsChanged();

private:
    ServerCore& m_core;
};
