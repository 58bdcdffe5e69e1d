#pragma once

class HandlerRegistry;

// Work diary: skWork, skWorkInfo, skDelWork, and the login step for the last three days' entries.
void registerDiaryHandlers(HandlerRegistry& registry);
