#pragma once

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
    void departmentDropped(int deptId, int targetDeptId);
    void accountDropped(int userId, int targetDeptId);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

// "部门管理": departments and accounts, jobs, levels and sending rights. Every change goes
// through OrgAdmin (one transaction, then the running server's organisation follows); the
// window only shows the tables and forwards the administrator's commands. Modal; the server
// restarts its listening after it closes, so every client reloads the organisation.
class OrganisationAdminWindow : public QDialog {
    Q_OBJECT
public:
    OrganisationAdminWindow(Database& db, Organisation* org, QWidget* parent = nullptr);

    // Page "部门/帐号"
    void TSStructShow();
    void TVBranchsChange();
    void LVUsersColumnClick(int column);
    void NNewBranchClick();
    void NEditBranchClick();
    void NDelBranchClick();
    void NNewEmployeeClick();
    void NEditEmployeeClick();
    void NDelEmployeeClick();
    void TVBranchsEndDrag(int deptId, int targetDeptId);
    void LVUsersEndDrag(int userId, int targetDeptId);
    // Pages "职位", "工作安排权限", "短消息发送"
    void TSJobsShow();
    void TSLevelsShow();
    void tsSendShow();
    void NNewJobOrLevelClick();
    void NEditJobOrLevelClick();
    void NDelJobOrLevelClick();

    // The selected department (0: none) and account (0: none).
    int selectedDepartment() const;
    int selectedAccount() const;
    bool selectDepartment(int deptId);
    bool selectAccount(const QString& login);
    // Sets the enabled states of a context menu as opening it does.
    void updateBranchMenu();
    void updateEmployeeMenu();
    void updateJobMenu();

    QTabWidget* PageControl = nullptr;
    QWidget* TSStruct = nullptr;
    QWidget* TSJobs = nullptr;
    QWidget* TSLevels = nullptr;
    QWidget* tsSend = nullptr;
    DepartmentTree* TVBranchs = nullptr;
    QTreeWidget* LVUsers = nullptr;
    QTreeWidget* LVJobs = nullptr;
    QTreeWidget* LVLevels = nullptr;
    QTreeWidget* lvSend = nullptr;
    QMenu* PopupMenuForBranch = nullptr;
    QMenu* PopupMenuForEmployee = nullptr;
    QMenu* PopupMenuForJobAndLevel = nullptr;
    QAction* NNew = nullptr;
    QAction* NNewBranch = nullptr;
    QAction* NNewEmployee = nullptr;
    QAction* NDelBranch = nullptr;
    QAction* NRefresh = nullptr;
    QAction* NEditBranch = nullptr;
    QAction* NNewEmployee2 = nullptr;
    QAction* NDelEmployee = nullptr;
    QAction* NEditEmployee = nullptr;
    QAction* NNewJobOrLevel = nullptr;
    QAction* NDelJobOrLevel = nullptr;
    QAction* NEditJobOrLevel = nullptr;

    int SortColumn = 0;
    bool SortAscending = false;

private:
    void buildStructPage();
    QTreeWidget* buildLookupPage(QWidget* page, const char* listName, const QString& caption);
    void showLookups(QTreeWidget* list, const std::vector<OrgStore::LookupRow>& rows);
    void sortUsers();
    // A refusal in the administrator's words, as a box titled "提示".
    void refused(const AdminResult& r);

    OrgAdmin m_admin;
};
