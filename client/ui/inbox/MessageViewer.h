#pragma once

// The received-message viewer "消息": shows the waiting messages one at a time.
//
// Each message comes with its sender, subject, text and attachment. ">" moves to the next one;
// "查看任务(&V)" and "查看报告" open the plan or report a notification stands for; "回复(&R)" writes
// back to the sender; "全部(&A)" opens the history. Everything from the network is shown as plain
// text.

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
    // The buttons' work.
    void showNext();           // ">": the next waiting message
    void requestHistory();     // "全部(&A)": asks for the history window (historyRequested)
    void openPlan();           // "查看任务(&V)": the plan a notification stands for
    void openReport();         // "查看报告": the report a notification stands for
    void reply();              // "回复(&R)": the message dialog to the sender
    void downloadAttachment(); // the attachment: choose where to save it and download it

    // What "回复" calls with the sender's account id (the message dialog); unset: the user is
    // told the dialog is not available.
    void setComposer(std::function<void(int accountId)> composer) { m_compose = std::move(composer); }

    int shownId() const { return m_shownId; }
    int planId() const { return m_planId; }
    int reportId() const { return m_reportId; }

    // The sender's account for a reply: by display name first, then by login name; 0 for none.
    static int findSender(const OrganisationModel& org, const QString& from);

signals:
    // "全部(&A)": the history window is wanted.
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

    int m_shownId = 0;
    int m_planId = 0;
    int m_reportId = 0;
    QString m_from;
    QString m_trueFileName;
    QString m_fileName;

    QGroupBox* m_headerBox;
    QLineEdit* m_accountEdit;              // 帐号
    QLineEdit* m_nameEdit;                 // 名称
    QLabel* m_attachmentLabel;             // the attachment's name where nothing can download it
    AttachmentRow* m_attachment = nullptr; // the attachment's name, a click saves it
    QGroupBox* m_contentBox;
    QPlainTextEdit* m_contentEdit;
    QPushButton* m_historyButton;
    QPushButton* m_openPlanButton;
    QPushButton* m_openReportButton;
    QPushButton* m_replyButton;
    QPushButton* m_closeButton;
    QPushButton* m_nextButton;
};

} // namespace ui
