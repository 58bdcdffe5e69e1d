/*
 * Builds a window around one query answer, with an output bar, a row count and a close button on
 * top and the sortable table view below. The window takes the table out of its unique_ptr and
 * makes it a child, so Qt deletes the table when the window deletes itself on close. Subclasses
 * may then call addBelowList and fitColumns. Activating a row turns its index into the record id
 * through the table and emits rowOpened.
 */
#include "client/ui/queries/ResultListWindow.h"

#include "client/core/queries/ResultTableModel.h"
#include "client/ui/output/ListOutputBar.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace ui {

ResultListWindow::ResultListWindow(std::unique_ptr<ResultTableModel> table, const QString& caption,
                                   const QString& exportTitle, QWidget* parent)
    : QWidget(parent, Qt::Window), m_table(table.release()) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(caption);
    m_table->setParent(this);

    auto* root = new QVBoxLayout(this);
    m_bar = new ListOutputBar(m_table, exportTitle, this);
    // The count is read only once, here.
    auto* count = new QLabel(QStringLiteral("共 %1 条").arg(m_table->rowCount()));
    count->setObjectName(QStringLiteral("LblCount"));
    auto* close = new QPushButton(QStringLiteral("关闭"));
    close->setObjectName(QStringLiteral("BtnClose"));
    close->setAccessibleName(close->text());
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    auto* top = new QHBoxLayout;
    top->addWidget(m_bar, 1);
    top->addWidget(count);
    top->addWidget(close);
    root->addLayout(top);

    m_listView = new QTableView;
    m_listView->setObjectName(QStringLiteral("LVUsers"));
    m_listView->setAccessibleName(caption);
    m_listView->setModel(m_table);
    m_listView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_listView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_listView->setAlternatingRowColors(true);
    m_listView->setWordWrap(false);
    m_listView->verticalHeader()->hide();
    m_listView->verticalHeader()->setDefaultSectionSize(m_listView->fontMetrics().height() + 8);
    m_listView->horizontalHeader()->setSectionsClickable(true);
    m_listView->horizontalHeader()->setHighlightSections(false);
    // Arrival order until a header is clicked.
    m_listView->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_listView->setSortingEnabled(true);
    // Double-click, or Enter on the current row.
    connect(m_listView, &QTableView::doubleClicked, this, &ResultListWindow::openRow);
    // The filter sees Return and Enter before the view handles them, and it consumes them.
    m_listView->installEventFilter(this);
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->addWidget(m_listView, 1);
    root->addLayout(m_body, 1);
    fitColumns();
}

ResultListWindow::~ResultListWindow() = default;

void ResultListWindow::openRow(const QModelIndex& index) {
    // An invalid index, such as Enter with no current row, emits nothing.
    if (index.isValid()) emit rowOpened(m_table->rowId(index.row()));
}

bool ResultListWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_listView && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            openRow(m_listView->currentIndex());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ResultListWindow::addBelowList(QWidget* below) {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("BelowList"));
    scroll->setWidgetResizable(true);
    scroll->setWidget(below);
    auto* split = new QSplitter(Qt::Vertical);
    split->setObjectName(QStringLiteral("Splitter"));
    // The list moves from the body layout into the splitter. The scroll area gets twice the list's
    // stretch, so it takes two thirds of the spare height.
    m_body->removeWidget(m_listView);
    split->addWidget(m_listView);
    split->addWidget(scroll);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 2);
    m_body->addWidget(split, 1);
}

void ResultListWindow::fitColumns(int width) {
    QHeaderView* header = m_listView->horizontalHeader();
    if (width > 0) {
        // A fixed width still leaves the sections resizable by hand.
        header->setSectionResizeMode(QHeaderView::Interactive);
        for (int c = 0; c < m_table->columnCount(); ++c)
            header->resizeSection(c, width);
        return;
    }
    // Fitted to the first rows (not every row: long answers open without delay), at most 260 px.
    header->setResizeContentsPrecision(200);
    m_listView->resizeColumnsToContents();
    for (int c = 0; c < m_table->columnCount(); ++c)
        header->resizeSection(c, qMin(header->sectionSize(c) + 12, 260));
}

} // namespace ui
