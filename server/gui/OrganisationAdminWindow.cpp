/*
 * Administers the organisation in a tabbed dialog: the department tree with its accounts, and
 * lists of jobs, levels and sending rights. Every change goes through m_admin. Its result either
 * refreshes the affected view or is shown in a message box by refused, and database errors caught
 * as DbError are shown the same way. Views are rebuilt from m_admin on each tab change and after
 * each change rather than patched in place, with ids kept in each item's kIdRole data.
 * DepartmentTree only turns drops into signals and leaves every move to the window.
 */
#include "server/gui/OrganisationAdminWindow.h"

#include "common/widgets/TextInputDialog.h"
#include "server/core/storage/Database.h"
#include "server/gui/AccountDialog.h"
#include "server/gui/DepartmentDialog.h"
#include "server/gui/MessageBoxes.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QMenu>
#include <QSet>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {
// Each item keeps its database id under this role in column 0; the selection helpers read 0 as no
// item.
constexpr int kIdRole = Qt::UserRole;

// An id not among the rows gives an empty name, so an account row then shows an empty part between
// its slashes.
QString lookupName(const std::vector<OrgStore::LookupRow>& rows, int id) {
    for (const auto& r : rows)
        if (r.id == id) return r.name;
    return QString();
}
} // namespace

// ----- the tree that takes drops -----

DepartmentTree::DepartmentTree(QWidget* parent) : QTreeWidget(parent) {
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
}

void DepartmentTree::dragEnterEvent(QDragEnterEvent* event) {
    // Only drags from this tree or from the account list are accepted; drags from other widgets or
    // applications are ignored.
    if (event->source() == this || (accountList && event->source() == accountList))
        event->acceptProposedAction();
    else
        event->ignore();
}

void DepartmentTree::dragMoveEvent(QDragMoveEvent* event) {
    // Hovering over empty space refuses the drop, because a department or an account needs a
    // target department.
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    if (target && (event->source() == this || (accountList && event->source() == accountList)))
        event->acceptProposedAction();
    else
        event->ignore();
}

void DepartmentTree::dropEvent(QDropEvent* event) {
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    // The window decides; Qt never moves the items itself.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    if (!target) return;
    const int targetId = target->data(0, kIdRole).toInt();
    if (event->source() == this) {
        // The dragged node is taken to be the tree's current item, and dropping a node onto itself
        // emits nothing.
        if (QTreeWidgetItem* dragged = currentItem(); dragged && dragged != target)
            emit departmentDropped(dragged->data(0, kIdRole).toInt(), targetId);
    } else if (auto* list = qobject_cast<QTreeWidget*>(accountList); list && event->source() == list) {
        if (QTreeWidgetItem* row = list->currentItem())
            emit accountDropped(row->data(0, kIdRole).toInt(), targetId);
    }
}

// ----- the window -----

OrganisationAdminWindow::OrganisationAdminWindow(Database& db, Organisation* org, QWidget* parent)
    : QDialog(parent), m_admin(db, org) {
    setWindowTitle(QStringLiteral("部门管理"));
    setObjectName(QStringLiteral("OrganisationAdminWindow"));
    pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("PageControl"));
    pages->setDocumentMode(true); // flat page buttons
    structurePage = new QWidget(pages);
    structurePage->setObjectName(QStringLiteral("TSStruct"));
    jobsPage = new QWidget(pages);
    jobsPage->setObjectName(QStringLiteral("TSJobs"));
    levelsPage = new QWidget(pages);
    levelsPage->setObjectName(QStringLiteral("TSLevels"));
    sendRightsPage = new QWidget(pages);
    sendRightsPage->setObjectName(QStringLiteral("tsSend"));
    pages->addTab(structurePage, QStringLiteral("部门/帐号"));
    pages->addTab(jobsPage, QStringLiteral("职位"));
    pages->addTab(levelsPage, QStringLiteral("工作安排权限"));
    pages->addTab(sendRightsPage, QStringLiteral("短消息发送"));
    // The structure page is built first, and the three lookup pages share buildLookupPage.
    buildStructPage();
    jobList = buildLookupPage(jobsPage, "LVJobs", QStringLiteral("职位名称"));
    levelList = buildLookupPage(levelsPage, "LVLevels", QStringLiteral("权限名称"));
    sendRightList = buildLookupPage(sendRightsPage, "lvSend", QStringLiteral("权限名称"));

    // Jobs have a menu; levels and sending rights carry fixed meanings and are only listed.
    jobMenu = new QMenu(this);
    jobMenu->setObjectName(QStringLiteral("PopupMenuForJobAndLevel"));
    newJobAction = jobMenu->addAction(QStringLiteral("新增(&N)..."), this, &OrganisationAdminWindow::newJob);
    newJobAction->setObjectName(QStringLiteral("NNewJobOrLevel"));
    deleteJobAction =
        jobMenu->addAction(QStringLiteral("删除(&D)"), this, &OrganisationAdminWindow::deleteJob);
    deleteJobAction->setObjectName(QStringLiteral("NDelJobOrLevel"));
    editJobAction = jobMenu->addAction(QStringLiteral("属性(&R)"), this, &OrganisationAdminWindow::editJob);
    editJobAction->setObjectName(QStringLiteral("NEditJobOrLevel"));
    jobList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(jobList, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // Menu items are enabled from the current selection just before the menu opens.
        updateJobMenu();
        jobMenu->popup(jobList->viewport()->mapToGlobal(pos));
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(pages);
    resize(760, 460);

    // Every tab switch reloads its page from the database, so changes made elsewhere show up.
    connect(pages, &QTabWidget::currentChanged, this, [this](int index) {
        QWidget* page = pages->widget(index);
        if (page == structurePage) showDepartments();
        if (page == jobsPage) showJobs();
        if (page == levelsPage) showLevels();
        if (page == sendRightsPage) showSendRights();
    });
    // Only the structure page is loaded here; the connection above is made after the tabs were
    // added, so the other pages load when their tab is shown.
    showDepartments();
}

void OrganisationAdminWindow::buildStructPage() {
    departmentTree = new DepartmentTree(structurePage);
    departmentTree->setObjectName(QStringLiteral("TVBranchs"));
    departmentTree->setAccessibleName(QStringLiteral("部门"));
    departmentTree->setHeaderHidden(true);
    departmentTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    accountList = new QTreeWidget(structurePage);
    accountList->setObjectName(QStringLiteral("LVUsers"));
    accountList->setAccessibleName(QStringLiteral("帐号"));
    accountList->setRootIsDecorated(false);
    accountList->setHeaderLabels(
        {QStringLiteral("代号"), QStringLiteral("姓名"), QStringLiteral("职位/权限")});
    accountList->setColumnWidth(0, 80);
    accountList->setColumnWidth(1, 80);
    accountList->setColumnWidth(2, 500);
    accountList->setDragEnabled(true);
    // The list only starts drags; the drops land on the department tree.
    accountList->setDragDropMode(QAbstractItemView::DragOnly);
    accountList->header()->setSectionsClickable(true);
    // The tree needs this pointer to tell account drags apart from its own.
    departmentTree->accountList = accountList;

    auto* splitter = new QSplitter(Qt::Horizontal, structurePage);
    splitter->addWidget(departmentTree);
    splitter->addWidget(accountList);
    splitter->setSizes({129, 600});
    auto* layout = new QHBoxLayout(structurePage);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    departmentMenu = new QMenu(this);
    departmentMenu->setObjectName(QStringLiteral("PopupMenuForBranch"));
    auto* newMenu = departmentMenu->addMenu(QStringLiteral("新建(&N)"));
    newMenuAction = newMenu->menuAction();
    newMenuAction->setObjectName(QStringLiteral("NNew"));
    newDepartmentAction =
        newMenu->addAction(QStringLiteral("部门(&B)..."), this, &OrganisationAdminWindow::newDepartment);
    newDepartmentAction->setObjectName(QStringLiteral("NNewBranch"));
    newAccountAction =
        newMenu->addAction(QStringLiteral("帐号(&E)..."), this, &OrganisationAdminWindow::newAccount);
    newAccountAction->setObjectName(QStringLiteral("NNewEmployee"));
    deleteDepartmentAction = departmentMenu->addAction(QStringLiteral("删除(&D)"), this,
                                                       &OrganisationAdminWindow::deleteDepartment);
    deleteDepartmentAction->setObjectName(QStringLiteral("NDelBranch"));
    refreshAction = departmentMenu->addAction(QStringLiteral("刷新(&F)"), this,
                                              &OrganisationAdminWindow::showDepartments);
    refreshAction->setObjectName(QStringLiteral("NRefresh"));
    editDepartmentAction =
        departmentMenu->addAction(QStringLiteral("属性(&R)"), this, &OrganisationAdminWindow::editDepartment);
    editDepartmentAction->setObjectName(QStringLiteral("NEditBranch"));

    accountMenu = new QMenu(this);
    accountMenu->setObjectName(QStringLiteral("PopupMenuForEmployee"));
    newAccountInListAction =
        accountMenu->addAction(QStringLiteral("新建帐号(&N)..."), this, &OrganisationAdminWindow::newAccount);
    newAccountInListAction->setObjectName(QStringLiteral("NNewEmployee2"));
    deleteAccountAction =
        accountMenu->addAction(QStringLiteral("删除(&D)"), this, &OrganisationAdminWindow::deleteAccount);
    deleteAccountAction->setObjectName(QStringLiteral("NDelEmployee"));
    editAccountAction =
        accountMenu->addAction(QStringLiteral("属性(&R)"), this, &OrganisationAdminWindow::editAccount);
    editAccountAction->setObjectName(QStringLiteral("NEditEmployee"));

    departmentTree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(departmentTree, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // Right click selects the node under the mouse (or none over empty space).
        departmentTree->setCurrentItem(departmentTree->itemAt(pos));
        updateDepartmentMenu();
        departmentMenu->popup(departmentTree->viewport()->mapToGlobal(pos));
    });
    accountList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(accountList, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        updateAccountMenu();
        accountMenu->popup(accountList->viewport()->mapToGlobal(pos));
    });
    // Changing the department reloads its accounts. showDepartments blocks this signal while
    // rebuilding and calls showDepartmentAccounts itself.
    connect(departmentTree, &QTreeWidget::currentItemChanged, this,
            &OrganisationAdminWindow::showDepartmentAccounts);
    connect(accountList->header(), &QHeaderView::sectionClicked, this,
            &OrganisationAdminWindow::sortAccountsBy);
    // Double-clicking a row opens its properties, as the 属性 menu item does.
    connect(accountList, &QTreeWidget::itemDoubleClicked, this, [this] { editAccount(); });
    connect(departmentTree, &DepartmentTree::departmentDropped, this,
            &OrganisationAdminWindow::moveDepartment);
    connect(departmentTree, &DepartmentTree::accountDropped, this, &OrganisationAdminWindow::moveAccount);
}

QTreeWidget* OrganisationAdminWindow::buildLookupPage(QWidget* page, const char* listName,
                                                      const QString& caption) {
    auto* list = new QTreeWidget(page);
    list->setObjectName(QString::fromLatin1(listName));
    list->setAccessibleName(caption);
    list->setRootIsDecorated(false);
    list->setHeaderLabels({caption});
    list->setColumnWidth(0, 200);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list);
    return list;
}

// Every refused result and every database error ends in one information box carrying its text.
void OrganisationAdminWindow::refused(const AdminResult& r) {
    showMessageBox(this, QMessageBox::Information, QStringLiteral("提示"), r.error);
}

int OrganisationAdminWindow::selectedDepartment() const {
    QTreeWidgetItem* item = departmentTree->currentItem();
    // Returns 0 when nothing is selected, and callers treat 0 as no department.
    return item ? item->data(0, kIdRole).toInt() : 0;
}

int OrganisationAdminWindow::selectedAccount() const {
    QTreeWidgetItem* item = accountList->currentItem();
    return item ? item->data(0, kIdRole).toInt() : 0;
}

bool OrganisationAdminWindow::selectDepartment(int departmentId) {
    // The iterator walks every node at any depth, not just the top-level ones.
    for (QTreeWidgetItemIterator it(departmentTree); *it; ++it) {
        if ((*it)->data(0, kIdRole).toInt() == departmentId) {
            departmentTree->setCurrentItem(*it);
            return true;
        }
    }
    return false;
}

bool OrganisationAdminWindow::selectAccount(const QString& login) {
    // Matches the login shown in column 0 of each row.
    for (int i = 0; i < accountList->topLevelItemCount(); ++i) {
        if (accountList->topLevelItem(i)->text(0) == login) {
            accountList->setCurrentItem(accountList->topLevelItem(i));
            return true;
        }
    }
    return false;
}

// ----- page "部门/帐号" -----

void OrganisationAdminWindow::showDepartments() {
    // The selection is remembered by id, because clearing the tree deletes its items.
    const int keep = selectedDepartment();
    // Blocking signals keeps clearing and refilling from reloading the accounts for every current
    // item that passes by.
    const QSignalBlocker block(departmentTree);
    departmentTree->clear();
    accountList->clear();
    std::vector<OrgStore::DepartmentRow> rows;
    try {
        rows = m_admin.departments();
    } catch (const DbError& e) {
        // After a database error both views stay empty.
        refused(AdminResult::refused(QStringLiteral("数据库错误：%1").arg(e.text())));
        return;
    }
    // All items are made first, so a child finds its parent whatever order the rows come in.
    QHash<int, QTreeWidgetItem*> items;
    for (const auto& d : rows) {
        auto* item = new QTreeWidgetItem(QStringList{d.name});
        item->setData(0, kIdRole, d.id);
        items.insert(d.id, item);
    }
    // Under its parent when the parent exists and is not below it; at top level otherwise.
    for (const auto& d : rows) {
        QTreeWidgetItem* item = items.value(d.id);
        QTreeWidgetItem* parent = items.value(d.parentId);
        bool loop = false;
        // Walks up the ancestor chain from the parent. Meeting an id already seen means the chain
        // loops back, for example when A's parent is B and B's parent is A.
        for (QSet<int> seen{d.id}; parent;) {
            const int pid = parent->data(0, kIdRole).toInt();
            if (seen.contains(pid)) {
                loop = true;
                break;
            }
            seen.insert(pid);
            const auto it =
                std::find_if(rows.begin(), rows.end(), [pid](const auto& r) { return r.id == pid; });
            // The next ancestor is found by searching rows for the current id, and the chain ends
            // at a parent id that has no item.
            parent = it == rows.end() ? nullptr : items.value(it->parentId);
        }
        // Example: rows 1 (parent 0) and 2 (parent 1) put 2 under 1, and 1 goes to the top because
        // 0 has no item. Rows 3 (parent 4) and 4 (parent 3) hit the loop check, so both go to the
        // top.
        if (items.contains(d.parentId) && d.parentId != d.id && !loop)
            items.value(d.parentId)->addChild(item);
        else
            departmentTree->addTopLevelItem(item);
    }
    departmentTree->expandAll();
    // The selection is restored while signals are still blocked, so the accounts are loaded
    // explicitly below. If the remembered department is gone, nothing is selected and the account
    // list stays empty.
    if (keep) selectDepartment(keep);
    showDepartmentAccounts();
}

void OrganisationAdminWindow::showDepartmentAccounts() {
    accountList->clear();
    const int department = selectedDepartment();
    if (!department) return;
    try {
        const auto jobs = m_admin.jobs();
        const auto levels = m_admin.levels();
        const auto sends = m_admin.sendRights();
        const auto accounts = m_admin.accounts();
        // Newest first.
        for (auto it = accounts.rbegin(); it != accounts.rend(); ++it) {
            if (it->deptId != department) continue;
            // Only the selected department's accounts are listed; the third column joins the job,
            // level and sending-right names with slashes.
            auto* row = new QTreeWidgetItem(
                QStringList{it->login, it->name,
                            lookupName(jobs, it->jobId) + QLatin1Char('/') + lookupName(levels, it->levelId) +
                                QLatin1Char('/') + lookupName(sends, it->sendId)});
            row->setData(0, kIdRole, it->id);
            accountList->addTopLevelItem(row);
        }
    } catch (const DbError& e) {
        refused(AdminResult::refused(QStringLiteral("数据库错误：%1").arg(e.text())));
    }
}

void OrganisationAdminWindow::sortAccountsBy(int column) {
    // Every click flips the direction, whichever column: the first sorts ascending.
    sortAscending = !sortAscending;
    sortColumn = column;
    sortAccounts();
}

void OrganisationAdminWindow::sortAccounts() {
    QList<QTreeWidgetItem*> rows;
    // The items are taken out and put back, so the rows are reordered without being rebuilt, and
    // the next reload returns them to load order.
    while (accountList->topLevelItemCount() > 0)
        rows << accountList->takeTopLevelItem(0);
    // Texts are compared case-insensitively, and stable_sort keeps equal rows in their previous
    // order.
    std::stable_sort(rows.begin(), rows.end(), [this](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        const int c = QString::compare(a->text(sortColumn), b->text(sortColumn), Qt::CaseInsensitive);
        return sortAscending ? c < 0 : c > 0;
    });
    accountList->addTopLevelItems(rows);
}

void OrganisationAdminWindow::updateDepartmentMenu() {
    const bool chosen = selectedDepartment() != 0;
    // A new account needs a department to go into, while 新建部门 stays enabled even with no
    // department chosen.
    newAccountAction->setEnabled(chosen);
    deleteDepartmentAction->setEnabled(chosen);
    editDepartmentAction->setEnabled(chosen);
}

void OrganisationAdminWindow::updateAccountMenu() {
    newAccountInListAction->setEnabled(selectedDepartment() != 0);
    deleteAccountAction->setEnabled(selectedAccount() != 0);
    editAccountAction->setEnabled(selectedAccount() != 0);
}

void OrganisationAdminWindow::newDepartment() {
    DepartmentDialog dialog(QStringLiteral("新建部门"), QString(), this);
    if (dialog.exec() != QDialog::Accepted) return;
    // The new department goes under the selected one; with none selected, the parent passed is 0.
    const AdminResult r = m_admin.addDepartment(dialog.departmentName(), selectedDepartment());
    if (!r.ok) return refused(r);
    showDepartments();
    // The id in the result selects the new node after the rebuild.
    selectDepartment(r.id);
}

void OrganisationAdminWindow::editDepartment() {
    const int id = selectedDepartment();
    if (!id) return;
    // currentItem is not null here, because a nonzero id was read from it.
    DepartmentDialog dialog(QStringLiteral("部门属性"), departmentTree->currentItem()->text(0), this);
    if (dialog.exec() != QDialog::Accepted) return;
    const AdminResult r = m_admin.renameDepartment(id, dialog.departmentName());
    if (!r.ok) return refused(r);
    showDepartments();
}

void OrganisationAdminWindow::deleteDepartment() {
    try {
        const int id = selectedDepartment();
        if (!id) return;
        // The cascade counts are read before asking, so the question shows what would be deleted
        // along with the department.
        const QString counts = OrgAdmin::describe(m_admin.departmentCascade(id));
        if (!confirmMessageBox(
                this, QStringLiteral("请确认"),
                QStringLiteral("其下的子部门和帐号也会被一并删除，确定要删除选中的部门吗？\n\n") + counts))
            return;
        const AdminResult r = m_admin.deleteDepartment(id);
        // The tree is rebuilt even after a refusal, so it matches the database.
        if (!r.ok) refused(r);
        showDepartments();
    } catch (const DbError& e) {
        refused(AdminResult::refused(QStringLiteral("数据库错误：%1").arg(e.text())));
    }
}

void OrganisationAdminWindow::newAccount() {
    try {
        const int department = selectedDepartment();
        if (!department) return;
        AccountDialog dialog(QStringLiteral("新建帐号"), m_admin.jobs(), m_admin.levels(),
                             m_admin.sendRights(), this);
        if (dialog.exec() != QDialog::Accepted) return;
        AccountInput in = dialog.input();
        // The dialog leaves deptId at 0, so the selected department is filled in here.
        in.deptId = department;
        const AdminResult r = m_admin.addAccount(in);
        if (!r.ok) return refused(r);
        showDepartmentAccounts();
        // The new row is found by its login, because the list was rebuilt.
        selectAccount(in.login);
    } catch (const DbError& e) {
        refused(AdminResult::refused(QStringLiteral("数据库错误：%1").arg(e.text())));
    }
}

void OrganisationAdminWindow::editAccount() {
    try {
        const int id = selectedAccount();
        if (!id) return;
        // The account is reread from the database rather than taken from the row, so the dialog
        // shows its current values.
        const auto account = m_admin.account(id);
        if (!account) {
            // Deleted meanwhile: the list catches up.
            showDepartmentAccounts();
            return;
        }
        AccountDialog dialog(QStringLiteral("帐号属性"), m_admin.jobs(), m_admin.levels(),
                             m_admin.sendRights(), this);
        dialog.showAccount(*account);
        if (dialog.exec() != QDialog::Accepted) return;
        const AdminResult r = m_admin.editAccount(id, dialog.input());
        if (!r.ok) refused(r);
        showDepartmentAccounts();
        // Reselects by the login read before editing, which the dialog cannot change.
        selectAccount(account->login);
    } catch (const DbError& e) {
        refused(AdminResult::refused(QStringLiteral("数据库错误：%1").arg(e.text())));
    }
}

void OrganisationAdminWindow::deleteAccount() {
    try {
        const int id = selectedAccount();
        if (!id) return;
        const QString counts = OrgAdmin::describe(m_admin.accountCascade(id));
        if (!confirmMessageBox(this, QStringLiteral("请确认"),
                               QStringLiteral("确定要删除选中的帐号吗？\n\n") + counts))
            return;
        const AdminResult r = m_admin.deleteAccount(id);
        if (!r.ok) refused(r);
        showDepartmentAccounts();
    } catch (const DbError& e) {
        refused(AdminResult::refused(QStringLiteral("数据库错误：%1").arg(e.text())));
    }
}

void OrganisationAdminWindow::moveDepartment(int departmentId, int targetDepartmentId) {
    // Zero ids and a department dropped onto itself never reach m_admin.
    if (departmentId == 0 || targetDepartmentId == 0 || departmentId == targetDepartmentId) return;
    const AdminResult r = m_admin.moveDepartment(departmentId, targetDepartmentId);
    if (!r.ok) refused(r);
    // The tree is rebuilt whatever the outcome.
    showDepartments();
}

void OrganisationAdminWindow::moveAccount(int accountId, int targetDepartmentId) {
    if (accountId == 0 || targetDepartmentId == 0) return;
    const AdminResult r = m_admin.moveAccount(accountId, targetDepartmentId);
    if (!r.ok) refused(r);
    // Only the account list reloads, so a moved account leaves the list of its old department.
    showDepartmentAccounts();
}

// ----- pages "职位", "工作安排权限", "短消息发送" -----

void OrganisationAdminWindow::showLookups(QTreeWidget* list, const std::vector<OrgStore::LookupRow>& rows) {
    list->clear();
    for (const auto& r : rows) {
        auto* item = new QTreeWidgetItem(QStringList{r.name});
        item->setData(0, kIdRole, r.id);
        list->addTopLevelItem(item);
    }
}

void OrganisationAdminWindow::showJobs() {
    try {
        showLookups(jobList, m_admin.jobs());
    } catch (const DbError& e) {
        refused(AdminResult::refused(QStringLiteral("数据库错误：%1").arg(e.text())));
    }
}

void OrganisationAdminWindow::showLevels() {
    try {
        showLookups(levelList, m_admin.levels());
    } catch (const DbError& e) {
        refused(AdminResult::refused(QStringLiteral("数据库错误：%1").arg(e.text())));
    }
}

void OrganisationAdminWindow::showSendRights() {
    try {
        showLookups(sendRightList, m_admin.sendRights());
    } catch (const DbError& e) {
        refused(AdminResult::refused(QStringLiteral("数据库错误：%1").arg(e.text())));
    }
}

void OrganisationAdminWindow::updateJobMenu() {
    // Delete and properties need a row, while 新增 stays enabled.
    const bool row = jobList->currentItem() != nullptr;
    deleteJobAction->setEnabled(row);
    editJobAction->setEnabled(row);
}

void OrganisationAdminWindow::newJob() {
    const QString name =
        askForText(QStringLiteral("输入"), QStringLiteral("请输入职位名称！"), QString(), 50).trimmed();
    // An empty answer, or one of only spaces, adds nothing.
    if (name.isEmpty()) return;
    const AdminResult r = m_admin.addJob(name);
    if (!r.ok) return refused(r);
    showJobs();
}

void OrganisationAdminWindow::editJob() {
    QTreeWidgetItem* item = jobList->currentItem();
    if (!item) return;
    const QString name =
        askForText(QStringLiteral("输入"), QStringLiteral("请输入职位名称！"), item->text(0), 50).trimmed();
    if (name.isEmpty()) return;
    // The id is read from the item before showJobs rebuilds the list and deletes it.
    const AdminResult r = m_admin.renameJob(item->data(0, kIdRole).toInt(), name);
    if (!r.ok) return refused(r);
    showJobs();
}

void OrganisationAdminWindow::deleteJob() {
    QTreeWidgetItem* item = jobList->currentItem();
    if (!item) return;
    if (!confirmMessageBox(this, QStringLiteral("请确认"), QStringLiteral("确定要删除选中的记录吗？")))
        return;
    // Deletion uses the id of the row that was current when the question was asked.
    const AdminResult r = m_admin.deleteJob(item->data(0, kIdRole).toInt());
    if (!r.ok) return refused(r);
    showJobs();
}
