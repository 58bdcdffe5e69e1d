#pragma once

// The report window "工作报告": writes, changes, deletes or reviews one work report.
//
// A new report is written here; the author reopens their own to change or delete it, and a
// reviewer comments on and scores someone else's. What may be done follows reports::reportAccess.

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

    const TCBLog& record() const { return m_report; }
    reports::ReportAccess access() const { return m_access; }

    // "确定": checks, sends, and closes once the record was handed to the connection.
    bool sendReport();
    // "删除" after a Yes/No confirmation.
    bool deleteReport();
    // "Excel": the report as a sheet, through the shared list export.
    bool exportToExcel();
    // "...": the person chooser; the first one chosen becomes the reviewer.
    void chooseReviewer();
    void setReviewer(int id, const QString& name);

private:
    void showRecord();
    void updateTitle();
    void checkScore();
    void applyAccess();

    OrganisationModel* m_org;
    ClientSession* m_session;
    TCBLog m_report;
    reports::ReportAccess m_access;

    QButtonGroup* m_periods;
    QLineEdit* m_titleEdit;
    QDateEdit* m_dateEdit;
    QRadioButton* m_defaultReviewerButton;
    QRadioButton* m_chosenReviewerButton;
    QPushButton* m_chooseReviewerButton;
    QLineEdit* m_reviewerEdit;
    QPlainTextEdit* m_contentEdit;
    QPlainTextEdit* m_summaryEdit;
    QPlainTextEdit* m_nextStepEdit;
    QPlainTextEdit* m_commentEdit;
    QLineEdit* m_scoreEdit;
    QLineEdit* m_commentedByEdit;
    AttachmentRow* m_attachment;
    QPushButton* m_excelButton;
    QPushButton* m_okButton;
    QPushButton* m_deleteButton;
    QPushButton* m_cancelButton;
};

} // namespace ui
