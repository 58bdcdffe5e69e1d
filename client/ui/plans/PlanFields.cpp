/*
 * Builds the labelled widgets that the plan windows lay out in a grid. Each field gets an object
 * name and has its caption as its accessible name, combo boxes are filled from a count and a text
 * function, and memos move focus on Tab.
 */
#include "client/ui/plans/PlanFields.h"

#include "common/Values.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>

namespace ui::planfields {

QLabel* addField(QGridLayout* grid, int row, int col, const QString& caption, QWidget* field, int span) {
    auto* label = new QLabel(caption);
    // The label's object name is "Lbl" plus the field's name, so the field must be named before
    // this call: a field named "CBStatus" gives "LblCBStatus".
    label->setObjectName(QStringLiteral("Lbl") + field->objectName());
    label->setBuddy(field);
    field->setAccessibleName(caption);
    grid->addWidget(label, row, col, Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(field, row, col + 1, 1, span);
    return label;
}

namespace {
// Item i shows the text of code i, so a combo's current index is the code it stands for.
QComboBox* list(const char* objectName, const QString& caption, int count, QString (*text)(int32_t)) {
    auto* box = named(new QComboBox, objectName, caption);
    for (int i = 0; i < count; ++i)
        box->addItem(text(i));
    return box;
}
} // namespace

QComboBox* statusList(const char* objectName, const QString& caption) {
    return list(objectName, caption, PlanStatusCount, planStatusText);
}

QComboBox* qualityList(const char* objectName, const QString& caption) {
    return list(objectName, caption, QualityCount, qualityText);
}

QComboBox* priorityList(const char* objectName, const QString& caption) {
    return list(objectName, caption, PriorityCount, priorityText);
}

QPlainTextEdit* memo(const char* objectName, const QString& caption) {
    auto* m = named(new QPlainTextEdit, objectName, caption);
    m->setTabChangesFocus(true);
    m->setMinimumHeight(48);
    return m;
}

} // namespace ui::planfields
