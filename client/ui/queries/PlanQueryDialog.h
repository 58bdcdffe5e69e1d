#pragma once

// "工作记录查询": asks for the criteria of a plan query and sends it.
//
// Every criterion of the plan query record: names, departments, title and the four texts (each
// "contains"), three date ranges each with its own check box (a range is sent only when ticked),
// the days allowed, and status, quality and priority ("不限" = not filtered). "查询" hands the
// criteria to the sender and closes the dialog once they went out.

#include "client/core/queries/QueryCriteria.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

class PlanQueryDialog : public QDialog {
    Q_OBJECT
public:
    // `send` returns false when the query could not be sent; the dialog then stays open.
    using Sender = std::function<bool(const PlanCriteria&)>;
    PlanQueryDialog(Sender send, QWidget* parent = nullptr);

    // The criteria as the dialog shows them now.
    PlanCriteria criteria() const;
    // "查询": refuses a range that ends before it begins, otherwise sends the criteria.
    void sendQuery();

private:
    struct RangeControls {
        QCheckBox* check = nullptr;
        QDateEdit* from = nullptr;
        QDateEdit* to = nullptr;
    };
    RangeControls addRange(class QGridLayout* grid, int row, const char* name, const QString& caption);
    // On showing: each range from today - 30 days to today.
    void presetRanges();

    Sender m_send;
    QLineEdit* m_assigneeEdit;
    QLineEdit* m_titleEdit;
    QLineEdit* m_publisherEdit;
    QLineEdit* m_publisherDepartmentEdit;
    QLineEdit* m_assigneeDepartmentEdit;
    QLineEdit* m_planTextEdit;
    QLineEdit* m_doTextEdit;
    QLineEdit* m_checkTextEdit;
    QLineEdit* m_actionTextEdit;
    QLineEdit* m_allowedDaysEdit;
    RangeControls m_beginRange;
    RangeControls m_dueRange;
    RangeControls m_endRange;
    QComboBox* m_statusList;
    QComboBox* m_qualityList;
    QComboBox* m_priorityList;
    QPushButton* m_queryButton;
    QPushButton* m_cancelButton;
};
