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
    bool BTQueryClick();

private:
    ClientSession* m_session;
    QCheckBox* CBDate;
    QDateEdit* DTFrom;
    QDateEdit* DTTo;
    QLineEdit* EdTitle;
    QLineEdit* EdContent;
    QLineEdit* EdSumUp;
    QLineEdit* EdNextStep;
    QLineEdit* EdName;
    QLineEdit* EdDept;
    QComboBox* CBType;
    QSpinBox* EdWeek;
};

} // namespace ui
