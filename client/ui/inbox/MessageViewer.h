#pragma once

// The message viewer "消息": the received messages waiting in the queue, one at a time, with
// sender, subject, text and attachment. ">" moves to the next one; "查看任务(&V)" and "查看报告"
// open the plan or report a notification stands for; "回复(&R)" writes back to the sender;
// "全部(&A)" opens the history. Everything from the network is shown as plain text.

#include <QWidget>

#include <functional>

class MessageQueue;
class OrganisationModel;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
struct TCBMsg;

namespace attachments {
class FileService;
}

namespace ui {

class AttachmentRow;
class ItemOpeners;

class MessageViewer : public QWidget {
    Q_OBJECT
public:
    // files: the attachment service (null: attachments are named, not offered for download).
    MessageViewer(MessageQueue* queue, OrganisationModel* org, ItemOpeners* openers,
                  attachments::FileService* files, QWidget* parent = nullptr);

    // Shows the first waiting message (the tray's double-click, the main window's count).
    void showFirst();
    // Buttons.
    void btnNextClick();
    void btnCloseClick();
    void bsSkinButton1Click(); // 全部: the history
    void bsSkinButton2Click(); // 查看任务
    void bsSkinButton3Click(); // 查看报告
    void bsSkinButton4Click(); // 回复
    void Label1Click();        // the attachment: choose where to save it and download it

    // What "回复" calls with the sender's account id (the message dialog); unset: the user is
    // told the dialog is not available.
    void setComposer(std::function<void(int employeeId)> composer) { m_compose = std::move(composer); }

    int shownId() const { return m_id; }
    int planId() const { return m_planId; }
    int logId() const { return m_logId; }

    // The sender's account for a reply: by display name first, then by login name; 0 for none.
    static int findSender(const OrganisationModel& org, const QString& from);

signals:
    void historyRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void present(const TCBMsg* message);
    void updateWaiting();

    MessageQueue* m_queue;
    OrganisationModel* m_org;
    ItemOpeners* m_openers;
    std::function<void(int)> m_compose;

    int m_id = 0;
    int m_planId = 0;
    int m_logId = 0;
    QString m_from;
    QString m_trueFileName;
    QString m_fileName;

    QGroupBox* GroupTop;
    QLineEdit* bsSkinEdit1;              // 帐号
    QLineEdit* bsSkinEdit2;              // 名称
    QLabel* Label1;                      // the attachment's name where nothing can download it
    AttachmentRow* Attachment = nullptr; // the attachment's name, a click saves it
    QGroupBox* GroupContent;
    QPlainTextEdit* MsgContent;
    QPushButton* bsSkinButton1;
    QPushButton* bsSkinButton2;
    QPushButton* bsSkinButton3;
    QPushButton* bsSkinButton4;
    QPushButton* btnClose;
    QPushButton* btnNext;
};

} // namespace ui
