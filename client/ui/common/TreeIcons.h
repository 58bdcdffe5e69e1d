#pragma once

// The pictures of the main window's trees and of the tray, drawn in code so the client needs no
// image files. Indices are those the trees and the tray use.

#include <QIcon>

namespace ui {

enum TreeImage {
    ImgFolderClosed = 2,  // department, collapsed
    ImgFolderOpen = 3,    // department, expanded
    ImgRootOpen = 4,      // group root, expanded
    ImgRootClosed = 5,    // group root, collapsed
    ImgPersonOffline = 6, // "断开" / "显示为脱机"
    ImgPersonOnline = 7,  // "联机"
    ImgPersonAway = 8,    // away and any free text
    ImgPersonBusy = 9,    // busy, on the phone, in a meeting
    ImgPlanPending = 11,
    ImgPlanDone = 12,
    ImgPlanEvaluated = 13,
};

enum TrayImage {
    TrayDisconnected = 0,
    TrayOnline = 1,
    TrayAway = 2,
    TrayBusy = 3,
    TrayInvisible = 4,
};

// Icon of the tree image list; an unknown index gives an empty icon.
QIcon treeIcon(int index);
// Icon of the tray image list.
QIcon trayIcon(int index);

} // namespace ui
