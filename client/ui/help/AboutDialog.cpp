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

    LblTitle = new QLabel(ClientTexts::ProductTitle + QStringLiteral(" 客户端"));
    LblTitle->setObjectName(QStringLiteral("LblTitle"));
    QFont big = LblTitle->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    LblTitle->setFont(big);
    LblVersion = new QLabel(QStringLiteral("版本：%1").arg(about::version()));
    LblVersion->setObjectName(QStringLiteral("LblVersion"));
    LblVersion->setTextFormat(Qt::PlainText);
    const bool online = session && session->isOnline();
    LblServer = new QLabel(QStringLiteral("服务器：%1")
                               .arg(about::serverText(online, settings->targetHost(), settings->ServerPort)));
    LblServer->setObjectName(QStringLiteral("LblServer"));
    LblServer->setTextFormat(Qt::PlainText);

    auto* licencesLabel = new QLabel(QStringLiteral("使用的程序库及其许可证(&L)："));
    TBLicences = new QTextBrowser;
    TBLicences->setObjectName(QStringLiteral("TBLicences"));
    TBLicences->setAccessibleName(QStringLiteral("使用的程序库及其许可证："));
    TBLicences->setOpenExternalLinks(true);
    licencesLabel->setBuddy(TBLicences);
    QString html =
        QStringLiteral("<table cellspacing=4><tr><th align=left>程序库</th><th align=left>版本</th>"
                       "<th align=left>许可证</th></tr>");
    for (const about::Library& lib : about::libraries())
        html += QStringLiteral("<tr><td><a href=\"%4\">%1</a></td><td>%2</td><td>%3</td></tr>")
                    .arg(lib.name.toHtmlEscaped(), lib.version.toHtmlEscaped(), lib.licence.toHtmlEscaped(),
                         lib.url.toHtmlEscaped());
    html += QStringLiteral("</table><p>各程序库的许可证全文随其软件包提供（Debian 上见 "
                           "/usr/share/doc/&lt;软件包&gt;/copyright）。</p>");
    TBLicences->setHtml(html);

    BTClose = new QPushButton(QStringLiteral("关闭(&C)"));
    BTClose->setObjectName(QStringLiteral("BTClose"));
    BTClose->setAccessibleName(ui::spokenCaption(BTClose->text()));
    BTClose->setDefault(true);
    connect(BTClose, &QPushButton::clicked, this, &QDialog::accept);

    auto* root = new QVBoxLayout(this);
    root->addWidget(LblTitle);
    root->addWidget(LblVersion);
    root->addWidget(LblServer);
    root->addWidget(licencesLabel);
    root->addWidget(TBLicences, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(BTClose);
    root->addLayout(row);
}
