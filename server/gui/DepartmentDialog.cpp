/*
 * A one-field dialog for a department name whose 确定 is enabled only while the trimmed name is not
 * empty.
 */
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
    nameEdit = new QLineEdit(this);
    nameEdit->setObjectName(QStringLiteral("EDBranchName"));
    nameEdit->setMaxLength(50);
    nameEdit->setMinimumWidth(220);
    label->setBuddy(nameEdit);
    nameEdit->setAccessibleName(QStringLiteral("名称"));
    okButton = new QPushButton(QStringLiteral("确定"), this);
    okButton->setObjectName(QStringLiteral("BTOK"));
    okButton->setDefault(true);
    cancelButton = new QPushButton(QStringLiteral("取消"), this);
    cancelButton->setObjectName(QStringLiteral("BTCancel"));

    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(nameEdit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);
    // With a fixed size constraint, the dialog takes its layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Connected before setText, and textChanged (unlike textEdited) also fires for setText, so a
    // non-empty initial name already enables 确定.
    connect(nameEdit, &QLineEdit::textChanged, this, &DepartmentDialog::updateOkButton);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    nameEdit->setText(name);
    // Needed for an empty initial name: setText with the same empty text emits no change, so the
    // button must be set here.
    updateOkButton();
}

QString DepartmentDialog::departmentName() const {
    return nameEdit->text().trimmed();
}

void DepartmentDialog::updateOkButton() {
    okButton->setEnabled(!departmentName().isEmpty());
}
