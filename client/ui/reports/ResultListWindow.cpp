/*
 * A top-level window that lists query results. It takes over the model, shows its rows in a
 * read-only single-row-selection table, and maps a double-click to openRow. openRow looks up the
 * row's record ID and hands it to the caller's open callback. Print and export are shown but
 * disabled. A count label and a close button finish the window.
 */
#include "client/ui/reports/ResultListWindow.h"

#include "client/core/ClientTexts.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace ui {

ResultListWindow::ResultListWindow(const QString& objectName, const QString& caption,
                                   const QString& exportTitle, worklists::ResultTableModel* model,
                                   std::function<void(int)> open, QWidget* parent)
    : QWidget(parent, Qt::Window), m_model(model), m_exportTitle(exportTitle), m_open(std::move(open)) {
    setObjectName(objectName);
    setWindowTitle(caption);
    // With WA_DeleteOnClose, closing the window deletes it, and the model goes with it because the
    // model is reparented on the next line.
    setAttribute(Qt::WA_DeleteOnClose);
    m_model->setParent(this);

    m_table = new QTableView;
    m_table->setObjectName(QStringLiteral("ListView1"));
    m_table->setAccessibleName(caption);
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setAlternatingRowColors(true);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    // Columns first fit their contents and are then capped at 220 pixels: a column that would be
    // 300 becomes 220, and one of 150 stays 150.
    m_table->resizeColumnsToContents();
    for (int c = 0; c < m_model->columnCount(); ++c)
        m_table->setColumnWidth(c, qMin(m_table->columnWidth(c), 220));
    connect(m_table, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { openRow(i.row()); });

    // The count is written once from the rows present at construction; later changes to the model
    // do not update it.
    auto* count = new QLabel(QStringLiteral("共 %1 条").arg(m_model->rowCount()));
    count->setObjectName(QStringLiteral("LblCount"));
    m_print = new QPushButton(QStringLiteral("打印"));
    m_print->setObjectName(QStringLiteral("BtnPrint"));
    m_print->setAccessibleName(m_print->text());
    m_export = new QPushButton(QStringLiteral("导入Excel"));
    m_export->setObjectName(QStringLiteral("BtnExcel"));
    m_export->setAccessibleName(m_export->text());
    // Printing and the spreadsheet copy come with the shared export service.
    for (QPushButton* b : {m_print, m_export}) {
        b->setEnabled(false);
        b->setToolTip(ClientTexts::NotAvailableYet);
    }
    auto* close = new QPushButton(QStringLiteral("关闭"));
    close->setObjectName(QStringLiteral("BtnClose"));
    close->setAccessibleName(close->text());
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(count);
    buttons->addStretch(1);
    buttons->addWidget(m_print);
    buttons->addWidget(m_export);
    buttons->addWidget(close);
    auto* root = new QVBoxLayout(this);
    root->addWidget(m_table, 1);
    root->addLayout(buttons);
    resize(820, 420);
}

void ResultListWindow::openRow(int row) {
    const int id = m_model->idAt(row);
    // Only IDs above zero are opened, and only when a callback was given; otherwise the
    // double-click does nothing.
    if (id > 0 && m_open) m_open(id);
}

} // namespace ui
