#pragma once
// The card's capacity, asked without running a command, so that the GUI
// thread may ask it at every capture and every few frames of a recording.
// On the unit it is statvfs(3) of the file system mounted at the card's mount
// point. A simulated card is a folder of the host, whose file system says
// nothing about the card: its size comes from <root>/sim/card/size-kb, its
// use is the space the folder's files and folders take (as du counts it), and
// <root>/sim/card/avail-kb, while it exists, overrides what is available; the
// card is mounted while <root>/sim/card/state says "mounted". The folder is
// walked once and then followed through inotify: a file that changes, comes
// or goes is looked at again alone; a folder that comes or goes has the tree
// walked again on the next question.

#include <QString>
#include <QtGlobal>

namespace platform {

// Capacity in 1-KiB blocks.
struct CardSpace {
    bool mounted = false;  // all figures 0 when not
    quint64 sizeKb = 0;
    quint64 usedKb = 0;
    quint64 availableKb = 0;  // what an ordinary user may still write
};

// The card mounted at the device path `mountPoint` ("/media/mmcblk1p1").
CardSpace cardSpace(const QString& mountPoint);

}  // namespace platform
