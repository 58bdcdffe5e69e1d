#pragma once

// "在线升级": downloads the server's update package and hands it to the updater.
//
// The download shows its progress; when the user chooses "安装" the package goes to the updater
// (UpdateHandOff). run() is true when the updater was started, so that the client makes way for
// it; when it cannot be started the client says so and keeps running.

#include <QDialog>

class ClientSettings;
class QLabel;
class QProgressBar;
class QPushButton;
class UpdateDownload;

class UpdateDialog : public QDialog {
    Q_OBJECT
public:
    // dataFolder: where the package goes outside Windows; empty = the client's data folder.
    UpdateDialog(ClientSettings* settings, QWidget* parent = nullptr, const QString& dataFolder = {});

    static bool run(ClientSettings* settings, QWidget* parent = nullptr);

    // Starts (or restarts) the download from the configured server.
    void startDownload();
    // "安装": the hand-off; closes with OK when the updater was started.
    void install();

    UpdateDownload* download() const { return m_download; }
    QString packageFile() const { return m_package; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    ClientSettings* m_settings;
    UpdateDownload* m_download;
    QString m_dataFolder;
    QString m_package;
    bool m_started = false;

    // Controls; their object names are these names.
    QLabel* m_stateLabel = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QLabel* m_detailsLabel = nullptr;
    QPushButton* m_retryButton = nullptr;
    QPushButton* m_installButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
};
