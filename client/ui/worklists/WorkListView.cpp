/*
 * Creates the flat, read-only tree view used for each work list and attaches the given model.
 */
#include "client/ui/worklists/WorkListView.h"

#include <QTreeView>

namespace ui {

QTreeView* makeWorkListView(const QString& objectName, const QString& accessibleName,
                            QAbstractItemModel* model) {
    auto* view = new QTreeView;
    view->setObjectName(objectName);
    view->setAccessibleName(accessibleName);
    // No header and no root decoration make the tree look like a plain list; uniform row heights
    // spare the view from measuring each row.
    view->setHeaderHidden(true);
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setModel(model);
    return view;
}

} // namespace ui
