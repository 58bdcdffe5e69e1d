#pragma once

// The counts of a statistics list as a picture: one horizontal bar per person, stacked from the
// count columns (a colour per status or grade, named in the legend). Follows the list's order,
// so sorting the list re-orders the bars.

#include <QWidget>

class QBarCategoryAxis;
class QChart;
class QChartView;
class QHorizontalStackedBarSeries;
class QValueAxis;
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
    QHorizontalStackedBarSeries* m_series = nullptr;
    QBarCategoryAxis* m_names = nullptr;
    QValueAxis* m_counts = nullptr;
    QStringList m_categories;
};

} // namespace ui
