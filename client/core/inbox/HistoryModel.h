#pragma once

// The history file's messages as a table for the history window: one row per message, oldest
// first, with time, sender, subject, text and attachment. Finding, copying and the links of
// attachments work on the rows here; the window only shows them.

#include "client/core/inbox/HistoryFile.h"

#include <QAbstractTableModel>
#include <QList>

#include <functional>

class HistoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColTime, ColFrom, ColTitle, ColContent, ColAttachment, ColumnCount };
    static constexpr int AttachmentLinkRole = Qt::UserRole + 1;

    explicit HistoryModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void setEntries(QList<HistoryEntry> entries);
    const QList<HistoryEntry>& entries() const { return m_entries; }
    const HistoryEntry* entry(int row) const;

    // The first row at or after `from` (wrapping round once) whose sender, subject or text holds
    // `text`, case-insensitively; -1 when none does.
    int find(const QString& text, int from = 0) const;
    // The rows as plain text, one message per paragraph (for the clipboard and printing).
    QString plainText(const QList<int>& rows) const;
    static QString plainText(const HistoryEntry& e);

    // A tooltip that shows `text` as it is: tooltips read anything that looks like markup as
    // markup, so the text goes in escaped.
    static QString plainToolTip(const QString& text);

    // An attachment's link: "lid=" + stored name + "fid=" + the user's file name.
    static QString attachmentLink(const HistoryEntry& e);
    struct LinkTarget {
        QString storedName; // the name on the file service
        QString fileName;   // the user's name of the file, to save under
    };
    // The names a link carries: the stored name between "lid=" and the following "fid=", the
    // user's name after "fid=". Empty names when the link is not an attachment link, or when
    // the stored name is not a bare file name.
    static LinkTarget parseLink(const QString& url);

    // How a sender is shown (the organisation's senderText); as stored when not set.
    void setSenderText(std::function<QString(const QString&)> senderText) {
        m_senderText = std::move(senderText);
    }
    QString senderOf(const HistoryEntry& e) const { return m_senderText ? m_senderText(e.from) : e.from; }

private:
    QList<HistoryEntry> m_entries;
    std::function<QString(const QString&)> m_senderText;
};
