#pragma once

// Small helpers the report, diary entry and notice windows share to build their forms.
//
// Every field gets its caption as a label buddy and as its accessible name, every button its
// caption.

#include <QAbstractButton>
#include <QFormLayout>
#include <QLabel>
#include <QString>
#include <QWidget>

namespace ui::form {

template <class W> W* named(W* w, const char* objectName, const QString& caption) {
    w->setObjectName(QString::fromLatin1(objectName));
    w->setAccessibleName(caption);
    return w;
}

// A row "caption: field" in `layout`; the label is the field's buddy.
inline QLabel* addRow(QFormLayout* layout, const QString& caption, QWidget* field) {
    auto* label = new QLabel(caption + QStringLiteral("："));
    label->setBuddy(field);
    field->setAccessibleName(caption);
    layout->addRow(label, field);
    return label;
}

template <class B> B* button(const char* objectName, const QString& caption) {
    auto* b = new B(caption);
    b->setObjectName(QString::fromLatin1(objectName));
    b->setAccessibleName(caption);
    return b;
}

} // namespace ui::form

namespace ui::form {
// Said when a record could not be handed to the connection; the window stays open with its text.
inline const QString NotSent =
    QStringLiteral("没有发送出去：与服务器的连接不通。内容仍在窗口中，请连接后再试。");
} // namespace ui::form

namespace ui::form {
// Read-only text fields look it: the editors set this on themselves.
inline const QString ReadOnlyLook = QStringLiteral(
    "QLineEdit[readOnly=\"true\"], QPlainTextEdit[readOnly=\"true\"] { background: #f3f3f3; color: #333; }");
} // namespace ui::form
