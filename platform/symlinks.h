#pragma once
// No file is ever written through a symbolic link: a link where a file is to be
// written or moved could lead anywhere, on the simulated unit out of its root.

#include <QString>

namespace platform {

// Where `path` is a symbolic link, removes the link itself (never what it points
// to), so that what is written or moved there next is a regular file of its own
// folder. True when no link is left at `path`; a writer must not go on otherwise.
bool removeSymLink(const QString& path);

}  // namespace platform
