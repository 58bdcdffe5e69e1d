#pragma once

// When two display names are too alike to tell apart. Messages and work items name their sender
// by display name, so a name that reads like a colleague's (a katakana エ for 工, a Cyrillic о for
// o, a full-width Ｓ) would let one person pass for another. Two names are confusable when their
// skeletons (Unicode's confusable mapping, through ICU's spoof checker) are equal.

#include <QString>

namespace namerules {

// The name's skeleton: what it looks like, with look-alike characters mapped to one.
QString skeleton(const QString& name);
bool confusable(const QString& a, const QString& b);

} // namespace namerules
