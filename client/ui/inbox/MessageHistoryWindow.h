#pragma once

// The message history "消息管理": every message of the own history file, oldest first, in a list
// with the chosen message's full text below it. The "文件(&F)" menu copies, finds, prints and
// clears (after a question); an attachment's link downloads it. Texts are plain text.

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
    bool FormShow();
    // The file is read and shown (or could not be read).
    bool isLoaded() const { return m_loaded; }
    HistoryModel* model() const { return m_model; }

    // The "文件(&F)" menu.
    void N1Click();     // 复制: the chosen messages (all when none is chosen) to the clipboard
    void N2Click();     // 查找: opens the find line
    void N3Click();     // 打印: the print dialog, then printing
    void N4Click();     // 清空: asks, then deletes the history file
    void TBFindClick(); // finds the next message holding the find line's text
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
    void showEntry(int row);
    void showRead(HistoryFile::ReadResult result);
    QList<int> chosenRows() const;

    std::unique_ptr<HistoryFile> m_file;
    QString m_name;
    HistoryModel* m_model;

    QToolButton* bsSkinSpeedButton1;
    QMenu* PopFile;
    QWidget* FindBar;
    QLineEdit* EdFind;
    QPushButton* TBFind;
    QTreeView* LVHistory;
    QProgressBar* Reading;
    bool m_loaded = false;
    QTextBrowser* WebBrowser1;
    AttachmentRow* Attachment = nullptr; // the chosen message's attachment
};

} // namespace ui
