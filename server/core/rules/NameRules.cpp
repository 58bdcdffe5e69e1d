/*
 * Compares display names by ICU confusable skeletons. Each thread lazily opens its own spoof
 * checker, which is closed when the thread ends. skeleton returns the name itself whenever the
 * checker or the mapping fails, so confusable then reduces to plain equality.
 */
#include "server/core/rules/NameRules.h"

#include <unicode/uspoof.h>

#include <memory>
#include <vector>

namespace namerules {

namespace {

struct CheckerClose {
    void operator()(USpoofChecker* c) const { uspoof_close(c); }
};

// One checker per thread: opening one reads ICU's confusable data.
USpoofChecker* checker() {
    // The initializer runs once per thread; if opening fails, the pointer stays null and that
    // thread never retries.
    thread_local std::unique_ptr<USpoofChecker, CheckerClose> c = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<USpoofChecker, CheckerClose> made(uspoof_open(&status));
        if (U_FAILURE(status)) made.reset();
        return made;
    }();
    return c.get();
}

} // namespace

QString skeleton(const QString& name) {
    USpoofChecker* c = checker();
    // Without ICU's data two names are confusable only when they are equal.
    if (!c || name.isEmpty()) return name;
    const auto* text = reinterpret_cast<const UChar*>(name.utf16());
    std::vector<UChar> out(size_t(name.size()) * 4 + 16);
    UErrorCode status = U_ZERO_ERROR;
    int32_t n =
        uspoof_getSkeleton(c, 0, text, int32_t(name.size()), out.data(), int32_t(out.size()), &status);
    // On overflow ICU reports the needed length in n, so the second call gets a buffer of exactly
    // n plus one unit.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.resize(size_t(n) + 1);
        status = U_ZERO_ERROR;
        n = uspoof_getSkeleton(c, 0, text, int32_t(name.size()), out.data(), int32_t(out.size()), &status);
    }
    if (U_FAILURE(status)) return name;
    return QString(reinterpret_cast<const QChar*>(out.data()), n);
}

bool confusable(const QString& a, const QString& b) {
    return a == b || skeleton(a) == skeleton(b);
}

} // namespace namerules
