#include "client/core/WindowPlacement.h"

#include <QDir>
#include <QLockFile>

namespace placement {

namespace {
constexpr int kEdgeGap = 2;   // between the window and the right edge of the work area
constexpr int kWindowGap = 8; // between two clients' windows
} // namespace

QRect defaultBounds(const QRect& work, int slot, int width, int height) {
    const int step = width + kWindowGap;
    const int columns = qMax(1, (work.width() - kEdgeGap) / qMax(1, step));
    const int column = qMax(0, slot) % columns;
    const int left = work.x() + work.width() - width - kEdgeGap - column * step;
    const int top = work.y() + (work.height() - height) / 2;
    return QRect(left, top, width, height);
}

InstanceSlot::InstanceSlot(const QString& folder, int count) {
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        auto lock = std::make_unique<QLockFile>(
            QDir(folder).filePath(QStringLiteral("velmora-client-%1.lock").arg(i)));
        lock->setStaleLockTime(0); // a lock is stale only when its process is gone
        if (lock->tryLock(0)) {
            m_lock = std::move(lock);
            m_slot = i;
            return;
        }
    }
}

InstanceSlot::~InstanceSlot() = default;

} // namespace placement
