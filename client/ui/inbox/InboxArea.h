#pragma once

// The main window's receiving side of messages: the inbox, its viewer and history windows.
//
// The area owns the inbox (history, queue, acknowledgement), the message viewer, the history
// windows, the tray's flashing while messages wait, and the line in the main window that says how
// many wait and opens the viewer (so nothing depends on a tray).

#include "client/ui/common/WorkArea.h"

#include <QIcon>
#include <QObject>
#include <QPointer>

#include <functional>

class ClientSession;
class ClientSettings;
class Inbox;
class OrganisationModel;
class QPushButton;
class QTimer;
class QWidget;

namespace attachments {
class FileService;
}

namespace ui {

class ItemOpeners;
class MessageViewer;
class MessageHistoryWindow;

class InboxArea : public QObject, public WorkArea {
    Q_OBJECT
public:
    static constexpr int FlashMs = 400;

    InboxArea(ClientSettings* settings, OrganisationModel* org, ClientSession* session, ItemOpeners* openers,
              QObject* parent = nullptr);
    ~InboxArea() override;

    QList<WorkTab> tabs() const override { return {}; }
    QList<MenuEntry> menuEntries() const override { return {}; }

    Inbox* inbox() const { return m_inbox; }
    MessageViewer* viewer();
    // The main window's line "N 条新消息" (hidden while none wait).
    QWidget* waitingBar() const;
    int waiting() const;

    // The viewer on the oldest waiting message.
    void openViewer();
    // A new history window ("信息记录(&B)...", the viewer's "全部(&A)"); null when there is no
    // history to show (the user was told).
    MessageHistoryWindow* openHistory();

    // The tray flashes while messages wait.
    bool isFlashing() const;
    // The picture the tray shows between its own ones while messages wait.
    static QIcon messageIcon();

    // What the viewer's "回复" opens with the sender's account id (the message dialog).
    void setComposer(std::function<void(int accountId)> composer);
    // The attachment service the viewer and the history download with.
    void setFileService(attachments::FileService* files) { m_files = files; }

signals:
    // The tray's picture while flashing: the message picture, or a null icon for the tray's own.
    void trayFrame(const QIcon& icon);
    // A warning for the user (the history could not be saved).
    void warning(const QString& title, const QString& text);

private:
    void updateWaiting(int count);

    ClientSettings* m_settings;
    OrganisationModel* m_org;
    ClientSession* m_session;
    ItemOpeners* m_openers;
    Inbox* m_inbox;
    QPointer<MessageViewer> m_viewer;
    QPointer<QPushButton> m_waitingBar;
    QTimer* m_flash;
    bool m_flashOn = false;
    std::function<void(int)> m_compose;
    attachments::FileService* m_files = nullptr;
};

} // namespace ui
