// Qt's own texts in Chinese: the standard buttons of message boxes and dialogs say 确定/取消,
// whatever the desktop's language.

#include "client/ui/common/Translations.h"

#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

class TestTranslations : public QObject {
    Q_OBJECT
private slots:
    void standardButtonsInChinese_data();
    void standardButtonsInChinese();
};

void TestTranslations::standardButtonsInChinese_data() {
    QTest::addColumn<QLocale>("system");
    QTest::addColumn<QString>("file");
    QTest::newRow("English desktop") << QLocale(QLocale::English, QLocale::UnitedStates)
                                     << QStringLiteral("qtbase_zh_CN");
    QTest::newRow("Chinese desktop") << QLocale(QLocale::Chinese, QLocale::China)
                                     << QStringLiteral("qtbase_zh_CN");
    QTest::newRow("Chinese, Taiwan") << QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript,
                                                QLocale::Taiwan)
                                     << QStringLiteral("qtbase_zh_TW");
}

void TestTranslations::standardButtonsInChinese() {
    QFETCH(QLocale, system);
    QFETCH(QString, file);
    // Snapshot of the translators the application already owns, so that only the ones this row's
    // call added are taken away at the end and earlier rows leave nothing behind.
    const auto before = qApp->findChildren<QTranslator*>();
    const QString loaded = ui::installQtTranslations(qApp, system);
    QCOMPARE(loaded, file);
    // Button texts are checked only for the simplified-Chinese rows; for the zh_TW row, only the
    // file name the installer reports is compared.
    if (file.endsWith(QLatin1String("zh_CN"))) {
        QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("x"),
                        QMessageBox::Ok | QMessageBox::Cancel);
        QCOMPARE(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
        QCOMPARE(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
        QDialogButtonBox buttons(QDialogButtonBox::Yes | QDialogButtonBox::No);
        // The Yes text may carry an ampersand accelerator; removing every '&' and keeping the
        // first character compares only the leading 是, whatever follows it.
        QCOMPARE(buttons.button(QDialogButtonBox::Yes)->text().remove(QLatin1Char('&')).left(1),
                 QStringLiteral("是"));
    }
    // Each call adds its own translator; take them away again for the next row.
    for (QTranslator* t : qApp->findChildren<QTranslator*>())
        if (!before.contains(t)) {
            qApp->removeTranslator(t);
            delete t;
        }
}

// QTEST_MAIN creates the application object that qApp refers to in the test above.
QTEST_MAIN(TestTranslations)
#include "tst_client_translations.moc"
