#pragma once

// The attachment row of a work window: attaches a file, shows its name and saves it locally.
//
// The "附件" button that stores a chosen file on the file service, the name of the attached file,
// and a click on that name that saves the attachment locally. Transfers run in the client's
// FileService; this row shows their progress and can cancel them. The names a record carries
// change only after an upload succeeded.

#include "client/core/attachments/FileService.h"

#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace ui {

class AttachmentRow : public QWidget {
    Q_OBJECT
public:
    enum Use {
        Attach = 1,   // the "附件" button uploads a chosen file
        Download = 2, // a click on the name saves the attachment
    };
    Q_DECLARE_FLAGS(Uses, Use)

    AttachmentRow(attachments::FileService* files, Uses uses,
                  QChar prefix = attachments::FileService::WorkPrefix, QWidget* parent = nullptr);

    // The names of the record shown (both empty: no attachment).
    void setNames(const QString& trueFileName, const QString& fileName);
    QString trueFileName() const { return m_trueFileName; }
    QString fileName() const { return m_fileName; }
    bool hasAttachment() const { return !m_trueFileName.isEmpty() && !m_fileName.isEmpty(); }
    // This row's transfer is under way.
    bool isTransferring() const { return m_ticket != 0; }

    // "附件": choose a file and store it.
    void chooseAndUpload();
    // Store this file (the chooser's answer).
    bool upload(const QString& localPath);
    // A click on the name: choose where to save and fetch it.
    void download();
    // Fetch into this path (the chooser's answer); asks before touching an existing file.
    bool downloadTo(const QString& localPath);
    void cancelTransfer();

    // Replaces the file dialogs, e.g. in tests: save = a place to save `suggested`, otherwise a
    // file to attach. Returns the path, empty for cancel. An empty function restores the dialogs.
    using FileChooser = std::function<QString(QWidget* parent, bool save, const QString& suggested)>;
    static void setFileChooser(FileChooser chooser);

signals:
    void namesChanged();
    void transferFinished(const attachments::Result& result);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onStarted(int ticket);
    void onProgress(int ticket, qint64 done, qint64 total);
    void onFinished(const attachments::Result& result);
    void showName();
    void setStatus(const QString& text);

    attachments::FileService* m_files;
    Uses m_uses;
    QChar m_prefix;
    QString m_trueFileName;
    QString m_fileName;
    int m_ticket = 0;
    QPushButton* m_attachButton = nullptr;
    QLabel* m_captionLabel = nullptr;
    QLabel* m_nameLabel = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QLabel* m_transferLabel = nullptr;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(AttachmentRow::Uses)

} // namespace ui
