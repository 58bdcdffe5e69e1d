#include "client/ui/plans/PlansArea.h"

#include "client/core/ClientSettings.h"
#include "client/core/alerts/AlertQueue.h"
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

constexpr int KindPlan = int(NodeKind::Plan);
constexpr int KindRoot = int(NodeKind::GroupRoot);

// A pushed plan differs from the one an editor shows (a summary carries no texts: only the
// fields it has are compared).
bool differs(const TCBPlan& pushed, const TCBPlan& shown) {
    if (pushed.Status != shown.Status || pushed.Quality != shown.Quality || pushed.Process != shown.Process ||
        pushed.PlanDate != shown.PlanDate || pushed.Title.bytes() != shown.Title.bytes())
        return true;
    const bool summary = pushed.PlanText.isEmpty() && pushed.DoText.isEmpty() && pushed.CheckText.isEmpty() &&
                         pushed.ActionText.isEmpty() && pushed.ReText.isEmpty();
    if (summary) return false;
    return pushed.PlanText.bytes() != shown.PlanText.bytes() ||
           pushed.DoText.bytes() != shown.DoText.bytes() ||
           pushed.CheckText.bytes() != shown.CheckText.bytes() ||
           pushed.ActionText.bytes() != shown.ActionText.bytes() ||
           pushed.ReText.bytes() != shown.ReText.bytes() || pushed.MyQuality != shown.MyQuality;
}

void paint(QTreeWidgetItem* item, PlanTree tree) {
    const int image = item->data(0, ImageRole).toInt();
    if (const auto colour = plans::nodeColour(tree, plans::NodeKindForColour::Plan, image, false))
        item->setForeground(0, QColor(QRgb(*colour)));
}

// Today, read at most once a second: filing thousands of plans at login asks for it per node.
QDate today() {
    static QDate date;
    static QElapsedTimer read;
    if (!read.isValid() || read.elapsed() > 1000) {
        date = QDate::currentDate();
        read.restart();
    }
    return date;
}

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
    TrevUserList = makeWorkTree(QStringLiteral("TrevUserList"));
    trOver = makeWorkTree(QStringLiteral("trOver"));
    // "我的工作" keeps its page while offline; only the tree on it is hidden.
    m_myWorkPage = new QWidget;
    m_myWorkPage->setObjectName(QStringLiteral("TabMyWork"));
    auto* layout = new QVBoxLayout(m_myWorkPage);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(TrevUserList);
    m_deptTree = qobject_cast<QTreeWidget*>(m_departments->page());

    for (QTreeWidget* tree : {TrevUserList, trOver, m_deptTree}) {
        if (!tree) continue;
        connect(tree, &QTreeWidget::itemDoubleClicked, this,
                [this](QTreeWidgetItem* i) { doubleClicked(i); });
        connect(tree, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* i) { doubleClicked(i); });
    }

    // The department tree's popup (the department tab's): a plan for the colleague selected, and
    // the tree built anew with its plans.
    QMenu* popup = m_departments->popup();
    N22 = new QAction(QStringLiteral("工作安排"), popup);
    N22->setObjectName(QStringLiteral("N22"));
    N23 = new QAction(QStringLiteral("刷新部门工作"), popup);
    N23->setObjectName(QStringLiteral("N23"));
    QAction* before = popup->actions().size() > 1 ? popup->actions().at(1) : nullptr;
    popup->insertAction(before, N22);
    popup->addAction(N23);
    permit(N22, false);
    permit(N23, false);
    connect(N22, &QAction::triggered, this, [this] {
        QTreeWidgetItem* node = m_deptTree->currentItem();
        if (node && node->data(0, KindRole).toInt() == int(NodeKind::Employee))
            openAssignment(node->data(0, IdRole).toInt());
    });
    connect(N23, &QAction::triggered, this, [this] { N23Click(); });
    connect(m_deptTree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { departmentNodeChanged(current); });

    connect(m_session, &ClientSession::loggedIn, this, [this] { fill(); });
    connect(m_session, &ClientSession::loggedOut, this, [this] {
        clear();
        permit(N22, false);
        permit(N23, false);
    });
    connect(m_org, &OrganisationModel::cleared, this, [this] { clear(); });
    connect(m_session, &ClientSession::ProcessWaitCBPlan, this, &PlansArea::ProcessWaitCBPlan);
    connect(m_session, &ClientSession::ProcessInfoUpdateCBPlan, this, &PlansArea::ProcessInfoUpdateCBPlan);
    connect(m_session, &ClientSession::ProcessOverCBPlan, this, &PlansArea::ProcessOverCBPlan);
    connect(m_session, &ClientSession::ProcessEmpCBPlan, this, &PlansArea::ProcessEmpCBPlan);
    connect(m_session, &ClientSession::ProcessInfoCBPlan, this, &PlansArea::ProcessInfoCBPlan);
    connect(m_session, &ClientSession::ProcessDelPlan, this, &PlansArea::ProcessDelPlan);
}

PlansArea::~PlansArea() {
    for (const QPointer<PlanEditor>& e : std::as_const(m_editors))
        if (e) e->deleteLater();
}

void PlansArea::useServices(ItemOpeners* openers, AlertQueue* alerts, attachments::FileService* files) {
    m_alerts = alerts;
    m_files = files;
    if (openers) openers->setOpener(ItemKind::Plan, [this](int id) { requestPlan(id); });
}

QList<WorkTab> PlansArea::tabs() const {
    return {{m_myWorkPage, QStringLiteral("我的工作")}, {trOver, QStringLiteral("我发布的工作")}};
}

QHash<int, QTreeWidgetItem*>& PlansArea::index(PlanTree tree) {
    switch (tree) {
    case PlanTree::MyWork:
        return m_myNodes;
    case PlanTree::Published:
        return m_publishedNodes;
    case PlanTree::Department:
        break;
    }
    return m_deptNodes;
}

const QHash<int, QTreeWidgetItem*>& PlansArea::index(PlanTree tree) const {
    return const_cast<PlansArea*>(this)->index(tree);
}

QTreeWidgetItem* PlansArea::planNode(PlanTree tree, int planId) const {
    return index(tree).value(planId);
}

QTreeWidgetItem* PlansArea::groupRoot(PlanTree tree, PlanGroup group) const {
    if (tree == PlanTree::MyWork) return group == PlanGroup::Pending ? WaitNode : OverNode;
    if (tree == PlanTree::Published) return group == PlanGroup::Pending ? MySendWaitNode : MySendOverNode;
    return nullptr;
}

void PlansArea::fill() {
    clear();
    WaitNode = addRoot(TrevUserList, QStringLiteral("待办工作"));
    OverNode = addRoot(TrevUserList, QStringLiteral("已办工作"));
    MySendWaitNode = addRoot(trOver, QStringLiteral("待办工作"));
    MySendOverNode = addRoot(trOver, QStringLiteral("已办工作"));
}

void PlansArea::clear() {
    m_myNodes.clear();
    m_publishedNodes.clear();
    // The department tab empties its own tree; its plan nodes go with it.
    m_deptNodes.clear();
    WaitNode = OverNode = MySendWaitNode = MySendOverNode = nullptr;
    TrevUserList->clear();
    trOver->clear();
}

QTreeWidgetItem* PlansArea::place(PlanTree tree, const TCBPlan& rec, const plans::PlanNode& node) {
    removeNode(tree, rec.id);
    QTreeWidgetItem* parent = nullptr;
    if (tree == PlanTree::Department) {
        parent = m_departments->employeeNode(rec.ToID);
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
    QStringList tip{node.text, QStringLiteral("优先级：") + priorityText(rec.priority)};
    const QString left = plans::daysLeftText(rec, today());
    if (!left.isEmpty()) tip << left;
    item->setToolTip(0, tip.join(QLatin1Char('\n')));
    if (node.first)
        parent->insertChild(0, item);
    else
        parent->addChild(item);
    paint(item, tree);
    if (tree != PlanTree::Department && !parent->isExpanded()) parent->setExpanded(true);
    index(tree).insert(rec.id, item);
    return item;
}

void PlansArea::removeNode(PlanTree tree, int planId) {
    if (QTreeWidgetItem* item = index(tree).take(planId)) delete item;
}

void PlansArea::ProcessWaitCBPlan(const TCBPlan& rec) {
    // One node per plan: a plan sent again replaces its node.
    place(PlanTree::MyWork, rec, plans::myWorkNode(rec));
    pushedToEditor(rec);
    raiseAlert(rec);
}

void PlansArea::ProcessInfoUpdateCBPlan(const TCBPlan& rec) {
    ProcessWaitCBPlan(rec);
    if (m_deptNodes.contains(rec.id)) place(PlanTree::Department, rec, plans::departmentNode(rec));
}

void PlansArea::ProcessOverCBPlan(const TCBPlan& rec) {
    place(PlanTree::Published, rec, plans::publishedNode(rec));
    if (m_deptNodes.contains(rec.id)) place(PlanTree::Department, rec, plans::departmentNode(rec));
    pushedToEditor(rec);
}

void PlansArea::ProcessEmpCBPlan(const TCBPlan& rec) {
    place(PlanTree::Department, rec, plans::departmentNode(rec));
    pushedToEditor(rec);
}

void PlansArea::ProcessDelPlan(int id) {
    // Gone from every tree it was in, whatever the user's level.
    for (PlanTree tree : {PlanTree::MyWork, PlanTree::Published, PlanTree::Department})
        removeNode(tree, id);
    if (PlanEditor* e = editor(id)) e->planDeleted();
}

void PlansArea::pushedToEditor(const TCBPlan& rec) {
    PlanEditor* e = editor(rec.id);
    if (e && differs(rec, e->plan())) e->planChangedElsewhere();
}

void PlansArea::raiseAlert(const TCBPlan& rec) {
    const bool on = m_alerts ? m_alerts->isOn() : m_settings->Hint;
    if (!on) return;
    const auto alert = plans::planAlert(rec, today());
    if (!alert) return;
    if (m_alerts) {
        Alert a;
        a.title = alert->title;
        a.info = alert->body;
        a.sound = m_settings->DontPlaySound ? QString() : m_settings->MsgSound;
        a.autoClose = true;
        a.planId = alert->planId;
        m_alerts->post(a);
    }
    emit planAlert(*alert);
}

PlanEditor* PlansArea::editor(int planId) const {
    return m_editors.value(planId).data();
}

void PlansArea::requestPlan(int id) {
    if (id <= 0) return;
    TCBPlan ask{};
    ask.id = id;
    m_session->send<skPlanInfo>(ask);
}

void PlansArea::ProcessInfoCBPlan(const TCBPlan& rec) {
    if (PlanEditor* e = editor(rec.id)) {
        e->planArrived(rec);
        e->raise();
        e->activateWindow();
        return;
    }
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
    m_editors.insert(rec.id, e);
    const int id = rec.id;
    connect(e, &QObject::destroyed, this, [this, id] {
        if (!m_editors.value(id)) m_editors.remove(id);
    });
    e->show();
    emit editorOpened(rec.id);
}

void PlansArea::refileAfterEdit(const TCBPlan& sent, bool asAssignee, bool asGrader) {
    // The values the plan has once the server stored the update.
    TCBPlan now = sent;
    if (now.Status == KeepValue) now.Status = PlanDone;
    if (now.Quality == KeepValue) now.Quality = 0;
    if (asAssignee) {
        if (QTreeWidgetItem* node = planNode(PlanTree::MyWork, sent.id)) {
            if (const auto moved = plans::refileMyWork(node->data(0, ImageRole).toInt(), now))
                place(PlanTree::MyWork, now, *moved);
        }
    } else if (asGrader) {
        if (QTreeWidgetItem* node = planNode(PlanTree::Published, sent.id)) {
            if (const auto moved = plans::refilePublished(node->data(0, ImageRole).toInt(), now))
                place(PlanTree::Published, now, *moved);
        }
    }
    if (m_deptNodes.contains(sent.id)) place(PlanTree::Department, now, plans::departmentNode(now));
}

void PlansArea::doubleClicked(QTreeWidgetItem* item) {
    if (!item || item->data(0, KindRole).toInt() != KindPlan) return;
    requestPlan(item->data(0, IdRole).toInt());
}

void PlansArea::openAssignment(int assignee) {
    PlanAssignDialog dialog(m_org, m_session, m_files, std::nullopt, m_myWorkPage->window());
    if (assignee > 0) dialog.setAssignees({assignee});
    dialog.exec();
}

void PlansArea::N23Click() {
    m_deptNodes.clear(); // the tree is built anew below, plan nodes and all
    m_departments->fill();
    m_session->send<skDeptPlan>();
}

void PlansArea::departmentNodeChanged(QTreeWidgetItem* current) {
    const Employee* me = m_org->me();
    const bool employee = current && current->data(0, KindRole).toInt() == int(NodeKind::Employee);
    permit(N22, employee && me && me->LevelID > 0 && m_session->isOnline());
    // Like the popup's other entries, it acts once a node of the tree was chosen.
    permit(N23, current && m_session->isOnline());
}

} // namespace ui
