#pragma once

// The main window's tab buttons, wrapped onto further rows instead of scrolling.
//
// The main window is narrow and its captions are long, so a single scrolling row would cut them.

#include <QLayout>
#include <QList>
#include <QWidget>

class QButtonGroup;
class QTabWidget;
class QToolButton;

namespace ui {

// Lays its items out left to right, starting a new row when the width is used up.
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr, int spacing = 2);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return doLayout(QRect(0, 0, width, 0), true); }
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    int doLayout(const QRect& rect, bool testOnly) const;

    QList<QLayoutItem*> m_items;
    int m_spacing;
};

// One button per page of `tabs`, kept in step with it; the tab widget's own bar is hidden.
class TabStrip : public QWidget {
    Q_OBJECT
public:
    explicit TabStrip(QTabWidget* tabs, QWidget* parent = nullptr);

    // Shows or hides the page's tab and its button.
    void setTabVisible(int index, bool visible);
    QToolButton* button(int index) const { return m_buttons.value(index); }

private:
    QTabWidget* m_tabs;
    QButtonGroup* m_group;
    QList<QToolButton*> m_buttons;
};

} // namespace ui
