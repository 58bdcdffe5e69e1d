#pragma once

// The view of a main-window work list (reports, diary entries, notices), in the work trees' look.

#include <QString>

class QAbstractItemModel;
class QTreeView;

namespace ui {

QTreeView* makeWorkListView(const QString& objectName, const QString& accessibleName,
                            QAbstractItemModel* model);

} // namespace ui
