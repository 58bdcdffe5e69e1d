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

    LVUsers = new QTableView;
    LVUsers->setObjectName(QStringLiteral("LVUsers"));
    LVUsers->setAccessibleName(caption);
    LVUsers->setModel(m_table);
    LVUsers->setSelectionBehavior(QAbstractItemView::SelectRows);
    LVUsers->setSelectionMode(QAbstractItemView::SingleSelection);
    LVUsers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LVUsers->setAlternatingRowColors(true);
    LVUsers->setWordWrap(false);
    LVUsers->verticalHeader()->hide();
    LVUsers->verticalHeader()->setDefaultSectionSize(LVUsers->fontMetrics().height() + 8);
    LVUsers->horizontalHeader()->setSectionsClickable(true);
    LVUsers->horizontalHeader()->setHighlightSections(false);
    // Arrival order until a header is clicked.
    LVUsers->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    LVUsers->setSortingEnabled(true);
    // Double-click, or Enter on the current row.
    connect(LVUsers, &QTableView::doubleClicked, this, &ResultListWindow::openRow);
    LVUsers->installEventFilter(this);
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->addWidget(LVUsers, 1);
    root->addLayout(m_body, 1);
    fitColumns();
}

ResultListWindow::~ResultListWindow() = default;

void ResultListWindow::openRow(const QModelIndex& index) {
    if (index.isValid()) emit rowOpened(m_table->rowId(index.row()));
}

bool ResultListWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == LVUsers && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            openRow(LVUsers->currentIndex());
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
    m_body->removeWidget(LVUsers);
    split->addWidget(LVUsers);
    split->addWidget(scroll);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 2);
    m_body->addWidget(split, 1);
}

void ResultListWindow::fitColumns(int width) {
    QHeaderView* header = LVUsers->horizontalHeader();
    if (width > 0) {
        header->setSectionResizeMode(QHeaderView::Interactive);
        for (int c = 0; c < m_table->columnCount(); ++c)
            header->resizeSection(c, width);
        return;
    }
    // Fitted to the first rows (not every row: long answers open without delay), at most 260 px.
    header->setResizeContentsPrecision(200);
    LVUsers->resizeColumnsToContents();
    for (int c = 0; c < m_table->columnCount(); ++c)
        header->resizeSection(c, qMin(header->sectionSize(c) + 12, 260));
}

} // namespace ui
