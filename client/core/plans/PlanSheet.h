#pragma once

// The single plan as a spreadsheet: the editor's "Excel" writes these rows, one caption and one
// text each, under the title "工作任务!".

#include <QList>
#include <QString>

namespace plans {

struct SheetFields {
    QString from, to, title;
    QString planText, doText, checkText, actionText, comment;
    QString begin, due, end; // dates as shown; `end` empty while the completion date is not shown
    int allowedDays = 0;
    double progress = 0;
    QString priority, status, quality, score;
};

struct SheetRow {
    QString a;
    QString b;
};

inline const QString SheetTitle = QStringLiteral("工作任务!");

QList<SheetRow> planSheet(const SheetFields& f);

} // namespace plans
