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
constexpr int kIdRole = Qt::UserRole;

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
    if (event->source() == this || (accountList && event->source() == accountList))
        event->acceptProposedAction();
    else
        event->ignore();
}

void DepartmentTree::dragMoveEvent(QDragMoveEvent* event) {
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
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->setDocumentMode(true); // flat page buttons
    TSStruct = new QWidget(PageControl);
    TSStruct->setObjectName(QStringLiteral("TSStruct"));
    TSJobs = new QWidget(PageControl);
    TSJobs->setObjectName(QStringLiteral("TSJobs"));
    TSLevels = new QWidget(PageControl);
    TSLevels->setObjectName(QStringLiteral("TSLevels"));
    tsSend = new QWidget(PageControl);
    tsSend->setObjectName(QStringLiteral("tsSend"));
    PageControl->addTab(TSStruct, QStringLiteral("部门/帐号"));
    PageControl->addTab(TSJobs, QStringLiteral("职位"));
    PageControl->addTab(TSLevels, QStringLiteral("工作安排权限"));
    PageControl->addTab(tsSend, QStringLiteral("短消息发送"));
    buildStructPage();
    LVJobs = buildLookupPage(TSJobs, "LVJobs", QStringLiteral("职位名称"));
    LVLevels = buildLookupPage(TSLevels, "LVLevels", QStringLiteral("权限名称"));
    lvSend = buildLookupPage(tsSend, "lvSend", QStringLiteral("权限名称"));

    // Jobs have a menu; levels and sending rights carry fixed meanings and are only listed.
    PopupMenuForJobAndLevel = new QMenu(this);
    PopupMenuForJobAndLevel->setObjectName(QStringLiteral("PopupMenuForJobAndLevel"));
    NNewJobOrLevel = PopupMenuForJobAndLevel->addAction(QStringLiteral("新增(&N)..."), this,
                                                        &OrganisationAdminWindow::NNewJobOrLevelClick);
    NNewJobOrLevel->setObjectName(QStringLiteral("NNewJobOrLevel"));
    NDelJobOrLevel = PopupMenuForJobAndLevel->addAction(QStringLiteral("删除(&D)"), this,
                                                        &OrganisationAdminWindow::NDelJobOrLevelClick);
    NDelJobOrLevel->setObjectName(QStringLiteral("NDelJobOrLevel"));
    NEditJobOrLevel = PopupMenuForJobAndLevel->addAction(QStringLiteral("属性(&R)"), this,
                                                         &OrganisationAdminWindow::NEditJobOrLevelClick);
    NEditJobOrLevel->setObjectName(QStringLiteral("NEditJobOrLevel"));
    LVJobs->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(LVJobs, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        updateJobMenu();
        PopupMenuForJobAndLevel->popup(LVJobs->viewport()->mapToGlobal(pos));
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(PageControl);
    resize(760, 460);

    connect(PageControl, &QTabWidget::currentChanged, this, [this](int index) {
        QWidget* page = PageControl->widget(index);
        if (page == TSStruct) TSStructShow();
        if (page == TSJobs) TSJobsShow();
        if (page == TSLevels) TSLevelsShow();
        if (page == tsSend) tsSendShow();
    });
    TSStructShow();
}

void OrganisationAdminWindow::buildStructPage() {
    TVBranchs = new DepartmentTree(TSStruct);
    TVBranchs->setObjectName(QStringLiteral("TVBranchs"));
    TVBranchs->setAccessibleName(QStringLiteral("部门"));
    TVBranchs->setHeaderHidden(true);
    TVBranchs->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LVUsers = new QTreeWidget(TSStruct);
    LVUsers->setObjectName(QStringLiteral("LVUsers"));
    LVUsers->setAccessibleName(QStringLiteral("帐号"));
    LVUsers->setRootIsDecorated(false);
    LVUsers->setHeaderLabels({QStringLiteral("代号"), QStringLiteral("姓名"), QStringLiteral("职位/权限")});
    LVUsers->setColumnWidth(0, 80);
    LVUsers->setColumnWidth(1, 80);
    LVUsers->setColumnWidth(2, 500);
    LVUsers->setDragEnabled(true);
    LVUsers->setDragDropMode(QAbstractItemView::DragOnly);
    LVUsers->header()->setSectionsClickable(true);
    TVBranchs->accountList = LVUsers;

    auto* splitter = new QSplitter(Qt::Horizontal, TSStruct);
    splitter->addWidget(TVBranchs);
    splitter->addWidget(LVUsers);
    splitter->setSizes({129, 600});
    auto* layout = new QHBoxLayout(TSStruct);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    PopupMenuForBranch = new QMenu(this);
    PopupMenuForBranch->setObjectName(QStringLiteral("PopupMenuForBranch"));
    auto* newMenu = PopupMenuForBranch->addMenu(QStringLiteral("新建(&N)"));
    NNew = newMenu->menuAction();
    NNew->setObjectName(QStringLiteral("NNew"));
    NNewBranch =
        newMenu->addAction(QStringLiteral("部门(&B)..."), this, &OrganisationAdminWindow::NNewBranchClick);
    NNewBranch->setObjectName(QStringLiteral("NNewBranch"));
    NNewEmployee =
        newMenu->addAction(QStringLiteral("帐号(&E)..."), this, &OrganisationAdminWindow::NNewEmployeeClick);
    NNewEmployee->setObjectName(QStringLiteral("NNewEmployee"));
    NDelBranch = PopupMenuForBranch->addAction(QStringLiteral("删除(&D)"), this,
                                               &OrganisationAdminWindow::NDelBranchClick);
    NDelBranch->setObjectName(QStringLiteral("NDelBranch"));
    NRefresh = PopupMenuForBranch->addAction(QStringLiteral("刷新(&F)"), this,
                                             &OrganisationAdminWindow::TSStructShow);
    NRefresh->setObjectName(QStringLiteral("NRefresh"));
    NEditBranch = PopupMenuForBranch->addAction(QStringLiteral("属性(&R)"), this,
                                                &OrganisationAdminWindow::NEditBranchClick);
    NEditBranch->setObjectName(QStringLiteral("NEditBranch"));

    PopupMenuForEmployee = new QMenu(this);
    PopupMenuForEmployee->setObjectName(QStringLiteral("PopupMenuForEmployee"));
    NNewEmployee2 = PopupMenuForEmployee->addAction(QStringLiteral("新建帐号(&N)..."), this,
                                                    &OrganisationAdminWindow::NNewEmployeeClick);
    NNewEmployee2->setObjectName(QStringLiteral("NNewEmployee2"));
    NDelEmployee = PopupMenuForEmployee->addAction(QStringLiteral("删除(&D)"), this,
                                                   &OrganisationAdminWindow::NDelEmployeeClick);
    NDelEmployee->setObjectName(QStringLiteral("NDelEmployee"));
    NEditEmployee = PopupMenuForEmployee->addAction(QStringLiteral("属性(&R)"), this,
                                                    &OrganisationAdminWindow::NEditEmployeeClick);
    NEditEmployee->setObjectName(QStringLiteral("NEditEmployee"));

    TVBranchs->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TVBranchs, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // Right click selects the node under the mouse (or none over empty space).
        TVBranchs->setCurrentItem(TVBranchs->itemAt(pos));
        updateBranchMenu();
        PopupMenuForBranch->popup(TVBranchs->viewport()->mapToGlobal(pos));
    });
    LVUsers->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(LVUsers, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        updateEmployeeMenu();
        PopupMenuForEmployee->popup(LVUsers->viewport()->mapToGlobal(pos));
    });
    connect(TVBranchs, &QTreeWidget::currentItemChanged, this, &OrganisationAdminWindow::TVBranchsChange);
    connect(LVUsers->header(), &QHeaderView::sectionClicked, this,
            &OrganisationAdminWindow::LVUsersColumnClick);
    connect(LVUsers, &QTreeWidget::itemDoubleClicked, this, [this] { NEditEmployeeClick(); });
    connect(TVBranchs, &DepartmentTree::departmentDropped, this, &OrganisationAdminWindow::TVBranchsEndDrag);
    connect(TVBranchs, &DepartmentTree::accountDropped, this, &OrganisationAdminWindow::LVUsersEndDrag);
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

void OrganisationAdminWindow::refused(const AdminResult& r) {
    showMessageBox(this, QMessageBox::Information, QStringLiteral("提示"), r.error);
}

int OrganisationAdminWindow::selectedDepartment() const {
    QTreeWidgetItem* item = TVBranchs->currentItem();
    return item ? item->data(0, kIdRole).toInt() : 0;
}

int OrganisationAdminWindow::selectedAccount() const {
    QTreeWidgetItem* item = LVUsers->currentItem();
    return item ? item->data(0, kIdRole).toInt() : 0;
}

bool OrganisationAdminWindow::selectDepartment(int deptId) {
    for (QTreeWidgetItemIterator it(TVBranchs); *it; ++it) {
        if ((*it)->data(0, kIdRole).toInt() == deptId) {
            TVBranchs->setCurrentItem(*it);
            return true;
        }
    }
    return false;
}

bool OrganisationAdminWindow::selectAccount(const QString& login) {
    for (int i = 0; i < LVUsers->topLevelItemCount(); ++i) {
        if (LVUsers->topLevelItem(i)->text(0) == login) {
            LVUsers->setCurrentItem(LVUsers->topLevelItem(i));
            return true;
        }
    }
    return false;
}

// ----- page "部门/帐号" -----

void OrganisationAdminWindow::TSStructShow() {
    const int keep = selectedDepartment();
    const QSignalBlocker block(TVBranchs);
    TVBranchs->clear();
    LVUsers->clear();
    std::vector<OrgStore::DepartmentRow> rows;
    try {
        rows = m_admin.departments();
    } catch (const DbError& e) {
        refused(AdminResult::refused(QStringLiteral("数据库错误：%1").arg(e.text())));
        return;
    }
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
        for (QSet<int> seen{d.id}; parent;) {
            const int pid = parent->data(0, kIdRole).toInt();
            if (seen.contains(pid)) {
                loop = true;
                break;
            }
            seen.insert(pid);
            const auto it =
                std::find_if(rows.begin(), rows.end(), [pid](const auto& r) { return r.id == pid; });
            parent = it == rows.end() ? nullptr : items.value(it->parentId);
        }
        if (items.contains(d.parentId) && d.parentId != d.id && !loop)
            items.value(d.parentId)->addChild(item);
        else
            TVBranchs->addTopLevelItem(item);
    }
    TVBranchs->expandAll();
    if (keep) selectDepartment(keep);
    TVBranchsChange();
}

void OrganisationAdminWindow::TVBranchsChange() {
    LVUsers->clear();
    const int dept = selectedDepartment();
    if (!dept) return;
    try {
        const auto jobs = m_admin.jobs();
        const auto levels = m_admin.levels();
        const auto sends = m_admin.sendRights();
        const auto accounts = m_admin.accounts();
        // Newest first.
        for (auto it = accounts.rbegin(); it != accounts.rend(); ++it) {
            if (it->deptId != dept) continue;
            auto* row = new QTreeWidgetItem(
                QStringList{it->login, it->name,
                            lookupName(jobs, it->jobId) + QLatin1Char('/') + lookupName(levels, it->levelId) +
                                QLatin1Char('/') + lookupName(sends, it->sendId)});
            row->setData(0, kIdRole, it->id);
            LVUsers->addTopLevelItem(row);
        }
    } catch (const DbError& e) {
        refused(AdminResult::refused(QStringLiteral("数据库错误：%1").arg(e.text())));
    }
}

void OrganisationAdminWindow::LVUsersColumnClick(int column) {
    // Every click flips the direction, whichever column: the first sorts ascending.
    SortAscending = !SortAscending;
    SortColumn = column;
    sortUsers();
}

void OrganisationAdminWindow::sortUsers() {
    QList<QTreeWidgetItem*> rows;
    while (LVUsers->topLevelItemCount() > 0)
        rows << LVUsers->takeTopLevelItem(0);
    std::stable_sort(rows.begin(), rows.end(), [this](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        const int c = QString::compare(a->text(SortColumn), b->text(SortColumn), Qt::CaseInsensitive);
        return SortAscending ? c < 0 : c > 0;
    });
    LVUsers->addTopLevelItems(rows);
}

void OrganisationAdminWindow::updateBranchMenu() {
    const bool dept = selectedDepartment() != 0;
    NNewEmployee->setEnabled(dept);
    NDelBranch->setEnabled(dept);
    NEditBranch->setEnabled(dept);
}

void OrganisationAdminWindow::updateEmployeeMenu() {
    NNewEmployee2->setEnabled(selectedDepartment() != 0);
    NDelEmployee->setEnabled(selectedAccount() != 0);
    NEditEmployee->setEnabled(selectedAccount() != 0);
}

void OrganisationAdminWindow::NNewBranchClick() {
    DepartmentDialog form(QStringLiteral("新建部门"), QString(), this);
    if (form.exec() != QDialog::Accepted) return;
    const AdminResult r = m_admin.addDepartment(form.branchName(), selectedDepartment());
    if (!r.ok) return refused(r);
    TSStructShow();
    selectDepartment(r.id);
}

void OrganisationAdminWindow::NEditBranchClick() {
    const int id = selectedDepartment();
    if (!id) return;
    DepartmentDialog form(QStringLiteral("部门属性"), TVBranchs->currentItem()->text(0), this);
    if (form.exec() != QDialog::Accepted) return;
    const AdminResult r = m_admin.renameDepartment(id, form.branchName());
    if (!r.ok) return refused(r);
    TSStructShow();
}

void OrganisationAdminWindow::NDelBranchClick() {
    try {
        const int id = selectedDepartment();
        if (!id) return;
        const QString counts = OrgAdmin::describe(m_admin.departmentCascade(id));
        if (!confirmMessageBox(
                this, QStringLiteral("请确认"),
                QStringLiteral("其下的子部门和帐号也会被一并删除，确定要删除选中的部门吗？\n\n") + counts))
            return;
        const AdminResult r = m_admin.deleteDepartment(id);
        if (!r.ok) refused(r);
        TSStructShow();
    } catch (const DbError& e) {
        refused(AdminResult::refused(QStringLiteral("数据库错误：%1").arg(e.text())));
    }
}

void OrganisationAdminWindow::NNewEmployeeClick() {
    try {
        const int dept = selectedDepartment();
        if (!dept) return;
        AccountDialog form(QStringLiteral("新建帐号"), m_admin.jobs(), m_admin.levels(), m_admin.sendRights(),
                           this);
        if (form.exec() != QDialog::Accepted) return;
        AccountInput in = form.input();
        in.deptId = dept;
        const AdminResult r = m_admin.addAccount(in);
        if (!r.ok) return refused(r);
        TVBranchsChange();
        selectAccount(in.login);
    } catch (const DbError& e) {
        refused(AdminResult::refused(QStringLiteral("数据库错误：%1").arg(e.text())));
    }
}

void OrganisationAdminWindow::NEditEmployeeClick() {
    try {
        const int id = selectedAccount();
        if (!id) return;
        const auto account = m_admin.account(id);
        if (!account) {
            // Deleted meanwhile: the list catches up.
            TVBranchsChange();
            return;
        }
        AccountDialog form(QStringLiteral("帐号属性"), m_admin.jobs(), m_admin.levels(), m_admin.sendRights(),
                           this);
        form.showAccount(*account);
        if (form.exec() != QDialog::Accepted) return;
        const AdminResult r = m_admin.editAccount(id, form.input());
        if (!r.ok) refused(r);
        TVBranchsChange();
        selectAccount(account->login);
    } catch (const DbError& e) {
        refused(AdminResult::refused(QStringLiteral("数据库错误：%1").arg(e.text())));
    }
}

void OrganisationAdminWindow::NDelEmployeeClick() {
    try {
        const int id = selectedAccount();
        if (!id) return;
        const QString counts = OrgAdmin::describe(m_admin.accountCascade(id));
        if (!confirmMessageBox(this, QStringLiteral("请确认"),
                               QStringLiteral("确定要删除选中的帐号吗？\n\n") + counts))
            return;
        const AdminResult r = m_admin.deleteAccount(id);
        if (!r.ok) refused(r);
        TVBranchsChange();
    } catch (const DbError& e) {
        refused(AdminResult::refused(QStringLiteral("数据库错误：%1").arg(e.text())));
    }
}

void OrganisationAdminWindow::TVBranchsEndDrag(int deptId, int targetDeptId) {
    if (deptId == 0 || targetDeptId == 0 || deptId == targetDeptId) return;
    const AdminResult r = m_admin.moveDepartment(deptId, targetDeptId);
    if (!r.ok) refused(r);
    TSStructShow();
}

void OrganisationAdminWindow::LVUsersEndDrag(int userId, int targetDeptId) {
    if (userId == 0 || targetDeptId == 0) return;
    const AdminResult r = m_admin.moveAccount(userId, targetDeptId);
    if (!r.ok) refused(r);
    TVBranchsChange();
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

void OrganisationAdminWindow::TSJobsShow() {
    try {
        showLookups(LVJobs, m_admin.jobs());
    } catch (const DbError& e) {
        refused(AdminResult::refused(QStringLiteral("数据库错误：%1").arg(e.text())));
    }
}

void OrganisationAdminWindow::TSLevelsShow() {
    try {
        showLookups(LVLevels, m_admin.levels());
    } catch (const DbError& e) {
        refused(AdminResult::refused(QStringLiteral("数据库错误：%1").arg(e.text())));
    }
}

void OrganisationAdminWindow::tsSendShow() {
    try {
        showLookups(lvSend, m_admin.sendRights());
    } catch (const DbError& e) {
        refused(AdminResult::refused(QStringLiteral("数据库错误：%1").arg(e.text())));
    }
}

void OrganisationAdminWindow::updateJobMenu() {
    const bool row = LVJobs->currentItem() != nullptr;
    NDelJobOrLevel->setEnabled(row);
    NEditJobOrLevel->setEnabled(row);
}

void OrganisationAdminWindow::NNewJobOrLevelClick() {
    const QString name =
        askForText(QStringLiteral("输入"), QStringLiteral("请输入职位名称！"), QString(), 50).trimmed();
    if (name.isEmpty()) return;
    const AdminResult r = m_admin.addJob(name);
    if (!r.ok) return refused(r);
    TSJobsShow();
}

void OrganisationAdminWindow::NEditJobOrLevelClick() {
    QTreeWidgetItem* item = LVJobs->currentItem();
    if (!item) return;
    const QString name =
        askForText(QStringLiteral("输入"), QStringLiteral("请输入职位名称！"), item->text(0), 50).trimmed();
    if (name.isEmpty()) return;
    const AdminResult r = m_admin.renameJob(item->data(0, kIdRole).toInt(), name);
    if (!r.ok) return refused(r);
    TSJobsShow();
}

void OrganisationAdminWindow::NDelJobOrLevelClick() {
    QTreeWidgetItem* item = LVJobs->currentItem();
    if (!item) return;
    if (!confirmMessageBox(this, QStringLiteral("请确认"), QStringLiteral("确定要删除选中的记录吗？")))
        return;
    const AdminResult r = m_admin.deleteJob(item->data(0, kIdRole).toInt());
    if (!r.ok) return refused(r);
    TSJobsShow();
}
