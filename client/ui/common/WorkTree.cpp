/*
 * Sets up the trees of the work tabs and their nodes. Each node keeps its kind, record id and
 * image index under the custom roles. Its icon comes from treeIcon for that image index, and
 * updateFolderImage swaps the index when a folder-like node opens or closes.
 */
#include "client/ui/common/WorkTree.h"

#include "client/core/organisation/OrganisationModel.h"
#include "client/ui/common/TreeIcons.h"

#include <QTreeWidget>

namespace ui {

QTreeWidget* makeWorkTree(const QString& objectName) {
    auto* tree = new QTreeWidget;
    tree->setObjectName(objectName);
    tree->setHeaderHidden(true);
    tree->setColumnCount(1);
    // Icons are drawn at 32 pixels and shown here at 16.
    tree->setIconSize(QSize(16, 16));
    tree->setIndentation(14);
    tree->setMouseTracking(true);
    tree->setFrameShape(QFrame::NoFrame);
    return tree;
}

QTreeWidgetItem* addTreeNode(QTreeWidget* view, QTreeWidgetItem* parent, const QString& text, int kind,
                             int id, int image) {
    // With no parent, the node is appended at the top level of view.
    auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(view);
    node->setText(0, text);
    node->setData(0, KindRole, kind);
    node->setData(0, IdRole, id);
    node->setData(0, ImageRole, image);
    node->setIcon(0, treeIcon(image));
    return node;
}

void updateFolderImage(QTreeWidgetItem* item) {
    const int kind = item->data(0, KindRole).toInt();
    // Only departments and group roots change picture; every other kind leaves image at -1 and is
    // untouched. Call this after the node's expanded state changes, since it reads isExpanded.
    int image = -1;
    if (kind == int(NodeKind::Department))
        image = item->isExpanded() ? ImgFolderOpen : ImgFolderClosed;
    else if (kind == int(NodeKind::GroupRoot))
        image = item->isExpanded() ? ImgRootOpen : ImgRootClosed;
    if (image >= 0) {
        item->setData(0, ImageRole, image);
        item->setIcon(0, treeIcon(image));
    }
}

} // namespace ui
