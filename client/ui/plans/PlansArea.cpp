/*
 * Keeps the plan nodes of three trees in step with the plan records the session pushes. Each
 * record goes through place, which drops the plan's old node, builds a new one under a group root
 * or a colleague node, and enters it in that tree's id index. Records for the user's own work also
 * reach any open editor and the alert path, where PlanAlertMemory decides whether the plan is
 * news. Editors are kept one per plan id; requestPlan asks for a plan, and the answer arrives as
 * showPlan. Login builds the four group roots, while logout and a cleared organisation model empty
 * the trees and indexes.
 */
#include "client/ui/plans/PlansArea.h"

#include "client/core/ClientSettings.h"
#include "client/core/alerts/AlertQueue.h"
#include "client/core/alerts/PlanAlertMemory.h"
#include "client/core/organisation/OrganisationModel.h"
#include "client/core/session/ClientSession.h"
#include "client/ui/common/ItemOpeners.h"
#include "client/ui/common/MenuEntries.h"
#include "client/ui/common/TreeIcons.h"
#include "client/ui/common/WorkTree.h"
#include "client/ui/organisation/DepartmentTab.h"
#include "client/ui/plans/PlanAssignDialog.h"
#include "client/ui/plans/PlanEditor.h"
#include "common/Values.h"

#include <QAction>
#include <QElapsedTimer>
#include <QMenu>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ui {

using plans::PlanGroup;
using plans::PlanTree;

namespace {

// These kind values are stored under KindRole, so a plan node can be told apart from group roots
// and colleague nodes in the shared trees.
constexpr int KindPlan = int(NodeKind::Plan);
constexpr int KindRoot = int(NodeKind::GroupRoot);

// A pushed plan differs from the one an editor shows (a summary carries no texts: only the
// fields it has are compared).
bool differs(const TCBPlan& pushed, const TCBPlan& shown) {
    // The header fields are compared first, and any mismatch counts as a change; titles and texts
    // are compared byte for byte.
    if (pushed.Status != shown.Status || pushed.Quality != shown.Quality || pushed.Process != shown.Process ||
        pushed.PlanDate != shown.PlanDate || pushed.Title.bytes() != shown.Title.bytes())
        return true;
    // A record whose five texts are all empty is taken as a summary, so its texts and MyQuality
    // are not compared with the editor's.
    const bool summary = pushed.PlanText.isEmpty() && pushed.DoText.isEmpty() && pushed.CheckText.isEmpty() &&
                         pushed.ActionText.isEmpty() && pushed.ReText.isEmpty();
    if (summary) return false;
    return pushed.PlanText.bytes() != shown.PlanText.bytes() ||
           pushed.DoText.bytes() != shown.DoText.bytes() ||
           pushed.CheckText.bytes() != shown.CheckText.bytes() ||
           pushed.ActionText.bytes() != shown.ActionText.bytes() ||
           pushed.ReText.bytes() != shown.ReText.bytes() || pushed.MyQuality != shown.MyQuality;
}

// Colours a plan node from the image that place stored under ImageRole; when nodeColour gives no
// colour, the node keeps the tree's default.
void paint(QTreeWidgetItem* item, PlanTree tree) {
    const int image = item->data(0, ImageRole).toInt();
    if (const auto colour = plans::nodeColour(tree, plans::NodeKindForColour::Plan, image, false))
        item->setForeground(0, QColor(QRgb(*colour)));
}

// Today, read at most once a second: filing thousands of plans at login asks for it per node.
QDate today() {
    // The first call reads the clock, and later calls within 1000 ms of that read return the
    // stored date, so a burst filed around midnight can carry the earlier date for up to a second.
    static QDate date;
    static QElapsedTimer read;
    if (!read.isValid() || read.elapsed() > 1000) {
        date = QDate::currentDate();
        read.restart();
    }
    return date;
}

// Group roots are bold and expanded, and both trees use the MyWork root colour for them.
QTreeWidgetItem* addRoot(QTreeWidget* tree, const QString& text) {
    QTreeWidgetItem* root = addTreeNode(tree, nullptr, text, KindRoot, 0, ImgRootOpen);
    QFont bold = root->font(0);
    bold.setBold(true);
    root->setFont(0, bold);
    root->setForeground(
        0, QColor(QRgb(*plans::nodeColour(PlanTree::MyWork, plans::NodeKindForColour::Root, 0, false))));
    root->setExpanded(true);
    return root;
}

} // namespace

PlansArea::PlansArea(ClientSettings* settings, OrganisationModel* org, ClientSession* session,
                     DepartmentTab* departments, QObject* parent)
    : QObject(parent), m_settings(settings), m_org(org), m_session(session), m_departments(departments) {
    setObjectName(QStringLiteral("PlansArea"));
    m_myWorkTree = makeWorkTree(QStringLiteral("TrevUserList"));
    m_publishedTree = makeWorkTree(QStringLiteral("trOver"));
    // "我的工作" keeps its page while offline; only the tree on it is hidden.
    m_myWorkPage = new QWidget;
    m_myWorkPage->setObjectName(QStringLiteral("TabMyWork"));
    auto* layout = new QVBoxLayout(m_myWorkPage);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_myWorkTree);
    m_departmentTree = qobject_cast<QTreeWidget*>(m_departments->page());

    // The same open path serves all three trees; the department tree is the department tab's page
    // and is skipped if that page is not a QTreeWidget.
    for (QTreeWidget* tree : {m_myWorkTree, m_publishedTree, m_departmentTree}) {
        if (!tree) continue;
        connect(tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* i) { openPlanAt(i); });
        connect(tree, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* i) { openPlanAt(i); });
    }

    // The department tree's popup (the department tab's): a plan for the colleague selected, and
    // the tree built anew with its plans.
    QMenu* popup = m_departments->popup();
    m_assignPlanAction = new QAction(QStringLiteral("工作安排"), popup);
    m_assignPlanAction->setObjectName(QStringLiteral("N22"));
    m_refreshDepartmentAction = new QAction(QStringLiteral("刷新部门工作"), popup);
    m_refreshDepartmentAction->setObjectName(QStringLiteral("N23"));
    // The assignment entry goes before the popup's second entry, or at the end when the popup has
    // fewer than two entries; the refresh entry always goes last.
    QAction* before = popup->actions().size() > 1 ? popup->actions().at(1) : nullptr;
    popup->insertAction(before, m_assignPlanAction);
    popup->addAction(m_refreshDepartmentAction);
    // Both entries start disabled, and updateDepartmentEntries enables them once a node is current
    // and the session is online.
    permit(m_assignPlanAction, false);
    permit(m_refreshDepartmentAction, false);
    connect(m_assignPlanAction, &QAction::triggered, this, [this] {
        QTreeWidgetItem* node = m_departmentTree->currentItem();
        // Only an employee node opens the assignment, which is then preset to that employee's id.
        if (node && node->data(0, KindRole).toInt() == int(NodeKind::Employee))
            openAssignment(node->data(0, IdRole).toInt());
    });
    connect(m_refreshDepartmentAction, &QAction::triggered, this, [this] { refreshDepartmentPlans(); });
    connect(m_departmentTree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { updateDepartmentEntries(current); });

    connect(m_session, &ClientSession::loggedIn, this, [this] { fill(); });
    // The alert memory is saved before clear runs, so what this login was told is kept for its
    // next login; the popup entries go back to disabled.
    connect(m_session, &ClientSession::loggedOut, this, [this] {
        if (m_alertMemory) m_alertMemory->save();
        clear();
        permit(m_assignPlanAction, false);
        permit(m_refreshDepartmentAction, false);
    });
    connect(m_org, &OrganisationModel::cleared, this, [this] { clear(); });
    connect(m_session, &ClientSession::myPlanReceived, this, &PlansArea::fileMyPlan);
    connect(m_session, &ClientSession::planUpdated, this, &PlansArea::fileChangedPlan);
    connect(m_session, &ClientSession::publishedPlanReceived, this, &PlansArea::filePublishedPlan);
    connect(m_session, &ClientSession::departmentPlanReceived, this, &PlansArea::fileDepartmentPlan);
    connect(m_session, &ClientSession::planDetailsReceived, this, &PlansArea::showPlan);
    connect(m_session, &ClientSession::planDeleted, this, &PlansArea::removePlan);
}

// Open editors are scheduled for deletion along with the area; entries whose editor is already
// gone are null and are skipped.
PlansArea::~PlansArea() {
    for (const QPointer<PlanEditor>& e : std::as_const(m_editors))
        if (e) e->deleteLater();
}

void PlansArea::useServices(ItemOpeners* openers, AlertQueue* alerts, attachments::FileService* files) {
    m_alerts = alerts;
    m_files = files;
    // Alerts dropped unshown (a logout while they waited) are told again at the next login.
    if (m_alerts)
        connect(m_alerts, &AlertQueue::dropped, this, [this](const QList<Alert>& gone) {
            if (!m_alertMemory) return;
            for (const Alert& a : gone)
                if (a.planId > 0) m_alertMemory->forget(a.planId);
        });
    // Any part of the client that opens a plan by id through the openers goes through requestPlan,
    // so the plan opens when the server answers.
    if (openers) openers->setOpener(ItemKind::Plan, [this](int id) { requestPlan(id); });
}

QList<WorkTab> PlansArea::tabs() const {
    return {{m_myWorkPage, QStringLiteral("我的工作")}, {m_publishedTree, QStringLiteral("我发布的工作")}};
}

// Department is also the fallback for any value the switch does not name, so every PlanTree maps
// to exactly one index.
QHash<int, QTreeWidgetItem*>& PlansArea::index(PlanTree tree) {
    switch (tree) {
    case PlanTree::MyWork:
        return m_myNodes;
    case PlanTree::Published:
        return m_publishedNodes;
    case PlanTree::Department:
        break;
    }
    return m_departmentNodes;
}

const QHash<int, QTreeWidgetItem*>& PlansArea::index(PlanTree tree) const {
    return const_cast<PlansArea*>(this)->index(tree);
}

QTreeWidgetItem* PlansArea::planNode(PlanTree tree, int planId) const {
    // value() gives null for a plan that is not shown in that tree.
    return index(tree).value(planId);
}

QTreeWidgetItem* PlansArea::groupRoot(PlanTree tree, PlanGroup group) const {
    // Department plans hang under colleague nodes rather than group roots, so that tree has no
    // roots and gets null.
    if (tree == PlanTree::MyWork) return group == PlanGroup::Pending ? m_myPendingRoot : m_myDoneRoot;
    if (tree == PlanTree::Published)
        return group == PlanGroup::Pending ? m_publishedPendingRoot : m_publishedDoneRoot;
    return nullptr;
}

void PlansArea::fill() {
    // clear runs first, so a second login (a reconnection) does not add a second pair of roots to
    // each tree.
    clear();
    m_myPendingRoot = addRoot(m_myWorkTree, QStringLiteral("待办工作"));
    m_myDoneRoot = addRoot(m_myWorkTree, QStringLiteral("已办工作"));
    m_publishedPendingRoot = addRoot(m_publishedTree, QStringLiteral("待办工作"));
    m_publishedDoneRoot = addRoot(m_publishedTree, QStringLiteral("已办工作"));
}

void PlansArea::clear() {
    m_myNodes.clear();
    m_publishedNodes.clear();
    // The department tab empties its own tree; its plan nodes go with it.
    m_departmentNodes.clear();
    // The roots are nulled and the trees cleared, which deletes their items; until fill runs
    // again, place finds no parent and files nothing.
    m_myPendingRoot = m_myDoneRoot = m_publishedPendingRoot = m_publishedDoneRoot = nullptr;
    m_myWorkTree->clear();
    m_publishedTree->clear();
}

QTreeWidgetItem* PlansArea::place(PlanTree tree, const TCBPlan& rec, const plans::PlanNode& node) {
    // Dropping the old node first keeps one node per plan per tree; when no parent is found below,
    // the plan ends up with no node in that tree.
    removeNode(tree, rec.id);
    QTreeWidgetItem* parent = nullptr;
    if (tree == PlanTree::Department) {
        // In the department tree the parent is the node of the account in ToID, so a plan whose
        // colleague is not listed is not shown.
        parent = m_departments->accountNode(rec.ToID);
    } else {
        parent = groupRoot(tree, node.group);
    }
    if (!parent) return nullptr;
    auto* item = new QTreeWidgetItem;
    item->setText(0, node.text);
    item->setData(0, KindRole, KindPlan);
    item->setData(0, IdRole, rec.id);
    item->setData(0, ImageRole, node.image);
    item->setIcon(0, treeIcon(node.image));
    // The tooltip has one line for the node text, one for the priority, and one for the days-left
    // text when daysLeftText gives one.
    QStringList tip{node.text, QStringLiteral("优先级：") + priorityText(rec.priority)};
    const QString left = plans::daysLeftText(rec, today());
    if (!left.isEmpty()) tip << left;
    item->setToolTip(0, tip.join(QLatin1Char('\n')));
    // node.first puts the plan at the top of its parent; otherwise it is appended.
    if (node.first)
        parent->insertChild(0, item);
    else
        parent->addChild(item);
    paint(item, tree);
    // Only group roots are expanded here; colleague nodes keep whatever expansion state they had.
    if (tree != PlanTree::Department && !parent->isExpanded()) parent->setExpanded(true);
    // The index entry is made only after the node sits under a parent, so the index holds no
    // orphan nodes.
    index(tree).insert(rec.id, item);
    return item;
}

void PlansArea::removeNode(PlanTree tree, int planId) {
    // take removes the entry from the index, and deleting the item also takes it out of its parent
    // in the tree.
    if (QTreeWidgetItem* item = index(tree).take(planId)) delete item;
}

void PlansArea::fileMyPlan(const TCBPlan& rec) {
    // One node per plan: a plan sent again replaces its node.
    place(PlanTree::MyWork, rec, plans::myWorkNode(rec));
    tellEditor(rec);
    raiseAlert(rec);
}

void PlansArea::fileChangedPlan(const TCBPlan& rec) {
    // A changed plan goes through the same path as a new one, including the editor check and the
    // alert memory.
    fileMyPlan(rec);
    // The plan is refiled only where the department tree already shows it; otherwise that tree
    // gets no node for it.
    if (m_departmentNodes.contains(rec.id)) place(PlanTree::Department, rec, plans::departmentNode(rec));
}

void PlansArea::filePublishedPlan(const TCBPlan& rec) {
    place(PlanTree::Published, rec, plans::publishedNode(rec));
    if (m_departmentNodes.contains(rec.id)) place(PlanTree::Department, rec, plans::departmentNode(rec));
    tellEditor(rec);
}

void PlansArea::fileDepartmentPlan(const TCBPlan& rec) {
    place(PlanTree::Department, rec, plans::departmentNode(rec));
    tellEditor(rec);
}

void PlansArea::removePlan(int id) {
    // The plan's entry in the alert memory is dropped along with its nodes.
    if (PlanAlertMemory* memory = alertMemory()) memory->forget(id);
    // Gone from every tree it was in, whatever the user's level.
    for (PlanTree tree : {PlanTree::MyWork, PlanTree::Published, PlanTree::Department})
        removeNode(tree, id);
    // An open editor is not closed; it is told through planDeleted.
    if (PlanEditor* e = editor(id)) e->planDeleted();
}

void PlansArea::tellEditor(const TCBPlan& rec) {
    // Only an open editor whose shown plan differs is told, so a push that matches what the editor
    // shows leaves it alone.
    PlanEditor* e = editor(rec.id);
    if (e && differs(rec, e->plan())) e->planChangedElsewhere();
}

PlanAlertMemory* PlansArea::alertMemory() {
    // The organisation model's login name comes first, and the settings' LoginName is used while
    // the model has none.
    const QString login = !m_org->loginName().isEmpty() ? m_org->loginName() : m_settings->LoginName;
    // With no login name at all, the current memory is returned unchanged, and that may be null.
    if (login.isEmpty()) return m_alertMemory.get();
    // A new memory replaces the old one whenever the login changes, so two logins on one client
    // keep separate records under MsgPath.
    if (!m_alertMemory || m_alertMemory->loginName() != login)
        m_alertMemory = std::make_unique<PlanAlertMemory>(m_settings->MsgPath, login);
    return m_alertMemory.get();
}

void PlansArea::raiseAlert(const TCBPlan& rec) {
    // A plan list still arriving keeps a waiting burst together.
    if (m_alerts) m_alerts->moreMayCome();
    // Told once: what the user was alerted of (or saw listed while alerts were off) is not
    // alerted again until it changes.
    PlanAlertMemory* memory = alertMemory();
    // A plan is alerted only when the memory calls it news for its alert key today; with no
    // memory, every plan passes this check.
    if (memory && !memory->isNews(rec.id, plans::alertKey(rec, today()), today())) return;
    // Without a queue, the settings' Hint flag decides whether alerts are on.
    const bool on = m_alerts ? m_alerts->isOn() : m_settings->Hint;
    if (!on) return;
    const auto alert = plans::planAlert(rec, today());
    // planAlert may give nothing for a record, and then no alert is raised.
    if (!alert) return;
    if (m_alerts) {
        Alert a;
        a.title = alert->title;
        a.info = alert->body;
        // An empty sound means none is played, which is what DontPlaySound gives.
        a.sound = m_settings->DontPlaySound ? QString() : m_settings->MsgSound;
        a.autoClose = true;
        a.planId = alert->planId;
        m_alerts->post(a);
    }
    // The signal goes out whether or not a queue took the alert.
    emit planAlert(*alert);
}

PlanEditor* PlansArea::editor(int planId) const {
    // value() of a missing id gives a null QPointer, so this returns null for plans with no open
    // editor and for editors already destroyed.
    return m_editors.value(planId).data();
}

void PlansArea::requestPlan(int id) {
    // Ids of zero or below are never asked for.
    if (id <= 0) return;
    // Only the id is set in the request; every other field is value-initialised.
    TCBPlan ask{};
    ask.id = id;
    m_session->send<skPlanInfo>(ask);
}

void PlansArea::showPlan(const TCBPlan& rec) {
    // Opening the same plan again reuses its editor, which takes the fresh record and comes to the
    // front.
    if (PlanEditor* e = editor(rec.id)) {
        e->planArrived(rec);
        e->raise();
        e->activateWindow();
        return;
    }
    // The editor reaches the session only through these callbacks: refile moves the plan's nodes
    // after a save, and followUp opens an assignment with this plan as its parent.
    PlanEditor::Actions actions;
    actions.sendUpdate = [this](const TCBPlan& r) { return m_session->send<skUpdatePlan>(r); };
    actions.sendDelete = [this](const TCBPlan& r) { return m_session->send<skDelPlan>(r); };
    actions.requestPlan = [this](int id) { requestPlan(id); };
    actions.refile = [this](const TCBPlan& sent, bool asAssignee, bool asGrader) {
        refileAfterEdit(sent, asAssignee, asGrader);
    };
    actions.followUp = [this](const TCBPlan& parent) {
        PlanAssignDialog dialog(m_org, m_session, m_files, parent, editor(parent.id));
        dialog.exec();
    };
    auto* e = new PlanEditor(m_org, m_files, std::move(actions));
    e->load(rec);
    // The editor is filed by id so that later pushes, deletes and showPlan calls find it.
    m_editors.insert(rec.id, e);
    const int id = rec.id;
    connect(e, &QObject::destroyed, this, [this, id] {
        // The entry is removed only when it no longer points at a live editor, so a newer editor
        // filed under the same id is kept.
        if (!m_editors.value(id)) m_editors.remove(id);
    });
    e->show();
    emit editorOpened(rec.id);
}

void PlansArea::refileAfterEdit(const TCBPlan& sent, bool asAssignee, bool asGrader) {
    // The values the plan has once the server stored the update.
    TCBPlan now = sent;
    // For filing, a kept status becomes PlanDone and a kept quality becomes 0.
    if (now.Status == KeepValue) now.Status = PlanDone;
    if (now.Quality == KeepValue) now.Quality = 0;
    // The assignee branch comes first, so an edit made as both assignee and grader refiles only in
    // "我的工作" (plus the department tree).
    if (asAssignee) {
        if (QTreeWidgetItem* node = planNode(PlanTree::MyWork, sent.id)) {
            // The node's current image goes in; when refileMyWork gives no node, the existing node
            // is left untouched.
            if (const auto moved = plans::refileMyWork(node->data(0, ImageRole).toInt(), now))
                place(PlanTree::MyWork, now, *moved);
        }
    } else if (asGrader) {
        if (QTreeWidgetItem* node = planNode(PlanTree::Published, sent.id)) {
            if (const auto moved = plans::refilePublished(node->data(0, ImageRole).toInt(), now))
                place(PlanTree::Published, now, *moved);
        }
    }
    if (m_departmentNodes.contains(sent.id)) place(PlanTree::Department, now, plans::departmentNode(now));
}

void PlansArea::openPlanAt(QTreeWidgetItem* item) {
    // Group roots and colleague nodes are ignored; only plan nodes open.
    if (!item || item->data(0, KindRole).toInt() != KindPlan) return;
    requestPlan(item->data(0, IdRole).toInt());
}

void PlansArea::openAssignment(int assignee) {
    // The dialog has no parent plan, is parented to the window holding "我的工作", and runs modally
    // through exec.
    PlanAssignDialog dialog(m_org, m_session, m_files, std::nullopt, m_myWorkPage->window());
    // The default of 0 leaves the assignees empty.
    if (assignee > 0) dialog.setAssignees({assignee});
    dialog.exec();
}

void PlansArea::refreshDepartmentPlans() {
    m_departmentNodes.clear(); // the tree is built anew below, plan nodes and all
    // fill rebuilds the colleague nodes, and the plans then come back one by one through
    // departmentPlanReceived, which files them under those nodes.
    m_departments->fill();
    m_session->send<skDeptPlan>();
}

void PlansArea::updateDepartmentEntries(QTreeWidgetItem* current) {
    // The assignment entry needs an employee node, a known own record with LevelID above 0, and an
    // online session; a LevelID of 0 keeps it disabled on any node.
    const Employee* me = m_org->me();
    const bool onAccount = current && current->data(0, KindRole).toInt() == int(NodeKind::Employee);
    permit(m_assignPlanAction, onAccount && me && me->LevelID > 0 && m_session->isOnline());
    // Like the popup's other entries, it acts once a node of the tree was chosen.
    permit(m_refreshDepartmentAction, current && m_session->isOnline());
}

} // namespace ui
