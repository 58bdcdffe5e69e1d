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
    bool BTQueryClick();

private:
    ClientSession* m_session;
    QCheckBox* CBDate;
    QDateEdit* DTFrom;
    QDateEdit* DTTo;
    QLineEdit* EdWho;
    QLineEdit* EdFrom;
    QLineEdit* EdText;
};

} // namespace ui
