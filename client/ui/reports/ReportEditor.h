#pragma once

// "工作报告": writes a new report, reopens one's own report to change or delete it, and lets a
// reviewer comment on and score someone else's. What may be done follows reports::reportAccess.

#include "client/core/reports/ReportRules.h"

#include <QDialog>

class ClientSession;
class OrganisationModel;
class QButtonGroup;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
namespace attachments {
class FileService;
}

namespace ui {

class AttachmentRow;

class ReportEditor : public QDialog {
    Q_OBJECT
public:
    // `rec` all zero for a new report; a record from the server otherwise.
    // `files` stores and fetches the attachment (none: the attachment is shown, not offered).
    ReportEditor(OrganisationModel* org, ClientSession* session, attachments::FileService* files,
                 const TCBLog& rec, QWidget* parent = nullptr);

    const TCBLog& record() const { return CBLog; }
    reports::ReportAccess access() const { return m_access; }

    // "确定": checks, sends, and closes once the record was handed to the connection.
    bool BTOKClick();
    // "删除" after a Yes/No confirmation.
    bool BTDelClick();
    // "Excel": the report as a sheet, through the shared list export.
    bool BtnExcelClick();
    // "...": the person chooser; the first one chosen becomes the reviewer.
    void BtnChooseClick();
    void setReviewer(int id, const QString& name);

private:
    void FormShow();
    void updateTitle();
    void scoreLeft();
    void applyAccess();

    OrganisationModel* m_org;
    ClientSession* m_session;
    TCBLog CBLog;
    reports::ReportAccess m_access;

    QButtonGroup* m_periods;
    QLineEdit* EdTitle;
    QDateEdit* DTDate;
    QRadioButton* RBDefault;
    QRadioButton* RBChoose;
    QPushButton* BtnChoose;
    QLineEdit* EdReviewer;
    QPlainTextEdit* MemoContent;
    QPlainTextEdit* MemoSumUp;
    QPlainTextEdit* MemoNextStep;
    QPlainTextEdit* MemoReText;
    QLineEdit* EdScore;
    QLineEdit* EdLeader;
    AttachmentRow* m_attachment;
    QPushButton* BtnExcel;
    QPushButton* BtnOK;
    QPushButton* BtnDelete;
    QPushButton* BtnCancel;
};

} // namespace ui
