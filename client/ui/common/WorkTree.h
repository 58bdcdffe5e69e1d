#pragma once

// The trees of the work tabs: how a tree looks, what a node carries, and the folder pictures
// that follow a node's opening and closing.

#include <QString>
#include <qnamespace.h>

class QTreeWidget;
class QTreeWidgetItem;

namespace ui {

// Node roles: the node kind (NodeKind), the record's ID and the image index.
constexpr int KindRole = Qt::UserRole + 1;
constexpr int IdRole = Qt::UserRole + 2;
constexpr int ImageRole = Qt::UserRole + 3;

// An empty tree named `objectName`, in the look every work tab shares.
QTreeWidget* makeWorkTree(const QString& objectName);
// A node under `parent`, or at the top of `view` without one.
QTreeWidgetItem* addTreeNode(QTreeWidget* view, QTreeWidgetItem* parent, const QString& text, int kind,
                             int id, int image);
// Opened and closed pictures of departments and group roots.
void updateFolderImage(QTreeWidgetItem* item);

} // namespace ui
