/*
 * Draws a statistics table as horizontal stacked bars, with one bar per row and one bar set per
 * count column. The constructor builds the chart and view and calls rebuild. rebuild runs again
 * whenever the table reports a layout change or a reset, such as after a sort. It creates the
 * series and both axes only on its first run. Later runs refill the values, labels, axis range and
 * minimum height in the table's current order.
 */
#include "client/ui/queries/StatisticsChart.h"

#include "client/core/queries/ResultTableModel.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QHorizontalStackedBarSeries>
#include <QSet>
#include <QVBoxLayout>
#include <QValueAxis>

namespace ui {

namespace {
// The minimum height is kChrome plus kRowHeight per row, capped at 4000. For example, 10 rows give
// 110 + 260 = 370 px.
constexpr int kRowHeight = 26;
constexpr int kChrome = 110; // title, legend and axis
// Colours that stay apart for the seven grades (and the first four for the statuses).
const QColor kColours[] = {QColor(0x9e, 0x9e, 0x9e), QColor(0x2e, 0x7d, 0x32), QColor(0x1e, 0x5a, 0xa8),
                           QColor(0xf9, 0xa8, 0x25), QColor(0x8e, 0x24, 0xaa), QColor(0xef, 0x6c, 0x00),
                           QColor(0xc6, 0x28, 0x28)};
// This palette is used instead of kColours when there are exactly four bar sets.
const QColor kStatusColours[] = {QColor(0x9e, 0x9e, 0x9e), QColor(0x1e, 0x5a, 0xa8), QColor(0x2e, 0x7d, 0x32),
                                 QColor(0xef, 0x6c, 0x00)};
} // namespace

StatisticsChart::StatisticsChart(ResultTableModel* table, int firstCount, int lastCount, const QString& title,
                                 QWidget* parent)
    : QWidget(parent), m_table(table), m_first(firstCount), m_last(lastCount) {
    setObjectName(QStringLiteral("StatisticsChart"));
    setAccessibleName(title);
    m_chart = new QChart;
    m_chart->setTitle(title);
    m_chart->legend()->setAlignment(Qt::AlignTop);
    m_chart->setAnimationOptions(QChart::NoAnimation);
    m_view = new QChartView(m_chart);
    m_view->setObjectName(QStringLiteral("ChartView"));
    m_view->setRenderHint(QPainter::Antialiasing);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    connect(m_table, &QAbstractItemModel::layoutChanged, this, &StatisticsChart::rebuild);
    connect(m_table, &QAbstractItemModel::modelReset, this, &StatisticsChart::rebuild);
    rebuild();
}

QStringList StatisticsChart::categories() const {
    return m_categories;
}

QStringList StatisticsChart::seriesNames() const {
    QStringList names;
    for (QAbstractSeries* s : m_chart->series())
        if (auto* bars = qobject_cast<QAbstractBarSeries*>(s))
            for (QBarSet* set : bars->barSets())
                names << set->label();
    return names;
}

void StatisticsChart::rebuild() {
    const int rows = m_table->rowCount();
    QSet<QString> seen, repeated;
    // This takes two passes. The first finds names that occur more than once, and the second
    // labels every row, adding the department only to those names. A name found in rows 0 and 3
    // gets its department in both labels, while unique names stay bare.
    for (int r = 0; r < rows; ++r) {
        const QString name = m_table->cellText(r, 1);
        if (seen.contains(name)) repeated.insert(name);
        seen.insert(name);
    }
    m_categories.clear();
    for (int r = 0; r < rows; ++r) {
        const QString name = m_table->cellText(r, 1);
        m_categories << (repeated.contains(name) ? m_table->cellText(r, 0) + QLatin1Char(' ') + name : name);
    }
    // Horizontal bars run bottom to top: the list's first row goes last so it is drawn on top.
    QStringList shown = m_categories;
    std::reverse(shown.begin(), shown.end());

    if (!m_series) {
        // Built once; a new order (sorting) only changes the values and the labels.
        m_series = new QHorizontalStackedBarSeries;
        const int sets = m_last - m_first + 1;
        for (int c = m_first; c <= m_last; ++c) {
            auto* set = new QBarSet(m_table->headerData(c, Qt::Horizontal).toString());
            const int i = c - m_first;
            // i counts from the first count column. With four sets the status palette is used;
            // otherwise the seven grade colours repeat from the eighth set on.
            set->setColor(sets == 4 ? kStatusColours[i % 4] : kColours[i % 7]);
            set->setBorderColor(Qt::white);
            m_series->append(set);
        }
        m_chart->addSeries(m_series);
        m_names = new QBarCategoryAxis;
        m_counts = new QValueAxis;
        m_counts->setLabelFormat(QStringLiteral("%d"));
        m_counts->setTitleText(QStringLiteral("件数"));
        m_chart->addAxis(m_names, Qt::AlignLeft);
        m_chart->addAxis(m_counts, Qt::AlignBottom);
        m_series->attachAxis(m_names);
        m_series->attachAxis(m_counts);
    }
    double most = 0;
    const QList<QBarSet*> sets = m_series->barSets();
    for (int i = 0; i < sets.size(); ++i) {
        QList<qreal> values;
        // Values are read from the last row to the first, matching the reversed category list, so
        // each value lines up with its label.
        for (int r = rows - 1; r >= 0; --r)
            values << m_table->data(m_table->index(r, m_first + i)).toDouble();
        // Clearing and re-appending the values keeps the same sets, labels and colours across
        // rebuilds.
        sets[i]->remove(0, sets[i]->count());
        sets[i]->append(values);
    }
    // The axis must fit the longest stacked bar, so the maximum is taken over row totals. For
    // example, counts of 3, 0, 5 and 2 give 10.
    for (int r = 0; r < rows; ++r) {
        double total = 0;
        for (int c = m_first; c <= m_last; ++c)
            total += m_table->data(m_table->index(r, c)).toDouble();
        most = std::max(most, total);
    }
    m_names->setCategories(shown);
    // With no rows, or with every count zero, the range is still 0 to 1, never empty.
    m_counts->setRange(0, std::max(1.0, most));
    m_counts->applyNiceNumbers();
    setMinimumHeight(qMin(kChrome + kRowHeight * qMax(rows, 1), 4000));
}

} // namespace ui
