#include "server/gui/DepartmentDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

DepartmentDialog::DepartmentDialog(const QString& caption, const QString& name, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(caption);
    setObjectName(QStringLiteral("DepartmentDialog"));
    auto* label = new QLabel(QStringLiteral("名称"), this);
    EDBranchName = new QLineEdit(this);
    EDBranchName->setObjectName(QStringLiteral("EDBranchName"));
    EDBranchName->setMaxLength(50);
    EDBranchName->setMinimumWidth(220);
    label->setBuddy(EDBranchName);
    EDBranchName->setAccessibleName(QStringLiteral("名称"));
    BTOK = new QPushButton(QStringLiteral("确定"), this);
    BTOK->setObjectName(QStringLiteral("BTOK"));
    BTOK->setDefault(true);
    BTCancel = new QPushButton(QStringLiteral("取消"), this);
    BTCancel->setObjectName(QStringLiteral("BTCancel"));

    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(EDBranchName);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BTOK);
    buttons->addWidget(BTCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(EDBranchName, &QLineEdit::textChanged, this, &DepartmentDialog::EDBranchNameChange);
    connect(BTOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BTCancel, &QPushButton::clicked, this, &QDialog::reject);
    EDBranchName->setText(name);
    EDBranchNameChange();
}

QString DepartmentDialog::branchName() const {
    return EDBranchName->text().trimmed();
}

void DepartmentDialog::EDBranchNameChange() {
    BTOK->setEnabled(!branchName().isEmpty());
}
