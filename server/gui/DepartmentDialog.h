#pragma once

// The administration's department dialog: the name of a new department, or of an existing one.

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
    // The name entered, trimmed.
    QString departmentName() const;

    // 确定 follows the name.
    void updateOkButton();

    // The field and buttons; their object names ("EDBranchName", "BTOK", "BTCancel") are kept.
    QLineEdit* nameEdit = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
};
