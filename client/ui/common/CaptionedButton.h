#pragma once

// A push button named for screen readers as its caption reads, without the mnemonic's '&'; a
// button captioned only by signs ("...", ">") is named, and its tip says, what it does instead.

#include <QPushButton>
#include <QString>

namespace ui {

inline QString spokenCaption(const QString& caption) {
    return QString(caption).remove(QLatin1Char('&'));
}

inline QPushButton* captionedButton(const char* objectName, const QString& caption) {
    auto* b = new QPushButton(caption);
    b->setObjectName(QString::fromLatin1(objectName));
    b->setAccessibleName(spokenCaption(caption));
    return b;
}

template <class Button = QPushButton>
Button* signButton(const char* objectName, const QString& signs, const QString& whatItDoes) {
    auto* b = new Button;
    b->setObjectName(QString::fromLatin1(objectName));
    b->setText(signs);
    b->setAccessibleName(whatItDoes);
    b->setToolTip(whatItDoes);
    return b;
}

} // namespace ui
