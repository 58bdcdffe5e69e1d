#pragma once

// A push button named for screen readers as its caption reads, without the mnemonic's '&'.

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

} // namespace ui
