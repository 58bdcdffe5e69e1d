#pragma once

// The base of the main window's work lists: reports, diary entries and notices.
//
// What the three have in common: the list the server fills and its view, the answers of a query
// gathered into one result window, the two menu entries (a new record, a query) offered while
// logged in, and the record windows opened from the list and from a result. Each area names its
// parts, sends its own requests and builds its own windows; this base does the rest.

#include "client/core/queries/QueryCollector.h"
#include "client/core/worklists/WorkListModels.h"
#include "client/ui/common/WorkArea.h"

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <memory>

class ClientSession;
class OrganisationModel;
class QAction;
class QTreeView;
namespace attachments {
class FileService;
}

namespace ui {

class ResultListWindow;

class WorkListArea : public QObject, public WorkArea {
    Q_OBJECT
public:
    // The names an area gives its parts.
    struct Names {
        QString area;               // the area's objectName
        QString kind;               // the list's and the results' caption ("工作报告", ...)
        QString view;               // the list view's objectName
        QString newAction;          // objectName of the "new record" menu entry
        QString newActionCaption;   //   and its caption
        QString queryAction;        // objectName of the query menu entry
        QString queryActionCaption; //   and its caption
        MenuSection section = MenuSection::Records; // where both entries go
    };

    // The list as a tab captioned with its kind.
    QList<WorkTab> tabs() const override;
    QList<MenuEntry> menuEntries() const override;

    worklists::WorkListModel* list() { return &m_list; }
    QTreeView* listView() const { return m_listView; }

signals:
    // While a query's answer comes: Current of Count; (0, 0) when it ended (the main window's gauge).
    void answerProgress(int current, int count);

protected:
    // `window` is the main window the area's windows belong to.
    WorkListArea(OrganisationModel* org, ClientSession* session, attachments::FileService* files,
                 QWidget* window, const Names& names, QueryCollector::Factory makeTable);

    // Asks the server for the whole record `id`; the answer opens its window.
    virtual void requestRecord(int id) = 0;
    // The menu entries' work: a new record (modal), the query dialog.
    virtual void newRecord() = 0;
    virtual void query() = 0;
    // The window showing one finished query answer.
    virtual ResultListWindow* makeResultWindow(std::unique_ptr<ResultTableModel> table) = 0;
    // Whether the logged-in user may use the menu entries (only asked while logged in).
    virtual bool mayUse() const { return true; }

    // A new record, modal: the editor is remembered in `last` while it is open.
    template <class Editor, class Record> void runNew(QPointer<Editor>& last) {
        Editor w(m_org, m_session, m_files, Record{}, m_window);
        last = &w;
        w.exec();
    }
    // A record the server sent, in its own window that goes away when closed.
    template <class Editor, class Record> Editor* openRecord(const Record& rec, QPointer<Editor>& last) {
        auto* w = new Editor(m_org, m_session, m_files, rec, m_window);
        w->setAttribute(Qt::WA_DeleteOnClose);
        last = w;
        return w;
    }
    // Shows the query dialog `Dialog`, modal.
    template <class Dialog> void runQuery() {
        Dialog w(m_session, m_window);
        w.exec();
    }

    OrganisationModel* org() const { return m_org; }
    ClientSession* session() const { return m_session; }
    QWidget* window() const { return m_window; }
    QueryCollector* collector() const { return m_collector; }
    QAction* newAction() const { return m_newAction; }
    QAction* queryAction() const { return m_queryAction; }

private:
    void setOnline(bool online);
    void showResult();

    OrganisationModel* m_org;
    ClientSession* m_session;
    attachments::FileService* m_files;
    QWidget* m_window;
    worklists::WorkListModel m_list;
    QueryCollector* m_collector;
    QTreeView* m_listView;
    QString m_kind;
    MenuSection m_section;
    QAction* m_newAction;
    QAction* m_queryAction;
};

} // namespace ui
