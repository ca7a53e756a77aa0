#include "dcim.h"

#include "operationlog.h"

#include "platform/commandrunner.h"
#include "platform/profile.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <vector>

#include <fcntl.h>
#include <stdio.h>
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
// nothing, as on the card's file system.
int fileNumber(const QString& name)
{
    static const QRegularExpression unitName(QStringLiteral("^KOLV([0-9]+)(?:_[0-9]+)*\\.(?:jpe?g|avi|wav)$"),
                                             QRegularExpression::CaseInsensitiveOption);
    bool fits = false;
    const int number = unitName.match(name).captured(1).toInt(&fits);
    // The largest number is left out: the counter could not go past it, and each
    // new name is checked anyway.
    return fits && number < std::numeric_limits<int>::max() ? number : 0;
}

// The highest number in the names of the entries of `folder` and of its ".thumbs".
int highestFileNumber(const QString& folder)
{
    int highest = 0;
    for (const QString& place : {folder, folder + QStringLiteral("/.thumbs")}) {
        const QStringList names =
            QDir(place).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
        for (const QString& name : names)
            highest = std::max(highest, fileNumber(name));
    }
    return highest;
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
    if (QFileInfo(workingFolder + QStringLiteral("/.html_assets")).isDir()) {
        syncCard();
        return;
    }
    QDir().mkpath(workingFolder + QStringLiteral("/.thumbs"));
    createHTMLAssets();
    createLogHTMLlog(folder);
    syncCard();
}

void ReadDirectory(QString dir)
{
    const QString folder = platform::devicePath(dir);
    const QDir listing(folder);
    const QFileInfoList files = listing.entryInfoList(
        {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.JPG"),
         QStringLiteral("*.JPEG"), QStringLiteral("*.avi"), QStringLiteral("*.AVI")},
        QDir::Files | QDir::NoSymLinks, QDir::Unsorted);
    struct ListedFile {
        qint64 modified;
        QString name;
    };
    std::vector<ListedFile> byAge;
    byAge.reserve(files.size());
    for (const QFileInfo& file : files) {
        if (file.size() > 0)
            byAge.push_back({file.lastModified().toMSecsSinceEpoch(), file.fileName()});
    }
    // Oldest first, files of the same time by name.
    std::sort(byAge.begin(), byAge.end(), [](const ListedFile& a, const ListedFile& b) {
        return a.modified != b.modified ? a.modified < b.modified : a.name < b.name;
    });

    // One listing of the notes instead of a look-up per picture.
    const QStringList noteList = listing.entryList({QStringLiteral("*.wav")},
                                                   QDir::Files | QDir::Hidden | QDir::System);
    const QSet<QString> notes(noteList.cbegin(), noteList.cend());

    // A folder of more files than the listing holds shows its newest.
    if (byAge.size() > size_t(kFileListingSize))
        byAge.erase(byAge.begin(), byAge.end() - kFileListingSize);
    int count = 0;
    for (const ListedFile& file : byAge) {
        const QString& name = file.name;
        sSnakeFileInfo entry;
        entry.fileName = name;
        if (name.contains(QLatin1String(".avi"), Qt::CaseInsensitive)) {
            entry.isVideo = 1;
        } else {
            const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
            entry.annotated = notes.contains(name.left(dot) + QStringLiteral(".wav")) ? 1 : 0;
        }
        g_FileListing[count++] = std::move(entry);
    }
    g_SavedFSInfo.nFilescurrRootDirectory = static_cast<qint16>(count);
    g_SavedFSInfo.currDCIMIndex = highestFileNumber(folder) + 1;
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
    if (placing == Placing::Placed)
        return path;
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

void readDiskUsageReport(const QByteArray& report, tSDcardInfo* info)
{
    const QString text = QString::fromLocal8Bit(report);
    const qsizetype at = text.indexOf(kCardDevice);
    if (at < 0) {
        info->inserted = 0;
        info->size = info->used = info->avail = 0;
        info->percentFull = 0;
        return;
    }
    const QStringList fields = text.mid(at).split(QRegularExpression(QStringLiteral("\\s+")),
                                                  Qt::SkipEmptyParts);
    const auto field = [&fields](int number) {
        return number <= fields.size() ? fields.at(number - 1) : QString();
    };
    QString percent = field(5);
    percent.chop(1);
    info->inserted = 1;
    info->size = field(2).toULongLong();
    info->used = field(3).toULongLong();
    info->avail = field(4).toULongLong();
    info->percentFull = static_cast<quint8>(percent.toUInt());
}

void getSDCardInfo()
{
    readDiskUsageReport(platform::runCommand(QStringLiteral("df")).standardOutput, &SDCardInfo);
}

bool isDiskFull()
{
    getSDCardInfo();
    return SDCardInfo.avail < kLowestFreeBlocks;
}

void flagCorruptSDCard()
{
    SDCardInfo.inserted = 0;
    SDCardInfo.size = SDCardInfo.used = SDCardInfo.avail = 0;
    SDCardInfo.percentFull = 0;
}

namespace {

// Removes the folder at the host path `path`; links are removed as links.
bool removeFolderTree(const QString& path)
{
    const QFileInfo folder(path);
    if (folder.isSymLink())
        return QFile::remove(path);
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
    if (!folder.exists() && !folder.isSymLink()) {
        syncCard();
        return true;
    }
    const bool removed = removeFolderTree(path);
    syncCard();
    return removed;
}
