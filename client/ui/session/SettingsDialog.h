#pragma once

// The settings dialog: server, proxy, alert sound and duration, reconnection, start with the system.
//
// The rules (validation, storing, start-up entry) are the core's; this is the window.

#include "client/core/SystemSettings.h"

#include <QDialog>

class ClientSession;
class ClientSettings;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    // session may be null (no session reacts to a changed server then).
    SettingsDialog(ClientSettings* settings, ClientSession* session, QWidget* parent = nullptr);
    ~SettingsDialog() override;

    // The dialog open at the moment, if any: it is opened one instance at a time.
    static SettingsDialog* openInstance();
    // Opens a dialog modally unless one is open already; returns its result (Rejected when
    // another one was open).
    static int showModal(ClientSettings* settings, ClientSession* session, QWidget* parent = nullptr);

    // Fills the controls from the settings (what opening the dialog shows).
    void loadSettings();
    // "确定": validates (the first failure is shown, nothing stored), stores, and when the server
    // changed during a session logs out and offers to log in again. Returns whether it stored.
    bool applySettings();

    SettingsInput currentInput() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Controls, named after the settings they edit; tests find them by their object names
    // ("EDHostName", "BitBtn1", ...).
    QTabWidget* m_tabs = nullptr;
    QSpinBox* m_alertSecondsSpin = nullptr;
    QLineEdit* m_soundEdit = nullptr;
    QToolButton* m_chooseSoundButton = nullptr;
    QToolButton* m_playSoundButton = nullptr;
    QCheckBox* m_dontPlaySoundCheck = nullptr;
    QLineEdit* m_reconnectIntervalEdit = nullptr;
    QCheckBox* m_dontReconnectCheck = nullptr;
    QCheckBox* m_autoStartCheck = nullptr;
    QLineEdit* m_hostEdit = nullptr;
    QLineEdit* m_portEdit = nullptr;
    QComboBox* m_proxyKindCombo = nullptr;
    QGroupBox* m_proxyBox = nullptr;
    QLineEdit* m_proxyAddressEdit = nullptr;
    QLineEdit* m_proxyPortEdit = nullptr;
    QLineEdit* m_proxyUserEdit = nullptr;
    QLineEdit* m_proxyPasswordEdit = nullptr;
    // Shown when no secret store exists and the proxy password stays in the settings file.
    QLabel* m_proxyPasswordInFileNote = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;

    void buildLayout();
    void onProxyKindChosen();
    void updateSoundControls();
    void updateReconnectControls();
    void chooseSoundFile();
    void playSound();
    void onAlertSecondsChanged(int value);

    ClientSettings* m_settings;
    ClientSession* m_session;
    bool m_loading = false;
};
