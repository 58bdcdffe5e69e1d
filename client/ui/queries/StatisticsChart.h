#pragma once

// The counts of a statistics list as a picture: one horizontal bar per person, stacked from the
// count columns (a colour per status or grade, named in the legend). Follows the list's order,
// so sorting the list re-orders the bars.

#include <QWidget>

class QChart;
class QChartView;
class ResultTableModel;

namespace ui {

class StatisticsChart : public QWidget {
    Q_OBJECT
public:
    // Counts are read from columns firstCount .. lastCount (inclusive); each row's label is its
    // "姓名" (column 1), with the department (column 0) where names repeat.
    StatisticsChart(ResultTableModel* table, int firstCount, int lastCount, const QString& title,
                    QWidget* parent = nullptr);

    // The bars' labels, top to bottom, and the series' names (for tests).
    QStringList categories() const;
    QStringList seriesNames() const;

private:
    void rebuild();

    ResultTableModel* m_table;
    int m_first;
    int m_last;
    QChart* m_chart;
    QChartView* m_view;
    QStringList m_categories;
};

} // namespace ui
