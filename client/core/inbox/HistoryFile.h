#pragma once

// The message history of one login name: "<login>.xml" in the message folder, GBK text with
// CR LF line ends, read by the history window and by any older copy of the program:
//
//   <?xml version="1.0" encoding="gb2312"?>
//   <?xml-stylesheet type='text/xsl' href='Msg.xsl'?>
//   <Log FirstSessionID="<own id>" LastSessionID="<first message id>">
//   <Message Date=".." Time=".." DateTime="..T..3Z" SessionID="<id>"><From><User FriendlyName=".."/></From>
//     <To><User FriendlyName="<subject>"/></To><Text Style="..">..</Text>
//     <TrueFilename><User FriendlyName=".."/></TrueFilename><Filename><User
//     FriendlyName=".."/></Filename></Message>
//   </Log>
//
// (each Message on one line). Every element and attribute goes through an XML writer, so any
// text from the network keeps the file well-formed; the file is replaced whole and atomically
// (QSaveFile). A file that does not parse is never overwritten: it is renamed aside, said in
// the log, and a new one is started.

#include "common/WorkRecords.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

struct HistoryEntry {
    int id = 0;   // SessionID
    QString date; // as written: the sender's day and time in the local formats
    QString time;
    QString from;  // sender
    QString title; // subject (the To element)
    QString content;
    QString trueFileName; // the attachment's own name, empty for none
    QString fileName;     // its name on the file service
};

class HistoryFile {
public:
    // folder: the message folder; loginName: the own login name; ownId: the own account id
    // (FirstSessionID of a new file).
    HistoryFile(QString folder, QString loginName, int ownId);

    QString path() const;
    bool exists() const;

    // Adds the message at the end. False when it could not be saved; error() says why.
    bool append(const TCBMsg& message);

    struct ReadResult {
        bool found = false; // the file exists
        QList<HistoryEntry> entries;
        QString error;      // non-empty: the file could not be read (parse error, I/O error)
        QString setAsideAs; // where an unreadable file was moved
    };
    // Every message of the file, oldest first. An unreadable file is set aside (see above).
    ReadResult read();

    // Deletes the file. False (and error()) when it is there and cannot be deleted.
    bool remove();

    QString error() const { return m_error; }
    // Where the last unreadable file went (empty: none this run).
    QString setAsideAs() const { return m_setAside; }

    // The one-line Message element of a message.
    static QString messageElement(const TCBMsg& message);
    // The text of a new, empty file (without its closing tag) and the closing tag part.
    static QString header(int ownId, int firstMessageId);
    static QString footer();
    // Text as the file may hold it: characters XML does not allow (most control characters)
    // become '?'.
    static QString xmlSafe(const QString& text);
    // The date and time texts written for a message's send time.
    static QString dateText(const QDateTime& when);
    static QString timeText(const QDateTime& when);

private:
    // Loads what is before the closing tag into m_body (and m_tail). False when the file was
    // there and could not be read; a file that does not parse is set aside and m_body emptied.
    bool load();
    bool setAside(const QString& why);
    bool fileChangedSinceLoad() const;
    void rememberFileState();

    QString m_folder;
    QString m_loginName;
    int m_ownId;
    // The file as GBK bytes: the document up to the root's closing tag (empty: nothing loaded),
    // and the closing tag with whatever followed it.
    QByteArray m_body;
    QByteArray m_tail;
    qint64 m_size = -1;
    QDateTime m_modified;
    QString m_error;
    QString m_setAside;
};
