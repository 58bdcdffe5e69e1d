/*
 * Presents a list of history entries as a read-only, five-column table for a view, with tooltips,
 * an attachment-link role, wrap-around search and plain-text export over the same list.
 * setEntries() replaces the list under a model reset. attachmentLink() and parseLink() encode and
 * decode the link a view shows for an attachment.
 */
#include "client/core/inbox/HistoryModel.h"

#include <QRegularExpression>
#include <QStringList>

HistoryModel::HistoryModel(QObject* parent) : QAbstractTableModel(parent) {}

int HistoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_entries.size());
}

int HistoryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

namespace {
// The first line of a text, for a table cell.
QString firstLine(const QString& text) {
    // Either line end counts: "first\r\nsecond" gives "first …", and a text without CR or LF comes
    // back whole.
    const qsizetype end = text.indexOf(QRegularExpression(QStringLiteral("[\\r\\n]")));
    return end < 0 ? text : text.left(end) + QStringLiteral(" …");
}
} // namespace

QVariant HistoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_entries.size()) return {};
    const HistoryEntry& e = m_entries.at(index.row());
    // The link is given for every column, and only when the entry names a stored file.
    if (role == AttachmentLinkRole) return e.fileName.isEmpty() ? QString() : attachmentLink(e);
    if (role == Qt::ToolTipRole) {
        // The content column's tooltip holds the whole text rather than the first line the cell
        // shows; other columns repeat their display text, and an empty text gives no tooltip.
        const QString text =
            index.column() == ColContent ? e.content : data(index, Qt::DisplayRole).toString();
        return text.isEmpty() ? QVariant() : QVariant(plainToolTip(text));
    }
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
    case ColTime:
        return e.date + QLatin1Char(' ') + e.time;
    case ColFrom:
        return senderOf(e);
    case ColTitle:
        return e.title;
    case ColContent:
        return firstLine(e.content);
    case ColAttachment:
        return e.trueFileName;
    default:
        return {};
    }
}

QString HistoryModel::plainToolTip(const QString& text) {
    // Escaping keeps the text from being read as rich text, and pre-wrap keeps its line breaks and
    // runs of spaces.
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const QStringList captions = {QStringLiteral("时间"), QStringLiteral("发送人"),
                                         QStringLiteral("主题"), QStringLiteral("内容"),
                                         QStringLiteral("附件")};
    // value() gives an empty string for a section outside the five captions.
    return captions.value(section);
}

void HistoryModel::setEntries(QList<HistoryEntry> entries) {
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

const HistoryEntry* HistoryModel::entry(int row) const {
    return row >= 0 && row < m_entries.size() ? &m_entries.at(row) : nullptr;
}

int HistoryModel::find(const QString& text, int from) const {
    const int n = int(m_entries.size());
    if (text.isEmpty() || n == 0) return -1;
    // The start is clamped into range and the scan wraps around: with five entries and from 3,
    // rows 3, 4, 0, 1 and 2 are tried, so the start row itself is checked first.
    from = qBound(0, from, n - 1);
    for (int k = 0; k < n; ++k) {
        const HistoryEntry& e = m_entries.at((from + k) % n);
        // Date, time and the stored file name are not searched.
        if (e.from.contains(text, Qt::CaseInsensitive) || e.title.contains(text, Qt::CaseInsensitive) ||
            e.content.contains(text, Qt::CaseInsensitive) ||
            e.trueFileName.contains(text, Qt::CaseInsensitive))
            return (from + k) % n;
    }
    return -1;
}

QString HistoryModel::plainText(const HistoryEntry& e) {
    QString out = QStringLiteral("%1 %2  %3\n主题：%4\n%5").arg(e.date, e.time, e.from, e.title, e.content);
    if (!e.trueFileName.isEmpty()) out += QStringLiteral("\n附件：") + e.trueFileName;
    return out;
}

QString HistoryModel::plainText(const QList<int>& rows) const {
    QStringList parts;
    // Rows outside the list are skipped; the others are joined with a blank line in the order
    // given.
    for (int row : rows)
        if (const HistoryEntry* e = entry(row)) parts << plainText(*e);
    return parts.join(QStringLiteral("\n\n"));
}

QString HistoryModel::attachmentLink(const HistoryEntry& e) {
    // No separator goes between the stored name and "fid=": stored name abc.dat and file name
    // report.doc give attachment:?lid=abc.datfid=report.doc, which parseLink() takes apart by
    // finding "fid=" after "lid=".
    return QStringLiteral("attachment:?lid=") + e.fileName + QStringLiteral("fid=") + e.trueFileName;
}

HistoryModel::LinkTarget HistoryModel::parseLink(const QString& url) {
    LinkTarget t;
    const qsizetype lid = url.indexOf(QLatin1String("lid="));
    if (lid < 0) return t;
    const qsizetype fid = url.indexOf(QLatin1String("fid="), lid + 4);
    if (fid < 0) return t;
    const QString stored = url.mid(lid + 4, fid - lid - 4);
    // Names from a page go nowhere but to the file service's own folder: bare names only.
    if (stored.isEmpty() || stored.contains(QLatin1Char('/')) || stored.contains(QLatin1Char('\\')) ||
        stored == QLatin1String(".") || stored == QLatin1String(".."))
        return t;
    t.storedName = stored;
    // Everything after "fid=" becomes the file name, which may be empty; a URL without both
    // markers gives an empty LinkTarget.
    t.fileName = url.mid(fid + 4);
    return t;
}
