#include "cardspace.h"

#include "profile.h"

#include <QByteArray>
#include <QDebug>
#include <QFile>
#include <QHash>
#include <QMutex>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr quint64 kBlockBytes = 1024;
constexpr auto kCardMounted = "mounted";

// statvfs of the file system mounted at `mountPoint`; nothing is mounted
// there while the folder lies on the same device as its parent.
CardSpace mountedFileSystem(const QString& mountPoint)
{
    const QByteArray point = QFile::encodeName(mountPoint);
    struct stat own {};
    struct stat parent {};
    if (::stat(point.constData(), &own) != 0 || ::stat((point + "/..").constData(), &parent) != 0
        || own.st_dev == parent.st_dev)
        return {};
    struct statvfs system {};
    if (::statvfs(point.constData(), &system) != 0)
        return {};
    const quint64 fragment = system.f_frsize;
    CardSpace space;
    space.mounted = true;
    space.sizeKb = system.f_blocks * fragment / kBlockBytes;
    space.usedKb = (system.f_blocks - system.f_bfree) * fragment / kBlockBytes;
    space.availableKb = system.f_bavail * fragment / kBlockBytes;
    return space;
}

// The bytes a folder tree takes on its file system (allocated blocks, as du
// counts them), walked once and then kept up to date from inotify events: a
// file written, created, deleted or moved is looked at again alone, with its
// folder; a folder that comes or goes, or a lost event, has the tree walked
// again. The
// inotify instance stays open for good, as closing one waits for the kernel
// to retire all its watches, tens of milliseconds; watches of folders that
// have left the tree are removed one by one, which does not wait.
class FolderTally {
public:
    quint64 bytes(const QByteArray& folder)
    {
        if (folder != m_folder) {
            m_folder = folder;
            m_stale = true;
        }
        readEvents();
        if (m_stale)
            walkAgain();
        return m_total;
    }

    // Nothing is to be counted until the next question: the card is out.
    void forget() { m_stale = true; }

private:
    static constexpr uint32_t kNamesChanged = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
    static constexpr uint32_t kWatched =
        kNamesChanged | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

    // Without inotify, or with a folder it cannot watch, every question walks the tree.
    void walkAgain()
    {
        if (m_events < 0) {
            m_events = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            if (m_events < 0)
                qDebug() << "The simulated card is walked at every question:" << std::strerror(errno);
        }
        m_stale = m_events < 0;
        m_taken.clear();
        m_total = 0;
        QHash<int, QByteArray> folders;
        note(m_folder);
        walk(m_folder, &folders);
        for (auto watched = m_folders.cbegin(); watched != m_folders.cend(); ++watched) {
            if (!folders.contains(watched.key()))
                ::inotify_rm_watch(m_events, watched.key());
        }
        m_folders = folders;
    }

    // A folder watched already keeps its watch descriptor, under its path now.
    void walk(const QByteArray& folder, QHash<int, QByteArray>* folders)
    {
        if (m_events >= 0) {
            const int watch = ::inotify_add_watch(m_events, folder.constData(), kWatched);
            if (watch >= 0)
                folders->insert(watch, folder);
            else
                m_stale = true;
        }
        DIR* entries = ::opendir(folder.constData());
        if (!entries)
            return;
        while (const dirent* entry = ::readdir(entries)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            const QByteArray path = folder + '/' + entry->d_name;
            if (note(path))
                walk(path, folders);
        }
        ::closedir(entries);
    }

    // Takes the bytes of `path` into the tally (out of it once it is gone);
    // true when it is a folder, never one behind a symbolic link.
    bool note(const QByteArray& path)
    {
        struct stat status {};
        const bool exists = ::lstat(path.constData(), &status) == 0;
        const quint64 taken = exists ? quint64(status.st_blocks) * 512 : 0;
        m_total = m_total - m_taken.value(path) + taken;
        if (exists)
            m_taken.insert(path, taken);
        else
            m_taken.remove(path);
        return exists && S_ISDIR(status.st_mode);
    }

    // Events of watches removed meanwhile are passed over.
    void readEvents()
    {
        if (m_events < 0)
            return;
        alignas(inotify_event) char buffer[16384];
        ssize_t length = 0;
        while ((length = ::read(m_events, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + event->len);
                if (event->mask & IN_Q_OVERFLOW) {
                    m_stale = true;
                    continue;
                }
                const auto folder = m_folders.constFind(event->wd);
                if (folder == m_folders.constEnd())
                    continue;
                const bool renamed = (event->mask & kNamesChanged) != 0;
                if (event->len == 0) {
                    // The watched folder itself was deleted or moved.
                    if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED))
                        m_stale = true;
                } else if (event->mask & IN_ISDIR) {
                    if (renamed)
                        m_stale = true;
                } else {
                    note(*folder + '/' + event->name);
                    if (renamed)
                        note(*folder);
                }
            }
        }
    }

    QByteArray m_folder;
    int m_events = -1;
    QHash<int, QByteArray> m_folders;  // watch descriptor: the folder it watches
    QHash<QByteArray, quint64> m_taken;  // bytes each path takes
    quint64 m_total = 0;
    bool m_stale = true;
};

QMutex g_tallyLock;
FolderTally g_tally;

QByteArray firstLine(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readLine().trimmed();
}

CardSpace simulatedCard(const QString& mountPoint)
{
    const QString root = simulationRoot();
    QMutexLocker locker(&g_tallyLock);
    if (firstLine(root + QStringLiteral("/sim/card/state")) != kCardMounted) {
        g_tally.forget();
        return {};
    }
    CardSpace space;
    space.mounted = true;
    space.sizeKb = firstLine(root + QStringLiteral("/sim/card/size-kb")).toULongLong();
    space.usedKb = (g_tally.bytes(QFile::encodeName(devicePath(mountPoint))) + kBlockBytes - 1) / kBlockBytes;
    const QString availableFile = root + QStringLiteral("/sim/card/avail-kb");
    if (QFile::exists(availableFile))
        space.availableKb = firstLine(availableFile).toULongLong();
    else
        space.availableKb = space.sizeKb > space.usedKb ? space.sizeKb - space.usedKb : 0;
    return space;
}

}  // namespace

CardSpace cardSpace(const QString& mountPoint)
{
    return simulationRoot().isEmpty() ? mountedFileSystem(mountPoint) : simulatedCard(mountPoint);
}

}  // namespace platform
