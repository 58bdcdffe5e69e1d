#pragma once

// "查找服务器": finds the servers on the network and keeps the one the user chooses.
//
// It sweeps for servers, lists the ones that answered and keeps the one the user confirms as the
// client's server (address, and the port the sweep used). The sweep and its rules are
// ServerDiscovery's; this window shows and forwards.

#include <QDialog>

class ClientSettings;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;
class ServerDiscovery;

class FindServerDialog : public QDialog {
    Q_OBJECT
public:
    FindServerDialog(ClientSettings* settings, QWidget* parent = nullptr);

    // Opens the dialog modally; true when a server was chosen and stored.
    static bool run(ClientSettings* settings, QWidget* parent = nullptr);

    // "重新查找": a new sweep.
    void search();
    // "使用此服务器": stores the selected server and closes with OK.
    void useChosenServer();

    QString chosenServer() const { return m_chosen; }
    ServerDiscovery* discovery() const { return m_discovery; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void onSearchFinished();
    void updateButtons();

    ClientSettings* m_settings;
    ServerDiscovery* m_discovery;
    QTimer* m_progressTimer;
    qint64 m_startedMs = 0;
    bool m_started = false;
    QString m_chosen;

    // Controls; their object names are these names.
    QLabel* m_stateLabel = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QLabel* m_serversLabel = nullptr;
    QListWidget* m_serverList = nullptr;
    QPushButton* m_searchButton = nullptr;
    QPushButton* m_useButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
};
