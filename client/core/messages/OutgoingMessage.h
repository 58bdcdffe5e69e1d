#pragma once

// A message on its way out: the rules a draft must meet, the records it becomes (one per
// recipient, or one for everyone), and the sender that hands them to the session paced on a
// timer, so sixteen copies never hold up the windows. The send window only shows and forwards.

#include "common/Values.h"
#include "common/WorkRecords.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

class ClientSession;
class QTimer;

namespace messages {

// Whom a message goes to (TCBMsg.TypeID).
enum class Target : int32_t {
    Everyone = MsgToEveryone,
    Person = MsgToAccount,
    Department = MsgToDept,
};

inline constexpr int TitleBytes = 100;   // TCBMsg.Title
inline constexpr int ContentBytes = 255; // TCBMsg.Content

struct Draft {
    Target target = Target::Person;
    QList<int> recipients; // Employee.ID or Branch.ID, in the order chosen; unused for everyone
    QString title;
    QString content;
    QString trueFileName; // attachment: the user's file name
    QString fileName;     // attachment: the stored name
};

// Bytes a text takes in GBK, as the record fields count them.
int gbkBytes(const QString& text);
// Why the draft cannot be sent (the first problem), empty when it can. transferRunning: an
// attachment is still on its way.
QString draftProblem(const Draft& draft, bool transferRunning);
// Targets the user may choose with this sending right (Employee.SendID).
bool mayUse(Target target, int sendRight);
// The records to send, in order: one per recipient, or one with toObj 0 for everyone.
QList<TCBMsg> buildRecords(const Draft& draft, const QString& fromName, const QDateTime& now);

// Hands records to the session one by one, `paceMs` apart, on the GUI thread's timer.
class MessageSender : public QObject {
    Q_OBJECT
public:
    static constexpr int PaceMs = 30;

    MessageSender(ClientSession* session, QObject* parent = nullptr);
    // Starts sending; false when a run is under way.
    bool start(const QList<TCBMsg>& records, int paceMs = PaceMs);
    bool running() const;
    // Records the session took so far in this run.
    int accepted() const { return m_accepted; }

signals:
    // All were taken (ok), or the session refused one: `accepted` were taken before it, the
    // records from `accepted` on were not sent.
    void finished(bool ok, int accepted);

private:
    void sendNext();

    ClientSession* m_session;
    QTimer* m_timer;
    QList<TCBMsg> m_records;
    int m_accepted = 0;
};

} // namespace messages
