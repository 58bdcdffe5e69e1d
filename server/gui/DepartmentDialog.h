#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// One department's name: "名称" and 确定/取消. 确定 is enabled only while the trimmed name is not
// empty.
class DepartmentDialog : public QDialog {
    Q_OBJECT
public:
    explicit DepartmentDialog(const QString& caption, const QString& name = QString(),
                              QWidget* parent = nullptr);
    QString branchName() const;

    void EDBranchNameChange();

    QLineEdit* EDBranchName = nullptr;
    QPushButton* BTOK = nullptr;
    QPushButton* BTCancel = nullptr;
};
