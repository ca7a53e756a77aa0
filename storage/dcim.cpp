#include "dcim.h"

#include "operationlog.h"

#include "platform/cardspace.h"
#include "platform/commandrunner.h"
#include "platform/profile.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringView>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

tSDcardInfo SDCardInfo;
std::array<sSnakeFileInfo, kFileListingSize> g_FileListing;
tSavedFSInfo g_SavedFSInfo;

namespace {

// Below this many available 1-KiB blocks the card takes no more captures.
constexpr quint64 kLowestFreeBlocks = 10240;

void syncCard()
{
    platform::runCommand(QStringLiteral("sync"), {}, platform::ErrorOutput::Drop, platform::kCardFlushLimit);
}

// The number in a name the unit gives: a picture or video KOLV0007.jpg,
// KOLV10000.avi, its note KOLV0007.wav, a marked-up copy KOLV0007_093015.jpg
// or KOLV0007_093015_2.jpg; 0 for any other name. Letter case counts for
// nothing, as on the card's file system. Read by hand: it runs on every name
// of a folder each time the folder is read.
int fileNumber(QStringView name)
{
    if (!name.startsWith(u"KOLV", Qt::CaseInsensitive))
        return 0;
    const auto digitsFrom = [name](qsizetype at) {
        while (at < name.size() && name[at] >= u'0' && name[at] <= u'9')
            ++at;
        return at;
    };
    const qsizetype numberEnd = digitsFrom(4);
    if (numberEnd == 4)
        return 0;
    qsizetype at = numberEnd;
    while (at < name.size() && name[at] == u'_') {
        const qsizetype end = digitsFrom(at + 1);
        if (end == at + 1)
            return 0;
        at = end;
    }
    if (at >= name.size() || name[at] != u'.')
        return 0;
    const QStringView type = name.sliced(at + 1);
    if (type.compare(u"jpg", Qt::CaseInsensitive) != 0 && type.compare(u"jpeg", Qt::CaseInsensitive) != 0
        && type.compare(u"avi", Qt::CaseInsensitive) != 0 && type.compare(u"wav", Qt::CaseInsensitive) != 0)
        return 0;
    bool fits = false;
    const int number = name.sliced(4, numberEnd - 4).toInt(&fits);
    // The largest number is left out: the counter could not go past it, and each
    // new name is checked anyway.
    return fits && number < std::numeric_limits<int>::max() ? number : 0;
}

// An open folder read entry by entry; hidden entries are passed over, as the
// index and the numbering never see them.
class FolderEntries {
public:
    explicit FolderEntries(const QString& folder) : m_dir(::opendir(QFile::encodeName(folder).constData())) {}
    ~FolderEntries()
    {
        if (m_dir)
            ::closedir(m_dir);
    }
    FolderEntries(const FolderEntries&) = delete;
    FolderEntries& operator=(const FolderEntries&) = delete;

    int fd() const { return m_dir ? ::dirfd(m_dir) : -1; }
    // The next entry, or nullptr after the last.
    const dirent* next()
    {
        while (m_dir) {
            const dirent* entry = ::readdir(m_dir);
            if (!entry || entry->d_name[0] != '.')
                return entry;
        }
        return nullptr;
    }

private:
    DIR* m_dir;
};

// The highest number in the names of the entries of the host folder `folder`.
int highestFileNumberIn(const QString& folder)
{
    int highest = 0;
    FolderEntries entries(folder);
    while (const dirent* entry = entries.next())
        highest = std::max(highest, fileNumber(QFile::decodeName(entry->d_name)));
    return highest;
}

// The highest number in the names of the entries of `folder` and of its ".thumbs".
int highestFileNumber(const QString& folder)
{
    return std::max(highestFileNumberIn(folder), highestFileNumberIn(folder + QStringLiteral("/.thumbs")));
}

// True when the entry name `raw` is text: `name`, read from it, leads back to
// the file. Any other name has no way back and is never listed.
bool isText(const char* raw, const QString& name)
{
    for (const char* at = raw; *at; ++at) {
        if (static_cast<unsigned char>(*at) >= 0x80)
            return QFile::encodeName(name) == raw;
    }
    return true;
}

bool isListedType(QStringView name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    const QStringView type = name.sliced(dot + 1);
    return type.compare(u"jpg", Qt::CaseInsensitive) == 0 || type.compare(u"jpeg", Qt::CaseInsensitive) == 0
           || type.compare(u"avi", Qt::CaseInsensitive) == 0;
}

qint64 modifiedMs(const struct stat& status)
{
    return qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
}

// A picture or video of the index: a regular file of some bytes, never a link.
bool listable(QStringView name, const struct stat& status)
{
    return isListedType(name) && S_ISREG(status.st_mode) && status.st_size > 0;
}

// True when ".avi" in any letter case is part of `name`; looked for dot by
// dot, which is quicker than a search that ignores case.
bool namesVideo(QStringView name)
{
    for (qsizetype dot = name.indexOf(u'.'); dot >= 0; dot = name.indexOf(u'.', dot + 1)) {
        if (name.sliced(dot + 1).left(3).compare(u"avi", Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Makes `entry` the index entry of the picture or video `name`; `hasNote`
// tells whether a note of its base name lies beside it.
void fillEntry(sSnakeFileInfo* entry, QString name, qint64 modified, bool hasNote)
{
    *entry = sSnakeFileInfo();
    entry->isVideo = namesVideo(name) ? 1 : 0;
    entry->annotated = hasNote && !entry->isVideo ? 1 : 0;
    entry->fileName = std::move(name);
    entry->modified = modified;
}

// The name of the note beside the picture `name`.
QString noteOf(const QString& name)
{
    return name.left(name.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".wav");
}

// Oldest first, files of the same time by name.
bool listedBefore(const sSnakeFileInfo& a, const sSnakeFileInfo& b)
{
    return a.modified != b.modified ? a.modified < b.modified : a.fileName < b.fileName;
}

// What tells that a folder's entries changed: its identity and change times.
struct FolderStamp {
    QString folder;   // the unit's path; empty when there is no index
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    timespec changed{};
};
FolderStamp g_listedFolder;

FolderStamp stampOf(const QString& folder)
{
    FolderStamp stamp;
    struct stat status {};
    if (::stat(QFile::encodeName(platform::devicePath(folder)).constData(), &status) != 0)
        return stamp;
    stamp.folder = folder;
    stamp.device = status.st_dev;
    stamp.inode = status.st_ino;
    stamp.modified = status.st_mtim;
    stamp.changed = status.st_ctim;
    return stamp;
}

bool operator==(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool operator==(const FolderStamp& a, const FolderStamp& b)
{
    return a.folder == b.folder && a.device == b.device && a.inode == b.inode && a.modified == b.modified
           && a.changed == b.changed;
}

// The index entry of `name` follows the working folder: put in its place,
// or taken out when the folder holds no such picture or video.
void relistFile(const QString& name)
{
    const int count = g_SavedFSInfo.nFilescurrRootDirectory;
    const auto end = g_FileListing.begin() + count;
    auto gone = std::find_if(g_FileListing.begin(), end, [&name](const sSnakeFileInfo& e) { return e.fileName == name; });
    if (gone != end) {
        std::move(gone + 1, end, gone);
        --g_SavedFSInfo.nFilescurrRootDirectory;
    }
    // Hidden names and names of another folder are never listed.
    const QString folder = platform::devicePath(g_SavedFSInfo.currRootDirectory) + QLatin1Char('/');
    struct stat status {};
    if (name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.'))
        || ::lstat(QFile::encodeName(folder + name).constData(), &status) != 0 || !listable(name, status))
        return;
    struct stat note {};
    const bool hasNote = ::stat(QFile::encodeName(folder + noteOf(name)).constData(), &note) == 0 && !S_ISDIR(note.st_mode);
    sSnakeFileInfo entry;
    fillEntry(&entry, name, modifiedMs(status), hasNote);
    int filled = g_SavedFSInfo.nFilescurrRootDirectory;
    // A full index holds the newest files: the oldest makes room for a newer one.
    if (filled == kFileListingSize) {
        if (listedBefore(entry, g_FileListing[0]))
            return;
        std::move(g_FileListing.begin() + 1, g_FileListing.end(), g_FileListing.begin());
        --filled;
    }
    const auto filledEnd = g_FileListing.begin() + filled;
    const auto place = std::upper_bound(g_FileListing.begin(), filledEnd, entry, listedBefore);
    std::move_backward(place, filledEnd, filledEnd + 1);
    *place = std::move(entry);
    g_SavedFSInfo.nFilescurrRootDirectory = static_cast<qint16>(filled + 1);
}

// True when `path` names an entry, a link to nothing included.
bool taken(const QString& path)
{
    const QFileInfo entry(path);
    return entry.exists() || entry.isSymLink();
}

enum class Placing { Placed, NameTaken, Failed };

// Gives the file `from` the name `to` unless an entry has that name already.
Placing placeUnderFreeName(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return Placing::Placed;
    if (errno != EINVAL && errno != ENOSYS)
        return errno == EEXIST ? Placing::NameTaken : Placing::Failed;
    // Without the flag (older kernels, some file systems) a second link is the
    // rename that never replaces.
    if (::link(source.constData(), target.constData()) == 0) {
        ::unlink(source.constData());
        return Placing::Placed;
    }
    if (errno != EPERM && errno != EOPNOTSUPP)
        return errno == EEXIST ? Placing::NameTaken : Placing::Failed;
    // A card's FAT has no links: the name is looked at, then taken. While the
    // card is not offered to a USB host the unit is its only writer.
    if (taken(to))
        return Placing::NameTaken;
    return ::rename(source.constData(), target.constData()) == 0 ? Placing::Placed : Placing::Failed;
}

// A name found free can be taken before the file gets it; after this many
// such names the write counts as failed rather than trying for ever.
constexpr int kNameRetries = 10;

}  // namespace

void CreateDCIMStructure(QString folder)
{
    QDir().mkpath(platform::devicePath(kProductFolder));

    g_SavedFSInfo.currRootDirectory = folder.isEmpty()
        ? kProductFolder + QLatin1Char('/') + QDate::currentDate().toString(QStringLiteral("ddMMyyyy"))
        : folder;

    const QString workingFolder = platform::devicePath(g_SavedFSInfo.currRootDirectory);
    // An existing asset folder ends the set-up here; .thumbs and the log page are then not created
    // or filled in again.
    if (QFileInfo(workingFolder + QStringLiteral("/.html_assets")).isDir()) {
        syncCard();
        return;
    }
    QDir().mkpath(workingFolder + QStringLiteral("/.thumbs"));
    createHTMLAssets();
    // Gets the original argument, not the chosen folder: an empty one makes the page use today's
    // date and a title ending in .html.
    createLogHTMLlog(folder);
    syncCard();
}

void ReadDirectory(QString dir)
{
    // Taken before reading: a change while the folder is read makes the next
    // look read it again.
    g_listedFolder = stampOf(dir);
    const QString folder = platform::devicePath(dir);
    // One pass over the folder: the numbers, the notes and, with one status
    // each, the pictures and videos.
    struct Found {
        qint64 modified;
        QString name;
    };
    std::vector<Found> byAge;
    byAge.reserve(size_t(kFileListingSize));
    QSet<QString> notes;
    int highest = 0;
    {
        FolderEntries entries(folder);
        while (const dirent* found = entries.next()) {
            QString name = QFile::decodeName(found->d_name);
            highest = std::max(highest, fileNumber(name));
            struct stat status {};
            if (name.endsWith(QLatin1String(".wav"))) {
                // A note is any entry but a folder, a link to one included.
                const bool folderEntry = found->d_type == DT_DIR
                    || ((found->d_type == DT_LNK || found->d_type == DT_UNKNOWN)
                        && ::fstatat(entries.fd(), found->d_name, &status, 0) == 0 && S_ISDIR(status.st_mode));
                if (!folderEntry)
                    notes.insert(name);
                continue;
            }
            if (isListedType(name) && (found->d_type == DT_REG || found->d_type == DT_UNKNOWN) && isText(found->d_name, name)
                && ::fstatat(entries.fd(), found->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && listable(name, status))
                byAge.push_back({modifiedMs(status), std::move(name)});
        }
    }
    // Oldest first, files of the same time by name.
    std::sort(byAge.begin(), byAge.end(), [](const Found& a, const Found& b) {
        return a.modified != b.modified ? a.modified < b.modified : a.name < b.name;
    });

    // A folder of more files than the listing holds shows its newest.
    if (byAge.size() > size_t(kFileListingSize))
        byAge.erase(byAge.begin(), byAge.end() - kFileListingSize);
    int count = 0;
    for (Found& file : byAge) {
        const bool hasNote = !notes.isEmpty() && notes.contains(noteOf(file.name));
        fillEntry(&g_FileListing[size_t(count++)], std::move(file.name), file.modified, hasNote);
    }
    g_SavedFSInfo.nFilescurrRootDirectory = static_cast<qint16>(count);
    g_SavedFSInfo.currDCIMIndex = std::max(highest, highestFileNumberIn(folder + QStringLiteral("/.thumbs"))) + 1;
}

bool folderListed()
{
    return !g_listedFolder.folder.isEmpty() && g_listedFolder == stampOf(g_SavedFSInfo.currRootDirectory);
}

void listWorkingFolder()
{
    if (!folderListed())
        ReadDirectory(g_SavedFSInfo.currRootDirectory);
}

void forgetFolderListing()
{
    g_listedFolder = FolderStamp();
}

void listChangedFiles(const QStringList& names, bool listed)
{
    if (!listed) {
        ReadDirectory(g_SavedFSInfo.currRootDirectory);
        return;
    }
    for (const QString& name : names)
        relistFile(name);
    g_SavedFSInfo.currDCIMIndex = highestFileNumber(platform::devicePath(g_SavedFSInfo.currRootDirectory)) + 1;
    g_listedFolder = stampOf(g_SavedFSInfo.currRootDirectory);
}

QString inWorkingFolder(const QString& name)
{
    return g_SavedFSInfo.currRootDirectory + QLatin1Char('/') + name;
}

QString nextFreeFileName(const QString& extension)
{
    const QString folder = platform::devicePath(g_SavedFSInfo.currRootDirectory) + QLatin1Char('/');
    for (;; ++g_SavedFSInfo.currDCIMIndex) {
        const QString name =
            QStringLiteral("KOLV%1.%2").arg(g_SavedFSInfo.currDCIMIndex, 4, 10, QLatin1Char('0')).arg(extension);
        if (!taken(folder + name))
            return name;
    }
}

QString writeNewFile(const std::function<QString()>& nextPath, const std::function<bool(QIODevice&)>& write)
{
    QString path = nextPath();
    const bool listed = folderListed();
    const QFileInfo first(platform::devicePath(path));
    // Hidden and of no listed type: what a power loss leaves of it is never
    // shown or numbered.
    const QString temporary = first.path() + QStringLiteral("/.") + first.fileName() + QStringLiteral(".part");
    QFile file(temporary);
    const bool written = file.open(QIODevice::WriteOnly) && write(file) && file.flush();
    file.close();
    Placing placing = written && file.error() == QFileDevice::NoError
        ? placeUnderFreeName(temporary, platform::devicePath(path))
        : Placing::Failed;
    for (int retry = 0; placing == Placing::NameTaken && retry < kNameRetries; ++retry) {
        path = nextPath();
        placing = placeUnderFreeName(temporary, platform::devicePath(path));
    }
    if (placing == Placing::Placed) {
        // Of the working folder only; elsewhere the index is not concerned.
        const QFileInfo placed(path);
        if (listed && QDir::cleanPath(placed.path()) == QDir::cleanPath(g_SavedFSInfo.currRootDirectory)) {
            relistFile(placed.fileName());
            g_listedFolder = stampOf(g_SavedFSInfo.currRootDirectory);
        }
        return path;
    }
    QFile::remove(temporary);
    return QString();
}

bool writeNumberedFile(const QString& extension, const std::function<bool(QIODevice&)>& write)
{
    const QString path = writeNewFile(
        [&extension] { return inWorkingFolder(nextFreeFileName(extension)); },
        write);
    if (path.isEmpty())
        return false;
    g_SavedFSInfo.currFileName = QFileInfo(path).fileName();
    return true;
}

void getSDCardInfo()
{
    const platform::CardSpace space = platform::cardSpace(kCardMountPoint);
    SDCardInfo.inserted = space.mounted ? 1 : 0;
    SDCardInfo.size = space.sizeKb;
    SDCardInfo.used = space.usedKb;
    SDCardInfo.avail = space.availableKb;
    const quint64 counted = space.usedKb + space.availableKb;
    SDCardInfo.percentFull = counted > 0 ? static_cast<quint8>((space.usedKb * 100 + counted - 1) / counted) : 0;
}

bool isDiskFull()
{
    getSDCardInfo();
    return SDCardInfo.avail < kLowestFreeBlocks;
}

void flagCorruptSDCard()
{
    // These values last until the next getSDCardInfo or isDiskFull, which fill the record from df
    // again.
    SDCardInfo.inserted = 0;
    SDCardInfo.size = SDCardInfo.used = SDCardInfo.avail = 0;
    SDCardInfo.percentFull = 0;
}

namespace {

// Removes the folder at the host path `path`; links are removed as links.
bool removeFolderTree(const QString& path)
{
    const QFileInfo folder(path);
    // Tested before the listing, which would follow the link and delete the contents of its
    // target.
    if (folder.isSymLink())
        return QFile::remove(path);
    // Hidden and system entries such as .thumbs or dangling links must be listed too, because the
    // rmdir below fails on a folder that is not empty.
    const QFileInfoList entries = QDir(path).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::DirsFirst);
    for (const QFileInfo& entry : entries) {
        const bool removed = entry.isDir() && !entry.isSymLink()
            ? removeFolderTree(entry.filePath())
            : QFile::remove(entry.filePath());
        if (!removed)
            return false;
    }
    return QDir().rmdir(path);
}

}  // namespace

bool removeDir(const QString& dirName)
{
    const QString path = platform::devicePath(dirName);
    const QFileInfo folder(path);
    // exists() follows links and is false for a dangling one; the link test lets such a link
    // through to be removed.
    if (!folder.exists() && !folder.isSymLink()) {
        syncCard();
        return true;
    }
    const bool removed = removeFolderTree(path);
    syncCard();
    return removed;
}
