#pragma once

class HandlerRegistry;

// Work reports: skLog, skUpdateLog, skDelLog, skLogInfo, and the login step for today's reports
// and those waiting for the account's review.
void registerReportHandlers(HandlerRegistry& registry);
