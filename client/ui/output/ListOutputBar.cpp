/*
 * A row of three buttons, preview, print and export, each handing the current model and the bar's
 * title to the ListPrint or ListExport functions with the bar's window as parent. The model is
 * held in a QPointer, so a deleted model reads as null. setModel moves the reset and row signals
 * over to updateEnabled. Buttons a window adds go before the final stretch.
 */
#include "client/ui/output/ListOutputBar.h"

#include "client/ui/output/ListExport.h"
#include "client/ui/output/ListPrint.h"

#include <QAbstractItemModel>
#include <QHBoxLayout>
#include <QPushButton>

namespace ui {

namespace {
QPushButton* makeButton(const char* name, const QString& caption) {
    auto* b = new QPushButton(caption);
    b->setObjectName(QString::fromLatin1(name));
    b->setAccessibleName(caption);
    return b;
}
} // namespace

ListOutputBar::ListOutputBar(QAbstractItemModel* model, const QString& title, QWidget* parent)
    : QWidget(parent), m_title(title) {
    setObjectName(QStringLiteral("ListOutputBar"));
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_previewButton = makeButton("BtnPreview", QStringLiteral("打印预览"));
    m_printButton = makeButton("BtnPrint", QStringLiteral("打印"));
    m_exportButton = makeButton("bsSkinSpeedButton2", QStringLiteral("导入Excel"));
    for (QPushButton* b : {m_previewButton, m_printButton, m_exportButton})
        m_layout->addWidget(b);
    m_layout->addStretch(1);
    connect(m_previewButton, &QPushButton::clicked, this, &ListOutputBar::preview);
    connect(m_printButton, &QPushButton::clicked, this, &ListOutputBar::print);
    connect(m_exportButton, &QPushButton::clicked, this, &ListOutputBar::exportList);
    setModel(model);
}

void ListOutputBar::setModel(QAbstractItemModel* model) {
    // Drops every connection from the old model to this bar, so the old model no longer toggles
    // the buttons.
    if (m_model) disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (m_model) {
        connect(m_model, &QAbstractItemModel::modelReset, this, &ListOutputBar::updateEnabled);
        connect(m_model, &QAbstractItemModel::rowsInserted, this, &ListOutputBar::updateEnabled);
        connect(m_model, &QAbstractItemModel::rowsRemoved, this, &ListOutputBar::updateEnabled);
    }
    updateEnabled();
}

void ListOutputBar::addButton(QPushButton* button) {
    // The stretch is always the last item, so count() - 1 is its position. With the three buttons
    // and the stretch, count() is 4 and the new button lands at index 3, right after export.
    m_layout->insertWidget(m_layout->count() - 1, button);
}

void ListOutputBar::updateEnabled() {
    // An empty list can still be exported (captions only); printing needs a model.
    const bool has = m_model != nullptr;
    for (QPushButton* b : {m_previewButton, m_printButton, m_exportButton})
        b->setEnabled(has);
}

void ListOutputBar::preview() {
    // The check catches a model deleted after the buttons were enabled, since the QPointer then
    // reads null.
    if (m_model) previewModel(window(), *m_model, m_title);
}

void ListOutputBar::print() {
    if (m_model) printModelWithDialog(window(), *m_model, m_title);
}

void ListOutputBar::exportList() {
    if (m_model) exportModelWithDialog(window(), *m_model, m_title);
}

} // namespace ui
