#pragma once

// The "网签" tab: the web page the server names at login.
//
// With an embedded browser the page is shown in place; otherwise the tab offers a link that opens
// it in the desktop's browser. Either way only http and https addresses are followed: the address
// comes from the network.

#include <QUrl>
#include <QWidget>

class QLabel;

namespace ui {

class WebPageTab : public QWidget {
    Q_OBJECT
public:
    explicit WebPageTab(QWidget* parent = nullptr);

    // Shows `url`; an empty or refused address leaves a short note instead of a page.
    void navigate(const QUrl& url);
    void clear();

    QUrl currentUrl() const { return m_url; }
    bool hasEmbeddedBrowser() const;

signals:
    // Emitted when the fallback link is followed (after the scheme check).
    void externalOpenRequested(const QUrl& url);

private:
    void onLinkActivated(const QString& link);

    QUrl m_url;
    QLabel* m_note = nullptr;
    QLabel* m_link = nullptr;
    QWidget* m_view = nullptr; // the embedded browser, when built with one
};

} // namespace ui
