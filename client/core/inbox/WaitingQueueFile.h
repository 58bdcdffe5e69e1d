#pragma once

// The waiting queue of one login, kept between runs: "<login>.queue.json" beside the history
// ("<login>.xml") in the message folder. The queue is the user's: a message stays in it across
// logout, a lost connection and a restart of the program until the user has seen it in the
// viewer. Each entry is the message as the server sent it (the record's bytes in base64) and
// whether it is in the history yet:
//
//   {"login": "bob", "messages": [{"id": 17, "saved": true, "record": "EQAAAA..."}]}
//
// The file is replaced whole and atomically (QSaveFile). A file that does not parse, or one with
// an entry that is no message record, is renamed to "<login>.queue.unreadable-<time>.json" with a
// log line, and the entries that could be read are kept; the history is never touched. A file
// that is there but cannot be read (no permission, an I/O error) is left as it is and never
// overwritten by this object.

#include "common/WorkRecords.h"

#include <QList>
#include <QString>

struct WaitingMessage {
    TCBMsg message{};
    bool saved = true; // in the history file (else the server brings it again and it is saved then)
};

class WaitingQueueFile {
public:
    WaitingQueueFile(QString folder, QString loginName);

    QString path() const;
    QString loginName() const { return m_loginName; }

    struct ReadResult {
        QList<WaitingMessage> messages; // oldest first
        QString error;                  // non-empty: the file (or part of it) could not be read
        QString setAsideAs;             // where a damaged file was moved
    };
    // The queue as last written; an absent file is an empty queue.
    ReadResult read();

    // Replaces the file with `messages`. False (and error()) when it could not be written, or
    // when the file there could not be read and is kept as it is.
    bool write(const QList<WaitingMessage>& messages);
    QString error() const { return m_error; }

private:
    bool setAside(const QString& why, QString* setAsideAs);

    QString m_folder;
    QString m_loginName;
    QString m_error;
    bool m_keepFile = false; // the file could not be read: left alone
};
