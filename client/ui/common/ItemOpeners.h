#pragma once

// How a plan or a work report is opened when all one has is its id. The area that owns the item's
// window registers an opener; windows that only carry an id (the message viewer, an alert, a
// notification) ask here. Until an area registers, opening says the window is not there yet.
//
//   openers->setOpener(ui::ItemKind::Plan, [this](int id) { requestPlan(id); });
//   openers->open(ui::ItemKind::Plan, msg.Planid, this);

#include <QObject>
#include <QString>

#include <functional>

class QWidget;

namespace ui {

enum class ItemKind { Plan, Report };

class ItemOpeners : public QObject {
    Q_OBJECT
public:
    using Opener = std::function<void(int id)>;

    explicit ItemOpeners(QObject* parent = nullptr);

    // Replaces the opener of `kind`; an empty function takes it away.
    void setOpener(ItemKind kind, Opener opener);
    bool canOpen(ItemKind kind) const;
    // Opens item `id` of `kind`. Without an opener (or for an id of 0 or below) nothing is opened
    // and false comes back; without an opener the user is told the window is not available yet,
    // in a box over `parent`.
    bool open(ItemKind kind, int id, QWidget* parent = nullptr) const;

    // "任务窗口尚未提供" and the like.
    static QString notAvailableText(ItemKind kind);

signals:
    // An opener was set or taken away (windows update their buttons' tooltips).
    void openersChanged();

private:
    Opener m_plan;
    Opener m_report;
};

} // namespace ui
