/*
 * Gives the main window's tab captions as wrapping buttons. FlowLayout places visible items left
 * to right and starts a new row when the width runs out. It answers heightForWidth, so the parent
 * layout can give the strip as many rows as the width needs. TabStrip makes one checkable button
 * per page that exists when it is built, using the tab index as the button's group id, and hides
 * the tab widget's own bar. A click sets the current page, and the tab widget's currentChanged
 * signal checks the matching button, so the two stay in step whichever side moves first.
 */
#include "client/ui/main/TabStrip.h"

#include <QButtonGroup>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

namespace ui {

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent), m_spacing(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items, so it deletes each one it takes. A null from takeAt on the empty list
// ends the loop.
FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
    m_items.append(item);
}

// An out-of-range index gives null rather than asserting, which the destructor loop relies on.
QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= m_items.size()) return nullptr;
    return m_items.takeAt(index);
}

// This is only the widest and tallest single item plus the margins, hidden items included. The
// strip can therefore shrink to one button per row. sizeHint returns the same value.
QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    doLayout(rect, false);
}

// Example: rect x=0 and width 100 with margins of 3 give an area from x=3 to right()=96. Two
// 50-wide, 20-high buttons with spacing 3 go as follows. The first sits at x=3, and x becomes 56.
// The second would end at 106, past 97, so it wraps to y=3+20+3=26. The return value is
// 26+20-0+3=49.
int FlowLayout::doLayout(const QRect& rect, bool testOnly) const {
    const QMargins m = contentsMargins();
    const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty()) continue; // hidden widgets take no room
        const QSize hint = item->sizeHint();
        // The lineHeight test keeps an item wider than the whole row on its row when it is the
        // first one, instead of leaving an empty row above it.
        if (x + hint.width() > area.right() + 1 && lineHeight > 0) {
            x = area.x();
            y += lineHeight + m_spacing;
            lineHeight = 0;
        }
        if (!testOnly) item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + m_spacing;
        lineHeight = qMax(lineHeight, hint.height());
    }
    return y + lineHeight - rect.y() + m.bottom();
}

// The captions and visibility are copied once from the tab widget, and button i stands for page i.
TabStrip::TabStrip(QTabWidget* tabs, QWidget* parent) : QWidget(parent), m_tabs(tabs) {
    setObjectName(QStringLiteral("TabStrip"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setStyleSheet(
        QStringLiteral("QToolButton { border: 1px solid #b8cce8; border-radius: 3px; padding: 1px 4px; "
                       "background: #f4f7fc; }"
                       "QToolButton:checked { background: #2f6db5; color: white; border-color: #2f6db5; }"
                       "QToolButton:hover:!checked { background: #dde8f7; }"));
    auto* flow = new FlowLayout(this, 3);
    flow->setContentsMargins(3, 3, 3, 3);
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    for (int i = 0; i < tabs->count(); ++i) {
        auto* b = new QToolButton(this);
        b->setText(tabs->tabText(i));
        b->setCheckable(true);
        b->setAutoRaise(false);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setVisible(tabs->isTabVisible(i));
        flow->addWidget(b);
        m_group->addButton(b, i);
        m_buttons.append(b);
    }
    tabs->tabBar()->hide();
    // value() gives null for index -1, which is what a tab widget with no pages reports.
    if (QToolButton* b = m_buttons.value(tabs->currentIndex())) b->setChecked(true);
    connect(m_group, &QButtonGroup::idClicked, tabs, &QTabWidget::setCurrentIndex);
    // This follows page changes made in code, not only those made by clicks.
    connect(tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (QToolButton* b = m_buttons.value(index)) b->setChecked(true);
    });
}

// Hiding the current page can make the tab widget pick another one, so the button of whatever page
// is now current is checked again. updateGeometry then lets the parent recompute the height for
// the changed number of rows.
void TabStrip::setTabVisible(int index, bool visible) {
    m_tabs->setTabVisible(index, visible);
    if (QToolButton* b = m_buttons.value(index)) {
        b->setVisible(visible);
        if (QToolButton* current = m_buttons.value(m_tabs->currentIndex())) current->setChecked(true);
    }
    updateGeometry();
}

} // namespace ui
