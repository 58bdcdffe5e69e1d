#pragma once

// "部门管理": the server's administration of departments, accounts, jobs, levels and sending rights.

#include "server/core/org/OrgAdmin.h"

#include <QDialog>
#include <QTreeWidget>

class QAction;
class QMenu;
class QTabWidget;
class QTreeWidgetItem;
class Database;
class Organisation;

// The department tree: takes drops of its own nodes (move a department) and of account rows
// from the list (move an account) and hands them to the window; it never moves items itself,
// so a refused move leaves everything where it was.
class DepartmentTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit DepartmentTree(QWidget* parent = nullptr);
    QWidget* accountList = nullptr;

signals:
    void departmentDropped(int departmentId, int targetDepartmentId);
    void accountDropped(int accountId, int targetDepartmentId);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

// "部门管理": departments and accounts, jobs, levels and sending rights. Every change goes
// through OrgAdmin (one transaction, then the running server's organisation follows); the
// window only shows the tables and forwards the administrator's commands. Modal; each change
// reaches the online clients as it is made.
class OrganisationAdminWindow : public QDialog {
    Q_OBJECT
public:
    OrganisationAdminWindow(Database& db, Organisation* org, QWidget* parent = nullptr);

    // Page "部门/帐号": the department tree read anew ("刷新"), the accounts of the department
    // selected, the account list sorted by a column, and the menu commands on both.
    void showDepartments();
    void showDepartmentAccounts();
    void sortAccountsBy(int column);
    void newDepartment();
    void editDepartment();
    void deleteDepartment();
    void newAccount();
    void editAccount();
    void deleteAccount();
    // A department or an account dropped on a department in the tree.
    void moveDepartment(int departmentId, int targetDepartmentId);
    void moveAccount(int accountId, int targetDepartmentId);
    // Pages "职位", "工作安排权限", "短消息发送"; only jobs can be added, renamed and deleted.
    void showJobs();
    void showLevels();
    void showSendRights();
    void newJob();
    void editJob();
    void deleteJob();

    // The selected department (0: none) and account (0: none).
    int selectedDepartment() const;
    int selectedAccount() const;
    bool selectDepartment(int departmentId);
    bool selectAccount(const QString& login);
    // Sets the enabled states of a context menu as opening it does.
    void updateDepartmentMenu();
    void updateAccountMenu();
    void updateJobMenu();

    // Pages, lists, menus and entries. Their object names are the ones tests and scripts know them
    // by ("PageControl", "TVBranchs", "LVUsers", "NRefresh", ...), kept as they were.
    QTabWidget* pages = nullptr;
    QWidget* structurePage = nullptr;
    QWidget* jobsPage = nullptr;
    QWidget* levelsPage = nullptr;
    QWidget* sendRightsPage = nullptr;
    DepartmentTree* departmentTree = nullptr;
    QTreeWidget* accountList = nullptr;
    QTreeWidget* jobList = nullptr;
    QTreeWidget* levelList = nullptr;
    QTreeWidget* sendRightList = nullptr;
    QMenu* departmentMenu = nullptr;
    QMenu* accountMenu = nullptr;
    QMenu* jobMenu = nullptr;
    QAction* newMenuAction = nullptr;
    QAction* newDepartmentAction = nullptr;
    QAction* newAccountAction = nullptr;
    QAction* deleteDepartmentAction = nullptr;
    QAction* refreshAction = nullptr;
    QAction* editDepartmentAction = nullptr;
    QAction* newAccountInListAction = nullptr; // "新建帐号" in the account list's menu
    QAction* deleteAccountAction = nullptr;
    QAction* editAccountAction = nullptr;
    QAction* newJobAction = nullptr;
    QAction* deleteJobAction = nullptr;
    QAction* editJobAction = nullptr;

    // The account list's order: the column clicked last, and its direction (flipped by every click).
    int sortColumn = 0;
    bool sortAscending = false;

private:
    void buildStructPage();
    QTreeWidget* buildLookupPage(QWidget* page, const char* listName, const QString& caption);
    void showLookups(QTreeWidget* list, const std::vector<OrgStore::LookupRow>& rows);
    void sortAccounts();
    // A refusal in the administrator's words, as a box titled "提示".
    void refused(const AdminResult& r);

    OrgAdmin m_admin;
};
