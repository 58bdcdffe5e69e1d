// Every code a client may send over TCP (the command list's codes with a record or CodeAlone
// towards the server) has a handler in the registry the server is built with. A code without
// one is read and dropped without a word: the client waits for an answer that never comes.

#include "common/CommandTable.h"
#include "server/core/handlers/HandlerRegistry.h"
#include "server/core/handlers/RequestBudget.h"

#include <QtTest>

class TestHandlerTable : public QObject {
    Q_OBJECT

private slots:
    // The heartbeat (skOnlineCheck) is echoed by the I/O thread before it reaches the registry,
    // but its refresh of the account falls back to the registry's handler, so it is listed too.
    void everyClientCodeHasAHandler_data() {
        QTest::addColumn<int>("code");
        for (const CommandInfo& command : commandTable())
            if (command.clientToServer != NotCarried) QTest::newRow(command.name) << int(command.code);
    }
    void everyClientCodeHasAHandler() {
        QFETCH(int, code);
        static const HandlerRegistry registry = buildHandlerRegistry();
        QVERIFY2(registry.find(uint8_t(code)) != nullptr, commandName(uint8_t(code)));
    }

    // The request budget prices every code a client sends, once, and nothing else: a new code
    // cannot slip past it unpriced.
    void everyClientCodeHasOneCost() {
        QList<int> priced;
        for (const RequestCost& c : requestCosts()) {
            QVERIFY2(!priced.contains(c.code), commandName(c.code));
            QVERIFY2(recordSize(Direction::ClientToServer, c.code) != NotCarried, commandName(c.code));
            priced << c.code;
        }
        for (const CommandInfo& command : commandTable())
            if (command.clientToServer != NotCarried) QVERIFY2(priced.contains(command.code), command.name);
        // What creates or relays is charged; reads and acknowledgements are not.
        for (uint8_t code :
             {skSendMsg, skSendPlan, skUpdatePlan, skLog, skWork, skSendBoardMsg, skChangeNameAndPassword})
            QVERIFY2(requestCost(code) > 0, commandName(code));
        for (uint8_t code : {skQueryPlan, skPlanInfo, skBoardCon, skDelMsg, skOnlineCheck, skLogin})
            QCOMPARE(requestCost(code), 0);
    }
};

QTEST_GUILESS_MAIN(TestHandlerTable)
#include "tst_handler_table.moc"
