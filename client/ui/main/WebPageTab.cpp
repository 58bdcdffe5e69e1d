/*
 * Shows the server's web page in the web page tab. Builds with the web engine show it in an
 * embedded view. Other builds show a clickable link that is opened by the desktop's handler. Every
 * address passes isWebPageUrlAllowed both before it is shown and again when its link is followed.
 * clear() returns the tab to the before-login note, and navigate() starts from it whenever an
 * address is empty or refused.
 */
#include "client/ui/main/WebPageTab.h"

#include "client/core/ClientHelpers.h"
#include "client/core/ClientTexts.h"

#include <QDesktopServices>
#include <QLabel>
#include <QVBoxLayout>

#ifdef VELMORA_HAVE_WEBENGINE
#include <QWebEngineView>
#endif

namespace ui {

WebPageTab::WebPageTab(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
#ifdef VELMORA_HAVE_WEBENGINE
    auto* view = new QWebEngineView(this);
    m_view = view;
    layout->addWidget(view, 1);
    view->hide();
#endif
    m_note = new QLabel(this);
    m_note->setWordWrap(true);
    m_note->setTextFormat(Qt::PlainText);
    m_link = new QLabel(this);
    m_link->setWordWrap(true);
    m_link->setTextFormat(Qt::RichText);
    // With external opening off, a click only emits linkActivated, so the handler below decides.
    m_link->setOpenExternalLinks(false); // followed only after the scheme check
    m_link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(m_link, &QLabel::linkActivated, this, &WebPageTab::onLinkActivated);
    layout->addWidget(m_note);
    layout->addWidget(m_link);
    layout->addStretch(1);
    clear();
}

bool WebPageTab::hasEmbeddedBrowser() const {
    return m_view != nullptr;
}

void WebPageTab::clear() {
    m_url = QUrl();
    m_note->setText(ClientTexts::WebPageBeforeLogin);
    m_note->show();
    m_link->clear();
    m_link->hide();
#ifdef VELMORA_HAVE_WEBENGINE
    // Loading about:blank drops the previous page along with hiding the view.
    static_cast<QWebEngineView*>(m_view)->setUrl(QUrl(QStringLiteral("about:blank")));
    m_view->hide();
#endif
}

void WebPageTab::navigate(const QUrl& url) {
    // An empty or refused address clears the tab first, then replaces the note with the reason.
    if (url.isEmpty() || !isWebPageUrlAllowed(url)) {
        clear();
        m_note->setText(url.isEmpty() ? ClientTexts::WebPageNotSet : ClientTexts::WebPageRefused);
        return;
    }
    m_url = url;
#ifdef VELMORA_HAVE_WEBENGINE
    m_note->hide();
    m_link->hide();
    m_view->show();
    static_cast<QWebEngineView*>(m_view)->setUrl(url);
#else
    m_note->setText(QStringLiteral("服务器网页："));
    // Both the shown text and the href are HTML-escaped, so characters in the address cannot break
    // the link markup.
    const QString shown = url.toDisplayString().toHtmlEscaped();
    const QString href = QString::fromLatin1(url.toEncoded()).toHtmlEscaped();
    m_link->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(href, shown));
    m_link->show();
#endif
}

// The address is checked again because the link text is rich text. Listeners are told before the
// desktop handler opens it.
void WebPageTab::onLinkActivated(const QString& link) {
    const QUrl url(link);
    if (!isWebPageUrlAllowed(url)) return;
    emit externalOpenRequested(url);
    QDesktopServices::openUrl(url);
}

} // namespace ui
