#pragma once

class HandlerRegistry;

// Plans: skSendPlan, skPlanInfo, skUpdatePlan, skDelPlan, skDeptPlan, and the login steps for
// plans assigned to the account, plans it assigned, and its departments' plans.
void registerPlanHandlers(HandlerRegistry& registry);
