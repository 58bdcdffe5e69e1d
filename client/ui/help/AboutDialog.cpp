/*
 * Builds a static about box. It shows the product title and version, the session's server as
 * about::serverText reports it, and an HTML table of the libraries from about::libraries, with a
 * Close button that accepts.
 */
#include "client/ui/help/AboutDialog.h"

#include "client/core/ClientSettings.h"
#include "client/core/ClientTexts.h"
#include "client/core/help/AboutInfo.h"
#include "client/core/session/ClientSession.h"
#include "client/ui/common/CaptionedButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

AboutDialog::AboutDialog(ClientSettings* settings, ClientSession* session, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("AboutDialog"));
    setWindowTitle(QStringLiteral("关于我们"));
    resize(460, 400);

    m_titleLabel = new QLabel(ClientTexts::ProductTitle + QStringLiteral(" 客户端"));
    m_titleLabel->setObjectName(QStringLiteral("LblTitle"));
    QFont big = m_titleLabel->font();
    // The title uses the label's own font, scaled by 1.4 and made bold, so a 10-point font becomes
    // 14-point.
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    m_titleLabel->setFont(big);
    m_versionLabel = new QLabel(QStringLiteral("版本：%1").arg(about::version()));
    m_versionLabel->setObjectName(QStringLiteral("LblVersion"));
    // Plain text format keeps the version and server strings from being read as rich text.
    m_versionLabel->setTextFormat(Qt::PlainText);
    // A null session counts as offline.
    const bool online = session && session->isOnline();
    m_serverLabel =
        new QLabel(QStringLiteral("服务器：%1")
                       .arg(about::serverText(online, settings->targetHost(), settings->ServerPort)));
    m_serverLabel->setObjectName(QStringLiteral("LblServer"));
    m_serverLabel->setTextFormat(Qt::PlainText);

    auto* licencesLabel = new QLabel(QStringLiteral("使用的程序库及其许可证(&L)："));
    m_licences = new QTextBrowser;
    m_licences->setObjectName(QStringLiteral("TBLicences"));
    m_licences->setAccessibleName(QStringLiteral("使用的程序库及其许可证："));
    // Library links open outside the dialog instead of inside the text browser.
    m_licences->setOpenExternalLinks(true);
    licencesLabel->setBuddy(m_licences);
    QString html =
        QStringLiteral("<table cellspacing=4><tr><th align=left>程序库</th><th align=left>版本</th>"
                       "<th align=left>许可证</th></tr>");
    // Each library field is HTML-escaped before it is inserted. All four go through one
    // multi-argument arg call, so a field that contains a %1-style marker is not substituted
    // again.
    for (const about::Library& lib : about::libraries())
        html += QStringLiteral("<tr><td><a href=\"%4\">%1</a></td><td>%2</td><td>%3</td></tr>")
                    .arg(lib.name.toHtmlEscaped(), lib.version.toHtmlEscaped(), lib.licence.toHtmlEscaped(),
                         lib.url.toHtmlEscaped());
    html += QStringLiteral("</table><p>各程序库的许可证全文随其软件包提供（Debian 上见 "
                           "/usr/share/doc/&lt;软件包&gt;/copyright）。</p>");
    m_licences->setHtml(html);

    m_closeButton = new QPushButton(QStringLiteral("关闭(&C)"));
    m_closeButton->setObjectName(QStringLiteral("BTClose"));
    // The accessible name is the caption as spokenCaption renders it, for screen readers.
    m_closeButton->setAccessibleName(ui::spokenCaption(m_closeButton->text()));
    m_closeButton->setDefault(true);
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* root = new QVBoxLayout(this);
    root->addWidget(m_titleLabel);
    root->addWidget(m_versionLabel);
    root->addWidget(m_serverLabel);
    root->addWidget(licencesLabel);
    root->addWidget(m_licences, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(m_closeButton);
    root->addLayout(row);
}
