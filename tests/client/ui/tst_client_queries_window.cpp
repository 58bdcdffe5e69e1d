// The plan query and the statistics against the real server, from the menu entries through the
// dialogs to the result windows: 10,000 plans listed and sorted by a date and a number column,
// the dialog's criteria reaching the server (only the ticked range filters), a second query's
// window beside the first, double-click asking for a plan, the statistics as tables and charts,
// a list printed to PDF (read back with pdftotext) and exported (read back cell by cell).
// With VELMORA_SCREENSHOT_DIR set, each window is saved there as a picture.

#include "ClientFixture.h"
#include "Parts.h"
#include "PlanSeed.h"

#include "client/core/output/XlsxExport.h"
#include "client/core/queries/PlanQueries.h"
#include "client/core/queries/QueryTables.h"
#include "client/ui/common/ItemOpeners.h"
#include "client/ui/main/MainWindow.h"
#include "client/ui/output/ListExport.h"
#include "client/ui/output/ListOutputBar.h"
#include "client/ui/output/ListPrint.h"
#include "client/ui/queries/PlanListWindow.h"
#include "client/ui/queries/PlanQueryDialog.h"
#include "client/ui/queries/QualityStatisticsWindow.h"
#include "client/ui/queries/QueryArea.h"
#include "client/ui/queries/StatisticsChart.h"
#include "client/ui/queries/StatisticsQueryDialog.h"
#include "client/ui/queries/StatusStatisticsWindow.h"
#include "common/DateTime.h"
#include "common/Values.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>

#include <cstring>
#include <functional>

namespace {

constexpr int kPlans = 10000;

// Runs `act` on the first shown top-level window of type T once it appears (a modal dialog
// blocks the caller, so this is queued before the dialog opens).
template <class T> void whenShown(std::function<void(T*)> act) {
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) {
                timer->stop();
                timer->deleteLater();
                act(t);
                return;
            }
    });
    timer->start();
}

void screenshot(QWidget* w, const QString& name, QSize size = {}) {
    const QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    if (size.isValid()) {
        w->showNormal();
        w->resize(size);
    }
    QTest::qWait(50);
    w->grab().save(dir + QStringLiteral("/client-query-") + name + QStringLiteral(".png"));
}

// Clicks the caption of `column` as a user would.
void clickHeader(QTableView* view, int column) {
    view->scrollTo(view->model()->index(0, column));
    QHeaderView* h = view->horizontalHeader();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(column) + 4, 4));
}

QList<double> columnKeys(const ResultTableModel& t, int column, bool dates) {
    QList<double> out;
    for (int r = 0; r < t.rowCount(); ++r) {
        const QString s = t.cellText(r, column);
        out << (dates
                    ? double(
                          QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd hh:mm:ss")).toSecsSinceEpoch())
                    : s.toDouble());
    }
    return out;
}

bool ordered(const QList<double>& v, bool up) {
    for (int i = 1; i < v.size(); ++i)
        if (up ? v[i] < v[i - 1] : v[i] > v[i - 1]) return false;
    return true;
}

// Every field and button of `w` is named by its caption: the label that is its buddy, or its own text.
QStringList unnamedParts(QWidget* w) {
    QStringList out;
    QHash<QWidget*, QString> buddies;
    for (QLabel* l : w->findChildren<QLabel*>())
        if (l->buddy()) buddies.insert(l->buddy(), l->text());
    for (QWidget* c : w->findChildren<QWidget*>()) {
        if (!qobject_cast<QLineEdit*>(c) && !qobject_cast<QComboBox*>(c) && !qobject_cast<QDateEdit*>(c) &&
            !qobject_cast<QAbstractButton*>(c))
            continue;
        if (c->objectName().isEmpty() || c->objectName().startsWith(QLatin1String("qt_"))) continue;
        QString caption = buddies.value(c);
        if (auto* b = qobject_cast<QAbstractButton*>(c)) caption = b->text();
        const bool named =
            !c->accessibleName().isEmpty() && (caption.isEmpty() || c->accessibleName() == caption);
        if (!named) out << c->objectName();
    }
    return out;
}

struct Client {
    explicit Client(quint16 port) : f(true, QStringLiteral("127.0.0.1"), int(port)) {
        f.settings->DontAutoConnect = true;
        w = std::make_unique<MainWindow>(f.settings.get(), &f.org, f.session.get());
        w->show();
        QSignalSpy in(f.session.get(), &ClientSession::loggedIn);
        f.session->login(QStringLiteral("boss"), planseed::kPassword);
        online = in.wait(30000);
        area = w->findChild<ui::QueryArea*>();
    }
    // Triggers the entry and waits for the next result window.
    template <class Window>
    Window* run(QAction* entry, std::function<void()> inDialog, int timeoutMs = 120000) {
        QSignalSpy opened(area, &ui::QueryArea::resultWindowOpened);
        inDialog();
        entry->trigger();
        if (!opened.wait(timeoutMs)) return nullptr;
        return qobject_cast<Window*>(opened.first().first().value<QWidget*>());
    }
    QAction* entry(const char* name) const { return part<QAction>(w.get(), name); }

    ClientFixture f;
    std::unique_ptr<MainWindow> w;
    ui::QueryArea* area = nullptr;
    bool online = false;
};

} // namespace

class TestQueryWindows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void planListOfTenThousand();
    void dialogCriteriaReachTheServer();
    void statistics();
    void printedListReadsBack();
    void exportFromTheWindow();

private:
    std::unique_ptr<TestServer> m_server;
};

void TestQueryWindows::initTestCase() {
    m_server = std::make_unique<TestServer>();
    QString error;
    QVERIFY2(m_server->start(planseed::organisation(), &error), qPrintable(error));
    QVERIFY2(planseed::seedPlans(m_server->database(), kPlans, &error), qPrintable(error));
}

void TestQueryWindows::cleanupTestCase() {
    m_server.reset();
}

void TestQueryWindows::planListOfTenThousand() {
    Client c(m_server->port());
    QVERIFY(c.online);
    QVERIFY(c.entry("N5")->isEnabled());
    QList<int> gauge;
    auto* bar = part<QProgressBar>(c.w.get(), "Gauge1");
    connect(c.area->queries(), &PlanQueries::progress, bar, [&](int, int count) {
        if (count > 0 && bar->isVisible() && bar->maximum() == count) gauge << bar->value();
    });

    QStringList unnamed{QStringLiteral("not looked at")};
    PlanListWindow* list = c.run<PlanListWindow>(c.entry("N5"), [&] {
        whenShown<PlanQueryDialog>([&](PlanQueryDialog* d) {
            screenshot(d, QStringLiteral("dialog"));
            unnamed = unnamedParts(d);
            part<QPushButton>(d, "BTOK")->click();
        });
    });
    QVERIFY(list);
    QCOMPARE(unnamed, QStringList());
    ResultTableModel* t = list->table();
    QCOMPARE(t->rowCount(), kPlans);
    QCOMPARE(list->windowTitle(), QStringLiteral("任务查询"));
    QVERIFY(list->isMaximized());
    // The gauge went through the answer and is gone at its end.
    QVERIFY(gauge.size() > 100);
    QCOMPARE(gauge.first(), 1);
    QCOMPARE(gauge.last(), kPlans - 1);
    QVERIFY(bar->isHidden());
    screenshot(list, QStringLiteral("plan-list"), QSize(1400, 600));

    // Sorted by a date: "计划时间" up, then down.
    auto* view = part<QTableView>(list, "LVUsers");
    clickHeader(view, queries::PlanPlanDate);
    QVERIFY(ordered(columnKeys(*t, queries::PlanPlanDate, true), true));
    QCOMPARE(t->cellText(0, queries::PlanPlanDate),
             planseed::dueOf(1).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    clickHeader(view, queries::PlanPlanDate);
    QVERIFY(ordered(columnKeys(*t, queries::PlanPlanDate, true), false));
    QCOMPARE(t->rowId(0), kPlans);
    // ... and by numbers: "限办时间" (1..15) and "进度" (0..100), as numbers, not texts.
    clickHeader(view, queries::PlanTheDay);
    QVERIFY(ordered(columnKeys(*t, queries::PlanTheDay, false), true));
    QCOMPARE(t->cellText(kPlans - 1, queries::PlanTheDay), QStringLiteral("15"));
    clickHeader(view, queries::PlanProcess);
    QVERIFY(ordered(columnKeys(*t, queries::PlanProcess, false), true));
    clickHeader(view, queries::PlanProcess);
    QVERIFY(ordered(columnKeys(*t, queries::PlanProcess, false), false));
    QCOMPARE(t->cellText(0, queries::PlanProcess), QStringLiteral("100"));

    // Double-click on a row opens that plan through the item openers. Before the plan area has
    // registered its opener, the user is told the window is not there yet.
    auto* openers = c.w->findChild<ui::ItemOpeners*>();
    QVERIFY(openers);
    const int row = 5;
    const int id = t->rowId(row);
    auto doubleClick = [&](int r) {
        view->scrollTo(t->index(r, 0));
        const QRect cell = view->visualRect(t->index(r, 0));
        // As the system delivers it: press and release, then the second press.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    };
    if (!openers->canOpen(ui::ItemKind::Plan)) {
        c.f.messages.clear();
        doubleClick(row);
        QCOMPARE(c.f.texts(), QStringList{ui::ItemOpeners::notAvailableText(ui::ItemKind::Plan)});
    }
    // With an opener that asks the server for the plan, as the plan area's does, the plan comes back.
    QList<int> asked;
    openers->setOpener(ui::ItemKind::Plan, [&](int planId) {
        asked << planId;
        TCBPlan ask;
        std::memset(&ask, 0, sizeof ask);
        ask.id = planId;
        c.f.session->send<skPlanInfo>(ask);
    });
    QSignalSpy info(c.f.session.get(), &ClientSession::planDetailsReceived);
    doubleClick(row);
    QCOMPARE(asked, QList<int>{id});
    QVERIFY(info.wait(10000));
    QCOMPARE(info.first().first().value<TCBPlan>().id, id);
    // Enter on the current row does the same.
    view->setCurrentIndex(t->index(row + 1, 0));
    QTest::keyClick(view, Qt::Key_Return);
    QCOMPARE(asked, (QList<int>{id, t->rowId(row + 1)}));

    // A second query beside the first: its own window and rows; closing it leaves the first alone.
    QPointer<PlanListWindow> first = list;
    PlanListWindow* second = c.run<PlanListWindow>(c.entry("N5"), [] {
        whenShown<PlanQueryDialog>([](PlanQueryDialog* d) {
            part<QComboBox>(d, "CBStatus")->setCurrentIndex(1); // "未处理"
            part<QPushButton>(d, "BTOK")->click();
        });
    });
    QVERIFY(second);
    QVERIFY(second != first);
    int unprocessed = 0;
    for (int i = 1; i <= kPlans; ++i)
        unprocessed += planseed::statusOf(i) == PlanUnprocessed ? 1 : 0;
    QCOMPARE(second->table()->rowCount(), unprocessed);
    QCOMPARE(first->table()->rowCount(), kPlans);
    second->close();
    QTRY_COMPARE(c.area->resultWindows().size(), 1);
    QVERIFY(first);
    QCOMPARE(first->table()->rowCount(), kPlans);
    clickHeader(view, queries::PlanBegin);
    QCOMPARE(first->table()->rowId(0), 1);
}

void TestQueryWindows::dialogCriteriaReachTheServer() {
    Client c(m_server->port());
    QVERIFY(c.online);
    // Only the due date ticked, on one day: the plans due that day, whatever the other ranges say.
    const QDate day(2025, 1, 9);
    int expected = 0;
    for (int i = 1; i <= kPlans; ++i)
        // The server's ranges are open at both ends: a plan due at 00:00:00 sharp is not in its day.
        if (planseed::dueOf(i).date() == day && planseed::dueOf(i).time() != QTime(0, 0) &&
            planseed::statusOf(i) == PlanProcessing)
            ++expected;
    QVERIFY(expected > 10);
    PlanCriteria sent;
    PlanListWindow* list = c.run<PlanListWindow>(c.entry("N5"), [&] {
        whenShown<PlanQueryDialog>([&](PlanQueryDialog* d) {
            part<QDateEdit>(d, "DTBegin1")->setDate(QDate(2030, 1, 1)); // not ticked: ignored
            part<QCheckBox>(d, "CKPlan")->setChecked(true);
            part<QDateEdit>(d, "DTPlan1")->setDate(day);
            part<QDateEdit>(d, "DTPlan2")->setDate(day);
            part<QComboBox>(d, "CBStatus")->setCurrentIndex(1 + PlanProcessing);
            part<QLineEdit>(d, "EdTitle")->setText(QStringLiteral("  计划 "));
            sent = d->criteria();
            part<QPushButton>(d, "BTOK")->click();
        });
    });
    QVERIFY(list);
    QCOMPARE(list->table()->rowCount(), expected);
    for (int r = 0; r < expected; ++r)
        QCOMPARE(list->table()->cellText(r, queries::PlanStatus), QStringLiteral("正在处理"));
    const TCBQueryPlan record = buildPlanQuery(sent);
    QCOMPARE(record.BeginDate1, DateRangeOff);
    QCOMPARE(record.EndDate1, DateRangeOff);
    QCOMPARE(record.Title.toString(), QStringLiteral("计划"));
    QCOMPARE(record.priority, -1);

    // A query that finds nothing opens no window.
    QSignalSpy opened(c.area, &ui::QueryArea::resultWindowOpened);
    whenShown<PlanQueryDialog>([](PlanQueryDialog* d) {
        part<QLineEdit>(d, "EdTitle")->setText(QStringLiteral("没有这个标题"));
        part<QPushButton>(d, "BTOK")->click();
    });
    c.entry("N5")->trigger();
    QVERIFY(!opened.wait(1500));
}

void TestQueryWindows::statistics() {
    Client c(m_server->port());
    QVERIFY(c.online);
    QStringList unnamed{QStringLiteral("not looked at")};
    StatusStatisticsWindow* status = c.run<StatusStatisticsWindow>(c.entry("N12"), [&] {
        whenShown<StatisticsQueryDialog>([&](StatisticsQueryDialog* d) {
            screenshot(d, QStringLiteral("statistics-dialog"));
            unnamed = unnamedParts(d);
            part<QPushButton>(d, "BTOK")->click();
        });
    });
    QVERIFY(status);
    QCOMPARE(unnamed, QStringList());
    ResultTableModel* t = status->table();
    QCOMPARE(t->rowCount(), planseed::kAssignees);
    QCOMPARE(t->columnCount(), 7);
    QCOMPARE(part<QTableView>(status, "LVUsers")->horizontalHeader()->sectionSize(3), 100);
    // Each person's counts as the seeded plans give them.
    for (int r = 0; r < t->rowCount(); ++r) {
        const int user = t->cellText(r, 1).mid(4).toInt(); // "userN"
        int counts[4] = {0, 0, 0, 0};
        for (int i = 1; i <= kPlans; ++i)
            if (planseed::assigneeOf(i) == 10 + user) ++counts[planseed::statusOf(i)];
        for (int s = 0; s < 4; ++s)
            QCOMPARE(t->cellText(r, 2 + s).toInt(), counts[s]);
        QCOMPARE(t->cellText(r, 6).toInt(), counts[0] + counts[1] + counts[2] + counts[3]);
    }
    QCOMPARE(status->chart()->categories().size(), planseed::kAssignees);
    QCOMPARE(status->chart()->seriesNames(),
             (QStringList{"未处理件数", "正处理件数", "已办理件数", "暂停件数"}));
    // Sorting the list by a count re-orders the bars.
    clickHeader(part<QTableView>(status, "LVUsers"), 4);
    QCOMPARE(status->chart()->categories().first(), t->cellText(0, 1));
    screenshot(status, QStringLiteral("status"));
    QCOMPARE(unnamedParts(status), QStringList());

    QualityStatisticsWindow* quality = c.run<QualityStatisticsWindow>(c.entry("N13"), [] {
        whenShown<StatisticsQueryDialog>([](StatisticsQueryDialog* d) {
            part<QLineEdit>(d, "EdDept")->setText(QStringLiteral("一部"));
            part<QPushButton>(d, "BTOK")->click();
        });
    });
    QVERIFY(quality);
    QCOMPARE(quality->windowTitle(), QStringLiteral("工作质量统计"));
    QCOMPARE(quality->table()->columnCount(), 10);
    QCOMPARE(quality->table()->rowCount(), planseed::kAssignees / 2); // department "一部" only
    for (int r = 0; r < quality->table()->rowCount(); ++r)
        QCOMPARE(quality->table()->cellText(r, 0), QStringLiteral("一部"));
    QCOMPARE(quality->chart()->seriesNames().size(), QualityCount);
    screenshot(quality, QStringLiteral("quality"));
}

void TestQueryWindows::printedListReadsBack() {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    Client c(m_server->port());
    QVERIFY(c.online);
    StatusStatisticsWindow* status = c.run<StatusStatisticsWindow>(c.entry("N12"), [] {
        whenShown<StatisticsQueryDialog>(
            [](StatisticsQueryDialog* d) { part<QPushButton>(d, "BTOK")->click(); });
    });
    QVERIFY(status);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("status.pdf"));
    QCOMPARE(ui::printModelToPdf(*status->table(), QStringLiteral("工作状态统计报表"), pdf), QString());
    if (const QString shots = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR"); !shots.isEmpty())
        QFile::copy(pdf, shots + QStringLiteral("/client-query-print.pdf"));
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    // Fonts that share one picture between a character and its radical may give the radical back
    // as the text; the compatibility form folds it back into the character.
    const QString text =
        QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    QVERIFY2(text.contains(QStringLiteral("工作状态统计报表")), qPrintable(text.left(400)));
    for (const char* caption :
         {"部门", "姓名", "未处理件数", "正处理件数", "已办理件数", "暂停件数", "合计件数"})
        QVERIFY2(text.contains(QString::fromUtf8(caption)), caption);
    // Every row, each on its line with its numbers in order.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int r = 0; r < status->table()->rowCount(); ++r) {
        QStringList cells;
        for (int col = 0; col < 7; ++col)
            cells << status->table()->cellText(r, col);
        const QRegularExpression line(QStringLiteral("^\\s*") + cells.join(QStringLiteral("\\s+")) +
                                      QStringLiteral("\\s*$"));
        bool found = false;
        for (const QString& l : lines)
            found = found || line.match(l).hasMatch();
        QVERIFY2(found, qPrintable(cells.join(QLatin1Char(' '))));
    }
    QVERIFY(text.contains(QRegularExpression(QStringLiteral("第\\s*1\\s*\\S"))));

    // A long list goes over several pages, the captions on each.
    PlanListWindow* list = c.run<PlanListWindow>(c.entry("N5"), [] {
        whenShown<PlanQueryDialog>([](PlanQueryDialog* d) {
            part<QLineEdit>(d, "EdTitle")->setText(QStringLiteral("计划 99"));
            part<QPushButton>(d, "BTOK")->click();
        });
    });
    QVERIFY(list);
    QVERIFY(list->table()->rowCount() > 60);
    const QString plans = dir.filePath(QStringLiteral("plans.pdf"));
    QCOMPARE(ui::printModelToPdf(*list->table(), QStringLiteral("工作报表"), plans), QString());
    QProcess p2;
    p2.start(QStringLiteral("pdftotext"), {plans, QStringLiteral("-")});
    QVERIFY(p2.waitForFinished(30000));
    const QString planText =
        QString::fromUtf8(p2.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    const int pages = int(planText.count(QLatin1Char('\f')));
    QVERIFY2(pages >= 2, qPrintable(QString::number(pages)));
    QCOMPARE(int(planText.count(QStringLiteral("资料目录"))), pages);
    for (int r = 0; r < list->table()->rowCount(); ++r)
        QVERIFY2(planText.contains(list->table()->cellText(r, queries::PlanTitle)),
                 qPrintable(QString::number(r)));

    // Progress is told as the rows go; stopping it ends the printing with nothing claimed done.
    QList<QPoint> told;
    auto pdfPrinter = [&](const QString& name) {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(dir.filePath(name));
        return printer;
    };
    auto whole = pdfPrinter(QStringLiteral("whole.pdf"));
    QCOMPARE(ui::printModel(*list->table(), QStringLiteral("工作报表"), *whole,
                            [&](int done, int total) {
                                told << QPoint(done, total);
                                return true;
                            }),
             QString());
    QVERIFY(!told.isEmpty());
    QCOMPARE(told.first(), QPoint(0, list->table()->rowCount()));
    auto stopped = pdfPrinter(QStringLiteral("stopped.pdf"));
    QCOMPARE(
        ui::printModel(*list->table(), QStringLiteral("工作报表"), *stopped, [](int, int) { return false; }),
        QStringLiteral("打印已取消"));
}

void TestQueryWindows::exportFromTheWindow() {
    Client c(m_server->port());
    QVERIFY(c.online);
    QualityStatisticsWindow* quality = c.run<QualityStatisticsWindow>(c.entry("N13"), [] {
        whenShown<StatisticsQueryDialog>(
            [](StatisticsQueryDialog* d) { part<QPushButton>(d, "BTOK")->click(); });
    });
    QVERIFY(quality);
    clickHeader(part<QTableView>(quality, "LVUsers"), 9); // sorted by the total: exported so

    // "打印预览" shows the list's pages and can be closed.
    int previewPages = -1;
    QString previewTitle;
    whenShown<QPrintPreviewDialog>([&](QPrintPreviewDialog* d) {
        QTest::qWait(100);
        if (auto* pages = d->findChild<QPrintPreviewWidget*>()) previewPages = pages->pageCount();
        previewTitle = d->windowTitle();
        d->reject();
    });
    part<QPushButton>(quality, "BtnPreview")->click();
    QVERIFY(previewPages >= 1);
    QCOMPARE(previewTitle, QStringLiteral("打印预览 - 工作质量统计报表"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("我的 报表.xlsx"));
    QString proposed, opened;
    ui::setExportPathHook([&](const QString& p) {
        proposed = p;
        return path;
    });
    ui::setOpenFileHook([&](const QString& p) { opened = p; });
    part<QPushButton>(quality, "bsSkinSpeedButton2")->click();
    ui::setExportPathHook({});
    ui::setOpenFileHook({});
    QVERIFY(proposed.endsWith(QStringLiteral("工作质量统计报表.xlsx")));
    QCOMPARE(opened, path); // saved where chosen, then opened
    if (const QString shots = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR"); !shots.isEmpty())
        QFile::copy(path, shots + QStringLiteral("/client-query-sheet.xlsx"));
    QVERIFY(c.f.messages.isEmpty());

    QProcess p;
    p.start(
        QStringLiteral("python3"),
        {qEnvironmentVariable("VELMORA_SOURCE_DIR") + QStringLiteral("/tests/support/read_xlsx.py"), path});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    const QJsonObject cells =
        QJsonDocument::fromJson(p.readAllStandardOutput()).object()[QStringLiteral("cells")].toObject();
    const ResultTableModel* t = quality->table();
    QCOMPARE(cells[QStringLiteral("B1")].toObject()[QStringLiteral("value")].toString(),
             QStringLiteral("工作质量统计报表"));
    QCOMPARE(cells.size(), 1 + 10 + 10 * t->rowCount());
    for (int r = -1; r < t->rowCount(); ++r)
        for (int col = 0; col < 10; ++col) {
            const QJsonObject cell = cells[xlsx::columnName(col) + QString::number(r + 3)].toObject();
            const QString want = r < 0 ? t->headerData(col, Qt::Horizontal).toString() : t->cellText(r, col);
            const QJsonValue v = cell[QStringLiteral("value")];
            QCOMPARE(v.isDouble() ? QString::number(v.toDouble()) : v.toString(), want);
        }

    // A file that cannot be written is said, and nothing is opened.
    opened.clear();
    ui::setOpenFileHook([&](const QString& p) { opened = p; });
    QVERIFY(
        !ui::exportModelTo(quality, *t, QStringLiteral("x"), dir.filePath(QStringLiteral("missing/x.xlsx"))));
    ui::setOpenFileHook({});
    QVERIFY(opened.isEmpty());
    QCOMPARE(c.f.messages.size(), 1);
    QVERIFY(c.f.messages.first().text.startsWith(QStringLiteral("导出失败")));
}

QTEST_MAIN(TestQueryWindows)
#include "tst_client_queries_window.moc"
