#pragma once

// "查询统计": asks for the filter of the status or quality statistics.
//
// The filter: department and name (each "contains") and a start-date range used only when its box
// is ticked. "查询" closes the dialog with OK; the menu entry that opened it sends the filter with
// its kind (by status or quality).

#include "client/core/queries/QueryCriteria.h"

#include <QDialog>

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

class StatisticsQueryDialog : public QDialog {
    Q_OBJECT
public:
    // typeID 0: counts by status, 1: by quality.
    explicit StatisticsQueryDialog(int typeID, QWidget* parent = nullptr);

    StatisticsCriteria criteria() const;

private:
    void presetRange();

    int m_typeID;
    QLineEdit* m_departmentEdit;
    QLineEdit* m_nameEdit;
    QCheckBox* m_dateRangeCheck;
    QDateEdit* m_fromDateEdit;
    QDateEdit* m_toDateEdit;
    QPushButton* m_queryButton;
    QPushButton* m_cancelButton;
};
