#pragma once

// "工作日志查询": the criteria of a diary query; "查询" sends them and closes once sent.

#include "client/core/diary/DiaryRules.h"

#include <QDialog>

class ClientSession;
class QCheckBox;
class QDateEdit;
class QLineEdit;

namespace ui {

class DiaryQueryDialog : public QDialog {
    Q_OBJECT
public:
    explicit DiaryQueryDialog(ClientSession* session, QWidget* parent = nullptr);

    diary::QueryInput input() const;
    // "查询": checks the criteria, sends the query and closes once sent.
    bool sendQuery();

private:
    ClientSession* m_session;
    QCheckBox* m_byDateCheckBox;
    QDateEdit* m_fromDateEdit;
    QDateEdit* m_toDateEdit;
    QLineEdit* m_titleEdit;
    QLineEdit* m_contentEdit;
    QLineEdit* m_remarkEdit;
    QLineEdit* m_authorEdit;
};

} // namespace ui
