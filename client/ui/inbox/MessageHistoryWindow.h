#pragma once

// The message history browser "消息管理": browses, searches, prints and clears the own history.
//
// Every message of the own history file, oldest first, in a list with the chosen message's full
// text below it. The "文件(&F)" menu copies, finds, prints and clears (after a question); an
// attachment's link downloads it. Texts are plain text.

#include "client/core/inbox/HistoryFile.h"

#include <QWidget>

#include <functional>
#include <memory>

class HistoryModel;
class QProgressBar;
class QLineEdit;
class QMenu;
class QPrinter;
class QPushButton;
class QTextBrowser;
class QToolButton;
class QTreeView;
class QWidget;

namespace attachments {
class FileService;
}

namespace ui {

class AttachmentRow;

class MessageHistoryWindow : public QWidget {
    Q_OBJECT
public:
    // name: whose records these are, shown in the clearing question.
    // file: the history to show (null: none); the window keeps its own handle on it.
    // files: the attachment service (null: attachments are named, not downloaded).
    MessageHistoryWindow(std::unique_ptr<HistoryFile> file, const QString& name,
                         attachments::FileService* files, QWidget* parent = nullptr);
    ~MessageHistoryWindow() override;

    // Shows the window and reads the file on a thread of its own (a busy bar meanwhile); false
    // (and the window closes after saying so) when there is no history. A file that cannot be
    // read is said once reading ended, and the window closes then.
    bool showHistory();
    // The file is read and shown (or could not be read).
    bool isLoaded() const { return m_loaded; }
    HistoryModel* model() const { return m_model; }

    // The "文件(&F)" menu.
    void copySelection(); // 复制: the chosen messages (all when none is chosen) to the clipboard
    void showFindBar();   // 查找: opens the find line
    void print();         // 打印: the print dialog, then printing
    void clearHistory();  // 清空: asks, then deletes the history file
    // The find line's "查找下一个": selects the next message holding its text.
    void findNext();
    // Prints every message (or the chosen ones) on `printer`.
    void printTo(QPrinter* printer) const;

    // An attachment link was followed (from the text pane): checks it, asks where to save the
    // file and downloads it.
    void openLink(const QString& url);

    int currentRow() const;
    void selectRow(int row);

signals:
    // Reading ended: the messages are in the list (count), or the window is about to close (-1).
    void loaded(int count);

private:
    void showChosenMessage(int row);
    void takeReadResult(HistoryFile::ReadResult result);
    QList<int> chosenRows() const;

    std::unique_ptr<HistoryFile> m_file;
    QString m_name;
    HistoryModel* m_model;

    QToolButton* m_fileMenuButton;
    QMenu* m_fileMenu;
    QWidget* m_findBar;
    QLineEdit* m_findEdit;
    QPushButton* m_findNextButton;
    QTreeView* m_messageList;
    QProgressBar* m_readingBar;
    bool m_loaded = false;
    QTextBrowser* m_messageText;
    AttachmentRow* m_attachment = nullptr; // the chosen message's attachment
};

} // namespace ui
