#pragma once

// "公告查询": the criteria of a notice query; "查询" sends them and closes once sent.

#include "client/core/notices/NoticeRules.h"

#include <QDialog>

class ClientSession;
class QCheckBox;
class QDateEdit;
class QLineEdit;

namespace ui {

class NoticeQueryDialog : public QDialog {
    Q_OBJECT
public:
    explicit NoticeQueryDialog(ClientSession* session, QWidget* parent = nullptr);

    notices::QueryInput input() const;
    // "查询": checks the criteria, sends the query and closes once sent.
    bool sendQuery();

private:
    ClientSession* m_session;
    QCheckBox* m_byDateCheckBox;
    QDateEdit* m_fromDateEdit;
    QDateEdit* m_toDateEdit;
    QLineEdit* m_responsibleEdit;
    QLineEdit* m_publisherEdit;
    QLineEdit* m_contentEdit;
};

} // namespace ui
