/*
 * Checks a draft, turns it into wire records and sends them through the session one per timer
 * tick. draftProblem returns the first failing rule in a fixed order, and mayUse limits the choice
 * of target by sending right. buildRecords copies one filled record once per recipient.
 * MessageSender sends the first record at once and the rest on a single-shot timer, stopping at
 * the first refusal.
 */
#include "client/core/messages/OutgoingMessage.h"

#include "client/core/session/ClientSession.h"
#include "common/DateTime.h"
#include "common/ShortString.h"

#include <QTimer>

namespace messages {

int gbkBytes(const QString& text) {
    return int(gbk::encode(text).size());
}

QString draftProblem(const Draft& d, bool transferRunning) {
    // Checks run in order, so an upload still under way is reported before any missing subject.
    if (transferRunning) return QStringLiteral("正在上传中，请稍后...");
    if (d.title.trimmed().isEmpty()) return QStringLiteral("请输入主题!");
    if (d.target != Target::Everyone && d.recipients.isEmpty()) return QStringLiteral("接收者不能为空!");
    if (d.target != Target::Everyone && d.recipients.size() > MaxMsgRecipients)
        return d.target == Target::Department ? QStringLiteral("部门最多不能超16个")
                                              : QStringLiteral("人数最多不能超16人");
    // Nothing is cut silently: a text longer than its field is sent back to the user.
    if (const int n = gbkBytes(d.title); n > TitleBytes)
        return QStringLiteral("主题太长：%1 字节，最多 %2 字节").arg(n).arg(TitleBytes);
    if (const int n = gbkBytes(d.content); n > ContentBytes)
        return QStringLiteral("内容太长：%1 字节，最多 %2 字节").arg(n).arg(ContentBytes);
    // The attachment names come as a pair: exactly one of them set means the upload has not
    // finished.
    if (d.trueFileName.isEmpty() != d.fileName.isEmpty()) return QStringLiteral("附件没有上传完成");
    return {};
}

bool mayUse(Target target, int sendRight) {
    // A right of 0 or below allows nothing; SendToEveryone allows every target; any other positive
    // right allows people and departments only.
    if (sendRight <= 0) return false;
    return target != Target::Everyone || sendRight == SendToEveryone;
}

QList<TCBMsg> buildRecords(const Draft& d, const QString& fromName, const QDateTime& now) {
    TCBMsg m{};
    m.FromObj = fromName;
    m.Title = d.title;
    m.Content = d.content;
    m.SendDateTime = toDayCount(now);
    m.TypeID = int32_t(d.target);
    m.TrueFileName = d.trueFileName;
    m.FileName = d.fileName;
    QList<TCBMsg> out;
    if (d.target == Target::Everyone) {
        m.toObj = 0;
        out << m;
        return out;
    }
    // Recipients {5, 9} give two identical records with toObj 5 and then 9, in the order chosen.
    for (int id : d.recipients) {
        m.toObj = id;
        out << m;
    }
    return out;
}

MessageSender::MessageSender(ClientSession* session, QObject* parent)
    : QObject(parent), m_session(session), m_timer(new QTimer(this)) {
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] { sendNext(); });
}

bool MessageSender::running() const {
    return !m_records.isEmpty();
}

bool MessageSender::start(const QList<TCBMsg>& records, int paceMs) {
    // A second start while records remain, or an empty list, is refused and changes nothing.
    if (running() || records.isEmpty()) return false;
    m_records = records;
    m_accepted = 0;
    m_timer->setInterval(paceMs);
    sendNext();
    return true;
}

void MessageSender::sendNext() {
    if (m_records.isEmpty()) return;
    if (!m_session->send<skSendMsg>(m_records.first())) {
        // Clearing the rest ends the run, so running() turns false before finished reports it.
        m_records.clear();
        emit finished(false, m_accepted);
        return;
    }
    m_records.removeFirst();
    ++m_accepted;
    if (m_records.isEmpty()) {
        emit finished(true, m_accepted);
        return;
    }
    // Single-shot: the next record goes paceMs later, and each send arms the timer again.
    m_timer->start();
}

} // namespace messages
