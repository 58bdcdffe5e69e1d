#pragma once

// "关于我们": the version, the server of the session, the libraries used and their licences.

#include <QDialog>

class ClientSession;
class ClientSettings;
class QLabel;
class QPushButton;
class QTextBrowser;

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    AboutDialog(ClientSettings* settings, ClientSession* session, QWidget* parent = nullptr);

private:
    // Controls; their object names are these names.
    QLabel* m_titleLabel = nullptr;
    QLabel* m_versionLabel = nullptr;
    QLabel* m_serverLabel = nullptr;
    QTextBrowser* m_licences = nullptr;
    QPushButton* m_closeButton = nullptr;
};
