// The message history file of the client as any bytes on disk: the reader, the setting aside of
// a file that does not parse, a message added to what was read, and the history window's table
// over the entries. The first input byte is the length of the added message's text (raw GBK
// bytes that follow); the rest is the file. Checks: a file that does not parse is set aside
// byte for byte and a new one started; a file that parses keeps every entry it had when a
// message is added, and the added message reads back as written; attachment links never name a
// path.

#include "client/core/inbox/HistoryFile.h"
#include "client/core/inbox/HistoryModel.h"
#include "common/DateTime.h"
#include "common/ShortString.h"
#include "fuzz/FuzzTarget.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

namespace {

const QString kLogin = QStringLiteral("alice");
const int kOwnId = 7;

QByteArray readAll(const QString& path) {
    QFile f(path);
    FUZZ_CHECK(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

void emptyFolder(const QString& folder) {
    QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        FUZZ_CHECK(dir.remove(name));
}

TCBMsg messageWithText(const char* text, int size) {
    TCBMsg m{};
    m.id = 4242;
    m.FromObj.assign(QStringLiteral("王芳"));
    m.toObj = kOwnId;
    m.SendDateTime = toDayCount(QDateTime(QDate(2026, 12, 13), QTime(9, 30, 15)));
    m.Title.assign(QStringLiteral("会议通知 <&\"'>"));
    m.Content.assignBytes(text, size);
    m.TrueFileName.assign(QStringLiteral("议程.docx"));
    m.FileName.assign(QStringLiteral("m20261213093000123"));
    return m;
}

// The entry a message becomes when it is written and read back.
void checkReadsBackAs(const HistoryEntry& e, const TCBMsg& m) {
    const QDateTime when = fromDayCount(m.SendDateTime);
    FUZZ_CHECK(e.id == m.id);
    FUZZ_CHECK(e.date == HistoryFile::dateText(when));
    FUZZ_CHECK(e.time == HistoryFile::timeText(when));
    FUZZ_CHECK(e.from == m.FromObj.toString());
    FUZZ_CHECK(e.title == m.Title.toString());
    // Bytes that are no GBK character decode to U+FFFD, which the GBK file carries as '?'.
    const QString content = gbk::decode(gbk::encode(HistoryFile::xmlSafe(m.Content.toString())));
    if (e.content != content)
        std::fprintf(stderr, "written: %s\nread:    %s\n", qPrintable(content), qPrintable(e.content));
    FUZZ_CHECK(e.content == content);
    FUZZ_CHECK(e.trueFileName == m.TrueFileName.toString());
    FUZZ_CHECK(e.fileName == m.FileName.toString());
}

bool sameEntry(const HistoryEntry& a, const HistoryEntry& b) {
    return a.id == b.id && a.date == b.date && a.time == b.time && a.from == b.from && a.title == b.title &&
           a.content == b.content && a.trueFileName == b.trueFileName && a.fileName == b.fileName;
}

// The history window's table over the entries: every cell, the search, the copied text and the
// attachment links.
void showInTable(const QList<HistoryEntry>& entries) {
    HistoryModel model;
    model.setEntries(entries);
    FUZZ_CHECK(model.rowCount() == entries.size());
    for (int row = 0; row < model.rowCount(); ++row) {
        for (int col = 0; col < model.columnCount(); ++col) {
            const QModelIndex i = model.index(row, col);
            (void)model.data(i, Qt::DisplayRole);
            (void)model.data(i, Qt::ToolTipRole);
            (void)model.data(i, HistoryModel::AttachmentLinkRole);
        }
        const HistoryEntry& e = *model.entry(row);
        const auto link = HistoryModel::parseLink(HistoryModel::attachmentLink(e));
        if (!link.storedName.isEmpty()) {
            FUZZ_CHECK(!link.storedName.contains(QLatin1Char('/')) &&
                       !link.storedName.contains(QLatin1Char('\\')));
            FUZZ_CHECK(link.storedName != QLatin1String(".") && link.storedName != QLatin1String(".."));
        }
        if (!e.from.isEmpty()) FUZZ_CHECK(model.find(e.from, row) >= 0);
    }
    (void)model.plainText(QList<int>{0, int(entries.size()) - 1, int(entries.size())});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_history_file";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
    // Every file set aside is said in the log; here that would be most of the output.
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("velmora.client.history.warning=false"));
        return true;
    }();
    (void)quiet;
    static QTemporaryDir dir; // under TMPDIR: the fuzz script points it at memory
    FUZZ_CHECK(dir.isValid());
    const QString folder = dir.path();
    emptyFolder(folder);

    FuzzInput in(data, size);
    const size_t textSize = in.byte();
    const char* text = reinterpret_cast<const char*>(in.here());
    const int textTaken = int(in.take(textSize));
    const TCBMsg message = messageWithText(text, textTaken);
    const QByteArray fileBytes(reinterpret_cast<const char*>(in.here()), qsizetype(in.remaining()));

    HistoryFile history(folder, kLogin, kOwnId);
    {
        QFile f(history.path());
        FUZZ_CHECK(f.open(QIODevice::WriteOnly) && f.write(fileBytes) == fileBytes.size());
    }
    const HistoryFile::ReadResult first = history.read();
    FUZZ_CHECK(first.found);
    QList<HistoryEntry> before;
    if (!first.error.isEmpty()) {
        // Set aside whole, the name free for a new file.
        FUZZ_CHECK(first.entries.isEmpty());
        FUZZ_CHECK(!first.setAsideAs.isEmpty() && first.setAsideAs != history.path());
        FUZZ_CHECK(!history.exists());
        FUZZ_CHECK(readAll(first.setAsideAs) == fileBytes);
    } else {
        FUZZ_CHECK(first.setAsideAs.isEmpty());
        before = first.entries;
        showInTable(before);
    }

    // A message added by the program as it runs (a fresh object: it loads the file itself).
    HistoryFile writer(folder, kLogin, kOwnId);
    FUZZ_CHECK(writer.append(message));
    FUZZ_CHECK(writer.setAsideAs().isEmpty()); // the first read has already set a bad file aside
    const HistoryFile::ReadResult after = HistoryFile(folder, kLogin, kOwnId).read();
    if (!after.error.isEmpty()) std::fprintf(stderr, "after adding a message: %s\n", qPrintable(after.error));
    FUZZ_CHECK(after.error.isEmpty());
    FUZZ_CHECK(after.entries.size() == before.size() + 1);
    for (qsizetype i = 0; i < before.size(); ++i)
        FUZZ_CHECK(sameEntry(after.entries.at(i), before.at(i)));
    checkReadsBackAs(after.entries.last(), message);

    // Added through the object that read the file, too: no second copy of the file's text.
    FUZZ_CHECK(writer.append(message));
    const HistoryFile::ReadResult twice = HistoryFile(folder, kLogin, kOwnId).read();
    FUZZ_CHECK(twice.error.isEmpty() && twice.entries.size() == before.size() + 2);
    if (!first.error.isEmpty()) showInTable(twice.entries);
    return 0;
}
