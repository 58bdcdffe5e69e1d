// The extension agreement at login, and what each extension changes on the session, with hand-made
// peers against the real server: one that speaks only the original records, one that agrees.

#include "common/Commands.h"
#include "server/core/ServerContext.h"
#include "server/core/org/OrgAdmin.h"
#include "tests/support/ProtocolPeer.h"
#include "tests/support/TestServer.h"

#include <QTest>

namespace {

// Logs in and, when `offer` is not empty, names those extensions right after the answer.
std::optional<TCBLoginResult> logIn(ProtocolPeer& peer, const QString& name, ExtensionSet offer) {
    if (!peer.sendLogin(name, name + QStringLiteral("-pw"))) return std::nullopt;
    auto answer = peer.waitForRecord<TCBLoginResult>(skLoginResult);
    if (answer && answer->IsLogin && offer) peer.send(skExtensions, extensionsRecord(offer));
    return answer;
}

// Account rows of the login list that arrive within `ms`.
int employeeRowsWithin(ProtocolPeer& peer, int ms) {
    int rows = 0;
    for (const Frame& f : peer.collect(ms))
        rows += f.code == skSendEmployee ? 1 : 0;
    for (const Frame& f : peer.skipped())
        rows += f.code == skSendEmployee ? 1 : 0;
    return rows;
}

bool anyExtensionCode(const QList<Frame>& frames) {
    for (const Frame& f : frames)
        if (f.code >= skExtensions) return true;
    return false;
}

} // namespace

class TstExtensions : public QObject {
    Q_OBJECT

private slots:
    void agreementAtLogin() {
        TestServer server;
        QString error;
        QVERIFY2(server.start(TestOrg::standard(), &error), qPrintable(error));

        // A refused login carries no mark; an accepted one does.
        ProtocolPeer wrong;
        QVERIFY(wrong.connectTo(server.port()));
        const auto refused = wrong.login(QStringLiteral("alice"), QStringLiteral("nope"));
        QVERIFY(refused && !refused->accepted());
        QVERIFY(!carriesExtensionMark(refused->result));

        // Unknown numbers and ones beyond the count are ignored; the answer names what both know.
        ProtocolPeer alice;
        QVERIFY(alice.connectTo(server.port()));
        const auto answer = logIn(alice, QStringLiteral("alice"), 0);
        QVERIFY(answer && answer->IsLogin);
        QVERIFY(carriesExtensionMark(*answer));
        TCBExtensions offer{};
        offer.Count = 3;
        offer.Ids[0] = int32_t(Extension::OrganisationChanges);
        offer.Ids[1] = 31;
        offer.Ids[2] = -4;
        offer.Ids[3] = int32_t(Extension::FullSpeed); // beyond Count
        QVERIFY(alice.send(skExtensions, offer));
        const auto shared = alice.waitForRecord<TCBExtensions>(skExtensions);
        QVERIFY(shared);
        QCOMPARE(extensionsOf(*shared), extensionSet({Extension::OrganisationChanges}));
        QVERIFY(alice.isConnected());
    }

    void fullSpeedOnlyForClientsThatAsk() {
        // A long pause between records: a paced peer gets the first few, one that asked for full
        // speed the whole list.
        TestServer server;
        TestServer::Options options;
        options.paceMs = 3000;
        QString error;
        QVERIFY2(server.start(TestOrg::standard(), options, &error), qPrintable(error));
        ProtocolPeer paced, fast;
        QVERIFY(paced.connectTo(server.port()));
        QVERIFY(fast.connectTo(server.port()));
        QVERIFY(logIn(paced, QStringLiteral("bob"), 0));
        QVERIFY(logIn(fast, QStringLiteral("alice"), extensionSet({Extension::FullSpeed})));
        QCOMPARE(employeeRowsWithin(fast, 2000), 7);
        QVERIFY(employeeRowsWithin(paced, 500) < 3);
        QVERIFY(!anyExtensionCode(paced.skipped()));
    }

    void organisationChangesReachEachClientAsItCan() {
        // (change) -> whether the tree changed for a client that cannot take rows.
        struct Case {
            const char* name;
            bool treeChanged;
            std::function<int(OrgAdmin&)> change; // returns the account or department it names
        };
        const QList<Case> cases = {
            {"password", false,
             [](OrgAdmin& a) { return a.resetPassword(6, QStringLiteral("new-pw")).ok ? 6 : 0; }},
            {"rights", false,
             [](OrgAdmin& a) {
                 AccountInput in;
                 in.name = QStringLiteral("卡罗尔");
                 in.levelId = 1;
                 in.sendId = 3;
                 in.boardId = 1;
                 return a.editAccount(6, in).ok ? 6 : 0;
             }},
            {"account added", true,
             [](OrgAdmin& a) {
                 AccountInput in;
                 in.login = QStringLiteral("dave");
                 in.name = QStringLiteral("戴夫");
                 in.password = QStringLiteral("dave-pw");
                 in.deptId = 2;
                 in.levelId = 1;
                 in.sendId = 1;
                 return a.addAccount(in).id;
             }},
            {"department added", true,
             [](OrgAdmin& a) { return a.addDepartment(QStringLiteral("财务部"), 1).id; }},
            {"department moved", true, [](OrgAdmin& a) { return a.moveDepartment(2, 0).ok ? 2 : 0; }},
        };
        for (const Case& c : cases) {
            TestServer server;
            QString error;
            QVERIFY2(server.start(TestOrg::standard(), &error), qPrintable(error));
            ProtocolPeer original, agreeing;
            QVERIFY(original.connectTo(server.port()));
            QVERIFY(agreeing.connectTo(server.port()));
            QVERIFY(original.login(QStringLiteral("bob"), QStringLiteral("bob-pw"))->accepted());
            QVERIFY(logIn(agreeing, QStringLiteral("alice"), Session::ServerExtensions));
            QVERIFY(agreeing.waitForRecord<TCBExtensions>(skExtensions));

            OrgAdmin admin(server.database(), server.context().org);
            const int id = c.change(admin);
            QVERIFY2(id > 0, c.name);

            // The agreeing client gets the row at once and keeps its session.
            const bool department = QByteArray(c.name).startsWith("department");
            if (department) {
                const auto row = agreeing.waitForRecord<TCBBranchChanged>(
                    skBranchChanged, [id](const TCBBranchChanged& r) { return r.BranchData.ID == id; });
                QVERIFY2(row && !row->Removed, c.name);
            } else if (QByteArray(c.name) != "password") {
                const auto row = agreeing.waitForRecord<TCBEmployeeChanged>(
                    skEmployeeChanged, [id](const TCBEmployeeChanged& r) { return r.EmployeeData.ID == id; });
                QVERIFY2(row && !row->Removed, c.name);
                QCOMPARE(row->EmployeeData.Password.size(), 0);
            }

            if (c.treeChanged) {
                // The original client is told to load the organisation again, then closed.
                const auto stopped = original.waitForRecord<TCBLoginResult>(skLoginResult, 15000);
                QVERIFY2(stopped, c.name);
                QCOMPARE(stopped->Result.toString(), QStringLiteral("服务器已停止！"));
                QVERIFY(original.waitForClosed());
                QVERIFY(!anyExtensionCode(original.skipped()));
            } else {
                // Longer than the closes of a changed tree are spread over: nobody is closed.
                const QList<Frame> seen = original.collect(6000);
                QVERIFY2(original.isConnected(), c.name);
                QVERIFY(!anyExtensionCode(seen));
                for (const Frame& f : seen)
                    QVERIFY2(f.code != skLoginResult, c.name);
            }
            QVERIFY2(agreeing.isConnected(), c.name);
            server.stop();
        }
    }
};

QTEST_GUILESS_MAIN(TstExtensions)
#include "tst_extensions.moc"
