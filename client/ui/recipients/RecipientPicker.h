#pragma once

// "选择用户": picks colleagues or departments from the organisation, as recipients or assignees.
//
// A check-box tree. The tree and its rules are recipients::RecipientTree; this window shows it,
// forwards the clicks and says when more were checked than may be chosen. It follows the
// organisation while it is open (presence, names, the rows of a reconnection), keeping the checks,
// the open branches and the place in the list. Callers use chooseRecipients().

#include "client/core/recipients/RecipientTree.h"

#include <QDialog>
#include <QSet>

#include <optional>

class QLabel;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace ui {

// Opens the selection dialog modally with `preselected` (ids of people, or of departments in
// department mode) checked. Returns what was chosen after "确定" (in tree order, at most
// options.limit; when more were checked the limit message was shown and the first ones are
// kept), nothing after "取消".
std::optional<recipients::Choice> chooseRecipients(QWidget* parent, const OrganisationModel* org,
                                                   const recipients::Options& options,
                                                   const QList<int>& preselected = {});

class RecipientPicker : public QDialog {
    Q_OBJECT
public:
    RecipientPicker(const OrganisationModel* org, const recipients::Options& options,
                    QWidget* parent = nullptr);

    recipients::RecipientTree& tree() { return m_tree; }
    // Shows the tree in a layout (the three buttons at the top).
    void showLayout(recipients::Layout layout);
    // Checks these ids, as a caller's earlier choice.
    void preselect(const QList<int>& ids);
    // "确定": takes the choice; more checked than allowed shows the limit message once.
    void acceptChoice();
    recipients::Choice choice() const { return m_choice; }

    // Replaces exec() in tests: called with the dialog before it would be shown; its return
    // value is the dialog's result. An empty function restores exec().
    using Driver = std::function<int(RecipientPicker&)>;
    static void setTestDriver(Driver driver);
    static const Driver& testDriver();

private:
    // The organisation changed: shown again after the current event, once for a burst of changes.
    void refresh();
    void fill();
    // The item of a node key, if shown.
    QTreeWidgetItem* itemOf(const QString& key) const;
    void addNodes(const std::vector<int>& nodes, QTreeWidgetItem* parent);
    // A box checked or unchecked: the tree's rules applied, the new states shown.
    void onItemChecked(QTreeWidgetItem* item);
    void updateCount();

    recipients::RecipientTree m_tree;
    recipients::Choice m_choice;
    QTreeWidget* m_treeView = nullptr;
    QPushButton* m_treeButton = nullptr;
    QPushButton* m_presenceButton = nullptr;
    QPushButton* m_ownDepartmentButton = nullptr;
    QLabel* m_countLabel = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QTimer* m_refreshTimer = nullptr;
    bool m_filling = false;
    // Branches by node key ("kind:id", or the caption of a group): open ones, and every one shown
    // since the layout was chosen (a branch shown before keeps the state the user left it in).
    QSet<QString> m_open;
    QSet<QString> m_seen;
};

} // namespace ui
