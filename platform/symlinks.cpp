/*
 * Clears a symbolic link out of the way before a write; a path that is missing or holds a regular
 * file counts as clear already.
 */
#include "symlinks.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

namespace platform {

bool removeSymLink(const QString& path)
{
    if (!QFileInfo(path).isSymLink())
        return true;
    // QFile::remove unlinks the link, not its target.
    if (QFile::remove(path)) {
        qDebug() << "Removed the link" << path << "- nothing is written through a link";
        return true;
    }
    qDebug() << "Cannot remove the link" << path << "- nothing is written there";
    return false;
}

}  // namespace platform
