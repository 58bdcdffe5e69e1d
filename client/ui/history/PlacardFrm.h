#pragma once

// The message history "消息管理": every message of the own history file, oldest first, in a list
// with the chosen message's full text below it. The "文件(&F)" menu copies, finds, prints and
// clears (after a question); an attachment's link downloads it. Texts are plain text.

#include <QWidget>

#include <functional>
#include <memory>

class HistoryFile;
class HistoryModel;
class QLineEdit;
class QMenu;
class QPrinter;
class QPushButton;
class QTextBrowser;
class QToolButton;
class QTreeView;
class QWidget;

namespace ui {

class TplacardFrm : public QWidget {
    Q_OBJECT
public:
    // name: whose records these are, shown in the clearing question.
    // file: the history to show (null: none); the window keeps its own handle on it.
    TplacardFrm(std::unique_ptr<HistoryFile> file, const QString& name, QWidget* parent = nullptr);
    ~TplacardFrm() override;

    // Reads the file and shows it; false (and the window closes after saying why) when there is
    // no history or it could not be read.
    bool FormShow();
    HistoryModel* model() const { return m_model; }

    // The "文件(&F)" menu.
    void N1Click();     // 复制: the chosen messages (all when none is chosen) to the clipboard
    void N2Click();     // 查找: opens the find line
    void N3Click();     // 打印: the print dialog, then printing
    void N4Click();     // 清空: asks, then deletes the history file
    void TBFindClick(); // finds the next message holding the find line's text
    // Prints every message (or the chosen ones) on `printer`.
    void printTo(QPrinter* printer) const;

    // What downloads an attachment (stored name, the user's file name); unset: links say
    // downloading is not available.
    void setDownloader(std::function<void(const QString& storedName, const QString& fileName)> downloader) {
        m_download = std::move(downloader);
    }
    // An attachment link was followed (from the text pane): checks it and downloads.
    void openLink(const QString& url);

    int currentRow() const;
    void selectRow(int row);

private:
    void showEntry(int row);
    QList<int> chosenRows() const;

    std::unique_ptr<HistoryFile> m_file;
    QString m_name;
    HistoryModel* m_model;
    std::function<void(const QString&, const QString&)> m_download;

    QToolButton* bsSkinSpeedButton1;
    QMenu* PopFile;
    QWidget* FindBar;
    QLineEdit* EdFind;
    QPushButton* TBFind;
    QTreeView* LVHistory;
    QTextBrowser* WebBrowser1;
};

} // namespace ui
