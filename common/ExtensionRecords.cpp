/*
 * Converts an extension bit mask to the skExtensions record and back, bit n-1 standing for
 * extension n.
 */
#include "common/ExtensionRecords.h"

TCBExtensions extensionsRecord(ExtensionSet set) {
    TCBExtensions r{};
    // Numbers go out in ascending order; a set with more than 15 bits keeps only its 15 lowest
    // numbers.
    for (int32_t n = 1; n <= 32 && r.Count < TCBExtensions::MaxIds; ++n)
        if (set & (ExtensionSet(1) << (n - 1))) r.Ids[r.Count++] = n;
    return r;
}

ExtensionSet extensionsOf(const TCBExtensions& r) {
    ExtensionSet s = 0;
    const int32_t count =
        r.Count < 0 ? 0 : (r.Count > TCBExtensions::MaxIds ? TCBExtensions::MaxIds : r.Count);
    for (int32_t i = 0; i < count; ++i)
        if (r.Ids[i] >= 1 && r.Ids[i] <= 32) s |= ExtensionSet(1) << (r.Ids[i] - 1);
    return s;
}
