#pragma once

// The settings dialog: server, proxy, alert sound and duration, reconnection, start with the
// system. The rules (validation, storing, start-up entry) are the core's; this is the window.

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
    void FormShow();
    // "确定": validates (the first failure is shown, nothing stored), stores, and when the server
    // changed during a session logs out and offers to log in again. Returns whether it stored.
    bool BitBtn1Click();

    SystemSetInput currentInput() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Controls, named as the settings they edit; their object names are these names.
    QTabWidget* PageControl1 = nullptr;
    QSpinBox* EMsgTime = nullptr;
    QLineEdit* EDMsgSound = nullptr;
    QToolButton* SBSelFile = nullptr;
    QToolButton* SBPlay = nullptr;
    QCheckBox* CBDontPlaySound = nullptr;
    QLineEdit* EDAutoConnectInterval = nullptr;
    QCheckBox* CBDontAutoConnect = nullptr;
    QCheckBox* CBAutoRun = nullptr;
    QLineEdit* EDHostName = nullptr;
    QLineEdit* EDServerPort = nullptr;
    QComboBox* CBProxyCategory = nullptr;
    QGroupBox* GBProxy = nullptr;
    QLineEdit* EDProxyAddress = nullptr;
    QLineEdit* EDProxyPort = nullptr;
    QLineEdit* EDProxyUsername = nullptr;
    QLineEdit* EDProxyPassword = nullptr;
    // Shown when no secret store exists and the proxy password stays in the settings file.
    QLabel* LblProxyPasswordInFile = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* bsSkinButton2 = nullptr;

    void buildLayout();
    void CBProxyCategoryChange();
    void CBDontPlaySoundClick();
    void CBDontAutoConnectClick();
    void SBSelFileClick();
    void SBPlayClick();
    void UpDown1Changing(int value);

    ClientSettings* m_settings;
    ClientSession* m_session;
    bool m_loading = false;
};
