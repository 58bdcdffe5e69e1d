#include "server/core/handlers/Refusal.h"

#include "server/core/ServerContext.h"
#include "server/core/handlers/RequestContext.h"

void logRefusal(RequestContext& ctx, const QString& kind, const QString& detail) {
    ServerContext& server = ctx.server();
    const QString account = QString::number(ctx.accountId());
    const QString line = detail.isEmpty()
                             ? QStringLiteral("已拒绝用户 %1 的请求：%2").arg(account, kind)
                             : QStringLiteral("已拒绝用户 %1 的请求：%2（%3）").arg(account, kind, detail);
    server.refusals.write(server.log, account + QLatin1Char('|') + kind, line);
}
