/*
 * Keeps one login's message history as a GBK XML file and appends to it by rewriting the whole
 * file atomically. load() parses the file only to find where the root's closing tag begins, then
 * holds the raw bytes before it (m_body) and from it (m_tail). append() puts a new Message element
 * between the two and writes both through QSaveFile, reloading first whenever the file's size or
 * modification time differ from what the last load or write left. read() parses again, this time
 * collecting entries, and a file that fails to parse is renamed aside before anything new is
 * written.
 */
#include "client/core/inbox/HistoryFile.h"

#include "client/core/DateText.h"
#include "common/DateTime.h"
#include "common/ShortString.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

Q_LOGGING_CATEGORY(lcHistory, "velmora.client.history")

namespace {

const QString CRLF = QStringLiteral("\r\n");
const QString TextStyle = QStringLiteral("font-family:宋体;color:#000000;font-size:12pt;text-decoration:");

// The XML 1.0 character range: tab, LF, CR and everything from space up, except the surrogate
// block and U+FFFE and U+FFFF.
bool allowedInXml(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Writes text inside an element with line ends and tabs as character references, so the element
// stays on one line of the file and reads back unchanged.
void writeTextOnOneLine(QXmlStreamWriter& w, const QString& text) {
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r') && c != QLatin1Char('\t')) continue;
        if (i > start) w.writeCharacters(text.mid(start, i - start));
        // writeEntityReference wraps the name in & and ;, so a line feed becomes &#10;, which any
        // XML reader turns back into the character.
        w.writeEntityReference(QStringLiteral("#%1").arg(c.unicode()));
        start = i + 1;
    }
    if (start < text.size()) w.writeCharacters(text.mid(start));
}

void writeUser(QXmlStreamWriter& w, const QString& element, const QString& name) {
    w.writeStartElement(element);
    w.writeEmptyElement(QStringLiteral("User"));
    // Names from the network pass through xmlSafe() so the writer never gets a character the file
    // may not hold.
    w.writeAttribute(QStringLiteral("FriendlyName"), HistoryFile::xmlSafe(name));
    w.writeEndElement();
}

// The FriendlyName of the User element inside the current element; the reader ends on its end.
QString readUser(QXmlStreamReader& r) {
    QString name;
    while (r.readNextStartElement()) {
        // Siblings other than User are skipped; if there are several User elements, the last one's
        // name is kept.
        if (r.name() == QLatin1String("User"))
            name = r.attributes().value(QLatin1String("FriendlyName")).toString();
        r.skipCurrentElement();
    }
    return name;
}

HistoryEntry readMessage(QXmlStreamReader& r) {
    HistoryEntry e;
    const QXmlStreamAttributes a = r.attributes();
    // A missing or non-numeric SessionID gives 0.
    e.id = a.value(QLatin1String("SessionID")).toInt();
    e.date = a.value(QLatin1String("Date")).toString();
    e.time = a.value(QLatin1String("Time")).toString();
    while (r.readNextStartElement()) {
        const QStringView n = r.name();
        // Each known child fills one field, and unknown children are skipped whole, leaving the
        // reader at this level. IncludeChildElements makes Text collect the text of any markup
        // nested in it rather than stop with an error.
        if (n == QLatin1String("From"))
            e.from = readUser(r);
        else if (n == QLatin1String("To"))
            e.title = readUser(r);
        else if (n == QLatin1String("Text"))
            e.content = r.readElementText(QXmlStreamReader::IncludeChildElements);
        else if (n == QLatin1String("TrueFilename"))
            e.trueFileName = readUser(r);
        else if (n == QLatin1String("Filename"))
            e.fileName = readUser(r);
        else
            r.skipCurrentElement();
    }
    return e;
}

struct Parsed {
    bool ok = false;
    QString error;
    qsizetype rootEnd = -1; // where the root's closing tag starts (or its "/>")
    bool selfClosing = false;
    qsizetype afterRoot = -1; // just after the root's closing tag
};

// Checks the whole document; collects the messages when `entries` is given.
Parsed parse(const QString& text, QList<HistoryEntry>* entries) {
    Parsed p;
    QXmlStreamReader r(text);
    r.setNamespaceProcessing(false); // the file has no namespaces; this saves about a third of the time
    int depth = 0;
    bool rootSeen = false;
    while (!r.atEnd()) {
        const auto token = r.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (depth == 0) {
                // A second top-level element, or a root with another name, rejects the whole
                // document.
                if (rootSeen || r.name() != QLatin1String("Log")) {
                    p.error = QStringLiteral("根元素不是 Log");
                    return p;
                }
                rootSeen = true;
                ++depth;
                const qsizetype startEnd = r.characterOffset();
                // An empty root written as <Log .../> ends where it starts.
                if (startEnd >= 2 && text.mid(startEnd - 2, 2) == QLatin1String("/>")) {
                    // The reader reports an EndElement for the empty root; reading it here keeps
                    // depth from being lowered a second time.
                    r.readNext();
                    p.selfClosing = true;
                    p.rootEnd = startEnd - 2;
                    p.afterRoot = startEnd;
                    depth = 0;
                }
                continue;
            }
            // readMessage() consumes the whole Message element, so depth is not raised for it;
            // when no entries are wanted, the same element is walked token by token instead.
            if (entries && depth == 1 && r.name() == QLatin1String("Message")) {
                entries->append(readMessage(r));
                continue;
            }
            ++depth;
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
            if (depth == 0) {
                // characterOffset() is just past the ">" of "</Log>"; searching back from the
                // character before it finds that tag's "<". For example, a text ending
                // "</Log>\r\n" puts rootEnd six characters before afterRoot.
                p.afterRoot = r.characterOffset();
                p.rootEnd = text.lastIndexOf(QLatin1String("</"), p.afterRoot - 1);
            }
        }
    }
    if (r.hasError()) {
        p.error = QStringLiteral("第 %1 行第 %2 列：%3")
                      .arg(r.lineNumber())
                      .arg(r.columnNumber())
                      .arg(r.errorString());
        return p;
    }
    if (!rootSeen || p.rootEnd < 0) {
        p.error = QStringLiteral("没有 Log 元素");
        return p;
    }
    p.ok = true;
    return p;
}

// The file's text; `source` (when given) gets the bytes it was decoded from.
bool readText(const QString& path, QString* text, QString* error, QByteArray* source = nullptr) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.errorString();
        return false;
    }
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        *error = f.errorString();
        return false;
    }
    // A NUL byte is never part of the text; the decoder stops there and the parse then fails.
    *text = gbk::decode(bytes);
    if (source) {
        // The bytes are cut at the same NUL, so they cover exactly what the text was decoded from,
        // which tailStart() relies on when it compares the two.
        const qsizetype nul = bytes.indexOf('\0');
        if (nul >= 0) bytes.truncate(nul);
        *source = std::move(bytes);
    }
    return true;
}

// Where in the file's bytes the decoded text's end `tail` starts (it starts with `marker`);
// -1 when no such place is found. Decoding never gives more characters than bytes.
qsizetype tailStart(const QByteArray& source, const QString& tail, const char* marker) {
    // Candidates are tried from the last marker backwards, so the usual case, a closing tag near
    // the end, matches on the first try.
    for (qsizetype k = source.lastIndexOf(marker); k >= 0;
         k = k > 0 ? source.lastIndexOf(marker, k - 1) : -1) {
        if (source.size() - k < tail.size()) continue; // too short to be it
        // Decoding from k to the end and comparing with the tail confirms the place; an earlier
        // "</" inside a message, or bytes that decode differently, fail here and the search goes
        // on.
        if (gbk::decode(source.mid(k)) == tail) return k;
    }
    return -1;
}

} // namespace

HistoryFile::HistoryFile(QString folder, QString loginName, int ownId)
    : m_folder(std::move(folder)), m_loginName(std::move(loginName)), m_ownId(ownId) {}

QString HistoryFile::path() const {
    // For example, folder /data/msg and login name alice give /data/msg/alice.xml.
    return QDir(m_folder).filePath(m_loginName + QStringLiteral(".xml"));
}

bool HistoryFile::exists() const {
    return QFileInfo(path()).isFile();
}

QString HistoryFile::xmlSafe(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A valid surrogate pair is copied as it is; a lone surrogate of either kind becomes '?'.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out.append(c);
            out.append(text.at(++i));
            continue;
        }
        // For example, "a\x01b" becomes "a?b", while tab, CR and LF are kept.
        out.append(c.isSurrogate() || !allowedInXml(c.unicode()) ? QLatin1Char('?') : c);
    }
    return out;
}

QString HistoryFile::dateText(const QDateTime& when) {
    return datetext::dateText(when.date());
}

QString HistoryFile::timeText(const QDateTime& when) {
    return when.time().toString(QStringLiteral("HH:mm:ss"));
}

QString HistoryFile::header(int ownId, int firstMessageId) {
    // The root start tag is left open and the text ends with CR LF, so the first Message lands on
    // a line of its own and footer() closes the root.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"gb2312\"?>") + CRLF +
           QStringLiteral("<?xml-stylesheet type='text/xsl' href='Msg.xsl'?>") + CRLF +
           QStringLiteral("<Log FirstSessionID=\"%1\" LastSessionID=\"%2\">").arg(ownId).arg(firstMessageId) +
           CRLF;
}

QString HistoryFile::footer() {
    return QStringLiteral("</Log>") + CRLF;
}

QString HistoryFile::messageElement(const TCBMsg& m) {
    const QDateTime when = fromDayCount(m.SendDateTime);
    const QString d = dateText(when);
    const QString t = timeText(when);
    QString out;
    QXmlStreamWriter w(&out);
    w.writeStartElement(QStringLiteral("Message"));
    w.writeAttribute(QStringLiteral("Date"), d);
    w.writeAttribute(QStringLiteral("Time"), t);
    w.writeAttribute(QStringLiteral("DateTime"), d + QLatin1Char('T') + t + QStringLiteral("3Z"));
    w.writeAttribute(QStringLiteral("SessionID"), QString::number(m.id));
    writeUser(w, QStringLiteral("From"), m.FromObj.toString());
    writeUser(w, QStringLiteral("To"), m.Title.toString());
    w.writeStartElement(QStringLiteral("Text"));
    w.writeAttribute(QStringLiteral("Style"), TextStyle);
    // xmlSafe() first replaces characters XML cannot hold; then line ends and tabs become
    // references, so the element stays on one line.
    writeTextOnOneLine(w, xmlSafe(m.Content.toString()));
    w.writeEndElement();
    writeUser(w, QStringLiteral("TrueFilename"), m.TrueFileName.toString());
    writeUser(w, QStringLiteral("Filename"), m.FileName.toString());
    w.writeEndElement();
    return out;
}

bool HistoryFile::fileChangedSinceLoad() const {
    const QFileInfo info(path());
    // A missing file counts as changed only when a size was remembered, that is, when a load or
    // write had seen the file there.
    if (!info.exists()) return m_size >= 0;
    return info.size() != m_size || info.lastModified() != m_modified;
}

void HistoryFile::rememberFileState() {
    const QFileInfo info(path());
    // -1 and a null time stand for no file, and fileChangedSinceLoad() compares against them.
    m_size = info.exists() ? info.size() : -1;
    m_modified = info.exists() ? info.lastModified() : QDateTime();
}

bool HistoryFile::setAside(const QString& why) {
    const QString original = path();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target;
    // Counts up until a free name is found: first <login>.unreadable-<stamp>.xml, then <stamp>-1,
    // <stamp>-2 and so on within the same second.
    for (int n = 0;; ++n) {
        target = QDir(m_folder).filePath(
            QStringLiteral("%1.unreadable-%2%3.xml")
                .arg(m_loginName, stamp, n ? QStringLiteral("-%1").arg(n) : QString()));
        if (!QFileInfo::exists(target)) break;
    }
    // When the rename fails, the unreadable file stays in place and false is returned, so append()
    // writes nothing over it.
    if (!QFile::rename(original, target)) {
        m_error = QStringLiteral("消息记录文件 %1 无法读取（%2），也无法改名保留").arg(original, why);
        qCWarning(lcHistory).noquote() << m_error;
        return false;
    }
    m_setAside = target;
    qCWarning(lcHistory).noquote() << QStringLiteral(
                                          "消息记录文件 %1 无法读取（%2），已改名为 %3，新的记录从头开始")
                                          .arg(original, why, target);
    return true;
}

bool HistoryFile::load() {
    // State is reset first, so a missing file leaves m_body empty and the next append() starts a
    // fresh file with header().
    m_body.clear();
    m_tail.clear();
    m_size = -1;
    if (!exists()) return true;
    QString text;
    QByteArray source;
    if (!readText(path(), &text, &m_error, &source)) {
        m_error = QStringLiteral("无法读取消息记录文件 %1：%2").arg(path(), m_error);
        return false;
    }
    const Parsed p = parse(text, nullptr);
    // A file that does not parse is renamed aside and m_body stays empty, so append() then starts
    // a new file; if the rename fails, load() returns false and nothing is written.
    if (!p.ok) return setAside(p.error);
    // The file's own bytes are kept: bytes that are no GBK character read as U+FFFD, and written
    // back from the text they would become '?' and change the messages already there.
    const qsizetype end = tailStart(source, text.mid(p.rootEnd), p.selfClosing ? "/>" : "</");
    if (end >= 0) {
        m_body = source.left(end);
        m_tail = source.mid(end);
        // For an empty root, m_body ends just before "/>"; adding ">" and CR LF turns it into an
        // open start tag, and the tail's "/>" is replaced by "</Log>".
        if (p.selfClosing) {
            m_body += ">\r\n";
            m_tail = "</Log>" + m_tail.mid(2);
        }
    } else {
        // When the bytes cannot be matched, the split is taken on the decoded text and re-encoded,
        // so any undecodable bytes are not kept as they were.
        QString body = text.left(p.rootEnd);
        QString tail = text.mid(p.rootEnd);
        if (p.selfClosing) {
            body += QLatin1Char('>') + CRLF;
            tail = QStringLiteral("</Log>") + text.mid(p.afterRoot);
        }
        m_body = gbk::encode(body);
        m_tail = gbk::encode(tail);
    }
    // Each message on a line of its own.
    if (!m_body.endsWith('\n')) m_body += "\r\n";
    rememberFileState();
    return true;
}

bool HistoryFile::append(const TCBMsg& message) {
    m_error.clear();
    if (!QDir().mkpath(m_folder)) {
        m_error = QStringLiteral("无法建立消息记录文件夹 %1").arg(m_folder);
        return false;
    }
    // A reload happens when nothing is loaded yet, or when the file's size or time differ from
    // what was remembered, so changes made to the file outside this object are carried into the
    // rewrite.
    if (m_body.isEmpty() || fileChangedSinceLoad()) {
        if (!load()) return false;
    }
    // If m_body is still empty after load(), there is no file, or an unreadable one was set aside;
    // the new file then gets header() and footer() around the message.
    const bool fresh = m_body.isEmpty();
    const QByteArray body = (fresh ? gbk::encode(header(m_ownId, message.id)) : m_body) +
                            gbk::encode(messageElement(message) + CRLF);
    const QByteArray tail = fresh ? gbk::encode(footer()) : m_tail;

    QSaveFile out(path());
    if (!out.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("无法写入消息记录文件 %1：%2").arg(path(), out.errorString());
        return false;
    }
    // Without commit() QSaveFile leaves the existing file untouched, so a short write or a failed
    // commit keeps the old history.
    if (out.write(body) != body.size() || out.write(tail) != tail.size() || !out.commit()) {
        m_error = QStringLiteral("无法写入消息记录文件 %1：%2").arg(path(), out.errorString());
        return false;
    }
    m_body = body;
    m_tail = tail;
    // Remembering the size and time just written keeps the next append() from reloading its own
    // write.
    rememberFileState();
    return true;
}

HistoryFile::ReadResult HistoryFile::read() {
    ReadResult result;
    if (!exists()) return result;
    result.found = true;
    QString text;
    QString error;
    if (!readText(path(), &text, &error)) {
        result.error = QStringLiteral("无法读取消息记录文件 %1：%2").arg(path(), error);
        return result;
    }
    const Parsed p = parse(text, &result.entries);
    if (!p.ok) {
        // Entries collected before the error are discarded, so a partly readable file shows
        // nothing.
        result.entries.clear();
        result.error = p.error;
        if (setAside(p.error)) result.setAsideAs = m_setAside;
        // After the file is set aside, the kept bytes belong to a file no longer at path();
        // clearing them and m_size makes the next append() load again and start fresh.
        m_body.clear();
        m_size = -1;
    }
    return result;
}

bool HistoryFile::remove() {
    m_error.clear();
    m_body.clear();
    m_tail.clear();
    // The kept bytes are dropped first, so the next append() reloads from disk whatever is left,
    // even if the deletion fails.
    m_size = -1;
    if (!exists()) return true;
    QFile f(path());
    if (!f.remove()) {
        m_error = f.errorString();
        return false;
    }
    return true;
}
