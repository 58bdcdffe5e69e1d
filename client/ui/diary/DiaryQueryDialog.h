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
    bool BTQueryClick();

private:
    ClientSession* m_session;
    QCheckBox* CBDate;
    QDateEdit* DTFrom;
    QDateEdit* DTTo;
    QLineEdit* EdTitle;
    QLineEdit* EdContent;
    QLineEdit* EdRemark;
    QLineEdit* EdName;
};

} // namespace ui
