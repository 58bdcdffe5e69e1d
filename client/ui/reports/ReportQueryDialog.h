#pragma once

// "工作报告查询": the criteria of a report query; "查询" sends them and closes once sent.

#include "client/core/reports/ReportRules.h"

#include <QDialog>

class ClientSession;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QSpinBox;

namespace ui {

class ReportQueryDialog : public QDialog {
    Q_OBJECT
public:
    explicit ReportQueryDialog(ClientSession* session, QWidget* parent = nullptr);

    reports::QueryInput input() const;
    // "查询": checks the criteria, sends the query and closes once sent.
    bool sendQuery();

private:
    ClientSession* m_session;
    QCheckBox* m_byDateCheckBox;
    QDateEdit* m_fromDateEdit;
    QDateEdit* m_toDateEdit;
    QLineEdit* m_titleEdit;
    QLineEdit* m_contentEdit;
    QLineEdit* m_summaryEdit;
    QLineEdit* m_nextStepEdit;
    QLineEdit* m_authorEdit;
    QLineEdit* m_departmentEdit;
    QComboBox* m_periodCombo;
    QSpinBox* m_weekSpin;
};

} // namespace ui
