// Where the main window opens when several clients run side by side, and the alert sounds that
// come with the program.

#include "client/core/ClientHelpers.h"
#include "client/core/ClientSettings.h"
#include "client/core/WindowPlacement.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class TstPlacementSounds : public QObject {
    Q_OBJECT
private slots:
    void defaultBounds_data() {
        QTest::addColumn<int>("slot");
        QTest::addColumn<int>("left");
        // Width 216: the first at the right edge (1280 - 218), each further one 224 to its left.
        QTest::newRow("first") << 0 << 1062;
        QTest::newRow("second") << 1 << 838;
        QTest::newRow("third") << 2 << 614;
        // Five fit; the sixth starts at the right edge again.
        QTest::newRow("sixth") << 5 << 1062;
    }
    void defaultBounds() {
        QFETCH(int, slot);
        QFETCH(int, left);
        const QRect r = placement::defaultBounds(QRect(0, 0, 1280, 800), slot, 216, 660);
        QCOMPARE(r.left(), left);
        QCOMPARE(r.top(), 70);
        QCOMPARE(r.size(), QSize(216, 660));
        // On a work area that does not start at 0 the window stays inside it.
        const QRect shifted = placement::defaultBounds(QRect(100, 30, 1280, 800), slot, 216, 660);
        QCOMPARE(shifted.topLeft(), r.topLeft() + QPoint(100, 30));
    }

    void instanceSlots() {
        // Each running client holds the first free slot; a slot is free again when its client ends.
        QTemporaryDir dir;
        auto first = std::make_unique<placement::InstanceSlot>(dir.path(), 3);
        placement::InstanceSlot second(dir.path(), 3);
        QCOMPARE(first->slot(), 0);
        QCOMPARE(second.slot(), 1);
        first.reset();
        placement::InstanceSlot third(dir.path(), 3);
        QCOMPARE(third.slot(), 0);
        placement::InstanceSlot fourth(dir.path(), 3);
        QCOMPARE(fourth.slot(), 2);
        placement::InstanceSlot none(dir.path(), 3);
        QCOMPARE(none.slot(), -1);
    }

    void shippedSoundsAreWaveFiles_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("message alert (the default)") << QStringLiteral("Type.wav");
        QTest::newRow("notice") << QStringLiteral("Notice.wav");
    }
    void shippedSoundsAreWaveFiles() {
        // Built beside the program, as an installation has them in share/velmora/sounds.
        QFETCH(QString, name);
        const QString program = qEnvironmentVariable("VELMORA_BINARY_DIR") + QStringLiteral("/client/");
        const QStringList folders = ClientSettings::shippedSoundFolders(program);
        QFile f(QDir(folders.first()).filePath(name));
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
        const QByteArray head = f.read(44);
        QCOMPARE(head.left(4), QByteArray("RIFF"));
        QCOMPARE(head.mid(8, 8), QByteArray("WAVEfmt "));
        QVERIFY(f.size() > 4000); // a sound, not an empty shell
    }

    void alertSoundFoundBesideTheProgram() {
        QTemporaryDir dir;
        ClientSettings s(dir.filePath(QStringLiteral("c.ini")));
        s.load();
        s.ApplicationPath = qEnvironmentVariable("VELMORA_BINARY_DIR") + QStringLiteral("/client/");
        // Nothing in the user's sound folder: the shipped one.
        QVERIFY2(s.alertSoundFile().endsWith(QStringLiteral("/client/sounds/Type.wav")),
                 qPrintable(s.alertSoundFile()));
        // The user's own copy comes first.
        QFile own(QDir(s.SoundPath).filePath(QStringLiteral("Type.wav")));
        QVERIFY(own.open(QIODevice::WriteOnly));
        own.write("RIFF");
        own.close();
        QCOMPARE(s.alertSoundFile(), own.fileName());
        // A name that exists nowhere stays in the user's folder, where playing it says it is missing.
        s.MsgSound = QStringLiteral("Gone.wav");
        QCOMPARE(s.alertSoundFile(), QDir(s.SoundPath).filePath(QStringLiteral("Gone.wav")));
    }

    void missingSoundIsSaid() {
        QTemporaryDir dir;
        const QString missing = dir.filePath(QStringLiteral("Gone.wav"));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("alert sound not found:.*Gone\\.wav")));
        QVERIFY(!playSoundFile(missing));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("alert sound not found:.*\\(none\\)")));
        QVERIFY(!playSoundFile(QString()));
        const QString program =
            qEnvironmentVariable("VELMORA_BINARY_DIR") + QStringLiteral("/client/sounds/Type.wav");
        QVERIFY(playSoundFile(program));
    }
};

QTEST_GUILESS_MAIN(TstPlacementSounds)
#include "tst_client_placement_sounds.moc"
