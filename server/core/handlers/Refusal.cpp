/*
 * Formats one refused request and hands it to the server's repeated-line log under a key of
 * account and kind, so repeats of one kind from one account are summarised together.
 */
#include "server/core/handlers/Refusal.h"

#include "server/core/ServerContext.h"
#include "server/core/handlers/RequestContext.h"

void logRefusal(RequestContext& ctx, const QString& kind, const QString& detail) {
    ServerContext& server = ctx.server();
    const QString account = QString::number(ctx.accountId());
    const QString label = QStringLiteral("已拒绝用户 %1 的请求：%2").arg(account, kind);
    const QString line = detail.isEmpty() ? label : QStringLiteral("%1（%2）").arg(label, detail);
    server.repeatedLines.note(QStringLiteral("refusal|%1|%2").arg(account, kind), label, line);
}
