#pragma once

// Where the main window opens. A window whose settings file holds no position yet opens at the
// right edge of the work area; each further client running on the desktop opens one window width
// to the left of the previous one, so several clients started side by side do not cover each
// other. Which place a client takes is its instance slot: the first free one of a few lock files.

#include <QRect>
#include <QString>

#include <memory>

class QLockFile;

namespace placement {

// The default bounds of the main window in `work` for instance `slot` (0 = the first client).
// Slots that would leave the work area wrap around to the right edge again.
QRect defaultBounds(const QRect& work, int slot, int width, int height);

// Holds the first free slot among `count` lock files in `folder` for as long as it lives; the
// slot is -1 when all are taken (the window then uses slot 0).
class InstanceSlot {
public:
    explicit InstanceSlot(const QString& folder, int count = 8);
    ~InstanceSlot();
    InstanceSlot(const InstanceSlot&) = delete;
    InstanceSlot& operator=(const InstanceSlot&) = delete;

    int slot() const { return m_slot; }

private:
    std::unique_ptr<QLockFile> m_lock;
    int m_slot = -1;
};

} // namespace placement
