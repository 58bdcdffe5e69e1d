#pragma once

// The output buttons of a list window: prints, previews and exports its list.
//
// "打印预览", "打印" and "导入Excel" work on whatever model the bar is given, in its current order
// (a sorted list prints and exports sorted).
//
//   auto* bar = new ui::ListOutputBar(model, QStringLiteral("工作报表"), this);
//   layout->addWidget(bar);

#include <QPointer>
#include <QWidget>

class QAbstractItemModel;
class QHBoxLayout;
class QPushButton;

namespace ui {

class ListOutputBar : public QWidget {
    Q_OBJECT
public:
    ListOutputBar(QAbstractItemModel* model, const QString& title, QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model);
    QString title() const { return m_title; }
    // Where a window adds buttons of its own (before the stretch that ends the row).
    void addButton(QPushButton* button);

    void preview();
    void print();
    void exportList();

private:
    void updateEnabled();

    QPointer<QAbstractItemModel> m_model;
    QString m_title;
    QHBoxLayout* m_layout;
    QPushButton* m_previewButton;
    QPushButton* m_printButton;
    QPushButton* m_exportButton; // "导入Excel"
};

} // namespace ui
