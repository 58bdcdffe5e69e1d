#pragma once

struct OrgChanges;
struct ServerContext;

// Tells the online clients what a change of the organisation changed. A client that agreed on
// organisation changes at login gets the changed rows at once; one that did not keeps its
// session when no tree changed (it learns new display names from the name-change record), and
// otherwise is closed with the text that makes it reconnect at once and load the organisation
// again, the closes spread over a few seconds so the office does not return at one instant.
// A change too large to send row by row (an import) reloads every client that way.
void publishOrganisationChanges(ServerContext& server, const OrgChanges& changes);

// Rows sent one by one at most; above, every client loads the organisation again.
inline constexpr int kMostRowsSent = 1000;
// The closes of a changed tree are spread over this many milliseconds.
inline constexpr int kReloadSpreadMs = 5000;
