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
constexpr int kRowHeight = 26;
constexpr int kChrome = 110; // title, legend and axis
// Colours that stay apart for the seven grades (and the first four for the statuses).
const QColor kColours[] = {QColor(0x9e, 0x9e, 0x9e), QColor(0x2e, 0x7d, 0x32), QColor(0x1e, 0x5a, 0xa8),
                           QColor(0xf9, 0xa8, 0x25), QColor(0x8e, 0x24, 0xaa), QColor(0xef, 0x6c, 0x00),
                           QColor(0xc6, 0x28, 0x28)};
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
    m_chart->legend()->setAlignment(Qt::AlignBottom);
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
    m_chart->removeAllSeries();
    for (QAbstractAxis* axis : m_chart->axes())
        m_chart->removeAxis(axis);

    const int rows = m_table->rowCount();
    QSet<QString> seen, repeated;
    for (int r = 0; r < rows; ++r) {
        const QString name = m_table->cellText(r, 1);
        if (seen.contains(name)) repeated.insert(name);
        seen.insert(name);
    }
    // Horizontal bars run bottom to top: the list's first row goes last so it is drawn on top.
    m_categories.clear();
    for (int r = 0; r < rows; ++r) {
        const QString name = m_table->cellText(r, 1);
        m_categories << (repeated.contains(name) ? m_table->cellText(r, 0) + QLatin1Char(' ') + name : name);
    }
    auto* series = new QHorizontalStackedBarSeries;
    const int sets = m_last - m_first + 1;
    for (int c = m_first; c <= m_last; ++c) {
        auto* set = new QBarSet(m_table->headerData(c, Qt::Horizontal).toString());
        const int i = c - m_first;
        set->setColor(sets == 4 ? kStatusColours[i % 4] : kColours[i % 7]);
        set->setBorderColor(Qt::white);
        for (int r = rows - 1; r >= 0; --r)
            set->append(m_table->data(m_table->index(r, c)).toDouble());
        series->append(set);
    }
    m_chart->addSeries(series);
    QStringList shown = m_categories;
    std::reverse(shown.begin(), shown.end());
    auto* names = new QBarCategoryAxis;
    names->append(shown);
    auto* counts = new QValueAxis;
    counts->setLabelFormat(QStringLiteral("%d"));
    counts->setTitleText(QStringLiteral("件数"));
    m_chart->addAxis(names, Qt::AlignLeft);
    m_chart->addAxis(counts, Qt::AlignBottom);
    series->attachAxis(names);
    series->attachAxis(counts);
    counts->applyNiceNumbers();
    if (counts->max() < 1) counts->setRange(0, 1);
    counts->setTickType(QValueAxis::TicksDynamic);
    counts->setTickAnchor(0);
    counts->setTickInterval(std::max(1.0, std::ceil((counts->max() - counts->min()) / 8)));
    setMinimumHeight(qMin(kChrome + kRowHeight * qMax(rows, 1), 4000));
}

} // namespace ui
