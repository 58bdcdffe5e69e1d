// How long the history window takes to open a large history, how long the viewer takes to show
// the next message, and how long saving one message into a large history takes. Prints a table;
// asserts nothing. Runs offscreen:
//
//   QT_QPA_PLATFORM=offscreen build/bench/client_inbox/bench_client_inbox [--messages 10000] [--repeat 5]

#include "client/core/inbox/HistoryFile.h"
#include "client/core/inbox/HistoryModel.h"
#include "client/core/inbox/MessageQueue.h"
#include "client/ui/inbox/MessageHistoryWindow.h"
#include "client/ui/inbox/MessageViewer.h"
#include "common/DateTime.h"
#include "common/ShortString.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

TCBMsg sample(int id) {
    TCBMsg m{};
    m.id = id;
    m.FromObj = QStringLiteral("王经理%1").arg(id % 37);
    m.Title = QStringLiteral("关于第%1号工作的安排 & <进度>").arg(id);
    m.Content = QStringLiteral("请于本周五前完成第%1号工作的进度报告，并附上预算表。\r\n如有问题请及时联系。")
                    .arg(id);
    m.SendDateTime = toDayCount(QDateTime(QDate(2026, 3, 5), QTime(9, 0)).addSecs(id * 60));
    if (id % 10 == 0) {
        m.TrueFileName = QStringLiteral("预算%1.xls").arg(id);
        m.FileName = QStringLiteral("m2026030509%1").arg(id, 8, 10, QLatin1Char('0'));
    }
    return m;
}

// A history of `count` messages, written in one go.
bool writeHistory(const QString& path, int count) {
    QString text = HistoryFile::header(5, 1);
    for (int i = 1; i <= count; ++i)
        text += HistoryFile::messageElement(sample(i)) + QStringLiteral("\r\n");
    text += HistoryFile::footer();
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(gbk::encode(text)) > 0;
}

struct Figures {
    std::vector<double> ms;
    void add(double v) { ms.push_back(v); }
    double at(double q) {
        std::sort(ms.begin(), ms.end());
        return ms.empty() ? 0 : ms[std::min(ms.size() - 1, size_t(q * double(ms.size())))];
    }
};

double msSince(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

// CPU time of this process: on a busy machine closer to what an idle one would take.
double cpuMs() {
    return double(std::clock()) * 1000.0 / CLOCKS_PER_SEC;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    int messages = 10000;
    int repeat = 5;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--messages")) messages = args[i + 1].toInt();
        if (args[i] == QLatin1String("--repeat")) repeat = args[i + 1].toInt();
    }
    QTemporaryDir dir;
    HistoryFile file(dir.path(), QStringLiteral("bob"), 5);
    if (!writeHistory(file.path(), messages)) {
        std::fprintf(stderr, "cannot write the history\n");
        return 1;
    }
    std::printf("history: %d messages, %.1f MB\n", messages, double(QFile(file.path()).size()) / 1e6);

    // Of that, turning the GBK bytes into text.
    Figures decode;
    for (int r = 0; r < repeat; ++r) {
        QFile in(file.path());
        if (!in.open(QIODevice::ReadOnly)) return 1;
        const QByteArray bytes = in.readAll();
        QElapsedTimer t;
        t.start();
        const QString text = gbk::decode(bytes);
        decode.add(msSince(t));
        if (text.isEmpty()) return 1;
    }
    std::printf("  of which GBK decoding:  median %7.1f ms\n", decode.at(0.5));

    // Reading alone: the file decoded and parsed into messages.
    Figures read;
    for (int r = 0; r < repeat; ++r) {
        QElapsedTimer t;
        t.start();
        const HistoryFile::ReadResult result = HistoryFile(file).read();
        read.add(msSince(t));
        if (result.entries.size() != messages) return 1;
    }
    std::printf("history file read:        median %7.1f ms   max %7.1f ms   (%d runs)\n", read.at(0.5),
                read.at(1.0), repeat);

    // The history window: made, file read and parsed, list filled, shown and painted once.
    Figures open;
    Figures openCpu;
    Figures shown;
    for (int r = 0; r < repeat; ++r) {
        QElapsedTimer t;
        t.start();
        const double cpu0 = cpuMs();
        auto* window = new ui::MessageHistoryWindow(std::make_unique<HistoryFile>(file),
                                                    QStringLiteral("鲍勃"), nullptr);
        QEventLoop wait;
        QObject::connect(window, &ui::MessageHistoryWindow::loaded, &wait, &QEventLoop::quit);
        if (!window->showHistory()) return 1;
        window->repaint();
        shown.add(msSince(t));
        if (!window->isLoaded()) wait.exec();
        window->repaint();
        app.processEvents();
        open.add(msSince(t));
        openCpu.add(cpuMs() - cpu0);
        if (window->model()->rowCount() != messages) return 1;
        delete window;
    }
    std::printf("history window open:      median %7.1f ms   max %7.1f ms   (%d runs; CPU median %.1f ms)\n",
                open.at(0.5), open.at(1.0), repeat, openCpu.at(0.5));

    // The viewer: ">" until the queue is empty, each step painted.
    MessageQueue queue;
    const int viewed = std::min(messages, 2000);
    for (int i = 1; i <= viewed; ++i)
        queue.append(sample(i));
    ui::MessageViewer viewer(&queue, nullptr, nullptr, nullptr);
    viewer.showFirst();
    app.processEvents();
    Figures next;
    while (!queue.isEmpty()) {
        QElapsedTimer t;
        t.start();
        viewer.showNext();
        viewer.repaint();
        next.add(msSince(t));
    }
    std::printf("  window up (busy bar):   median %7.1f ms\n", shown.at(0.5));
    std::printf("viewer next message:      median %7.3f ms   p99 %7.3f ms   max %7.3f ms   (%d steps)\n",
                next.at(0.5), next.at(0.99), next.at(1.0), viewed);

    // Saving into the large history: the first append reads and checks the file, the later ones
    // write the whole file again (atomically).
    Figures save;
    double first = 0;
    for (int i = 0; i < std::max(repeat, 10); ++i) {
        QElapsedTimer t;
        t.start();
        if (!file.append(sample(messages + 1 + i))) return 1;
        const double ms = msSince(t);
        if (i == 0)
            first = ms;
        else
            save.add(ms);
    }
    std::printf("save one message:         first %7.1f ms   then median %7.1f ms   max %7.1f ms\n", first,
                save.at(0.5), save.at(1.0));
    return 0;
}
