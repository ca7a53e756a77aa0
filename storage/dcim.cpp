/*
 * Lays out the working folder on the card, indexes its media files, reads the card's capacity and
 * deletes folder trees. Results are shared through the globals SDCardInfo, g_FileListing and
 * g_SavedFSInfo. CreateDCIMStructure has to store the working folder before it calls the log
 * functions, since those take the path from g_SavedFSInfo. Creating and deleting folders ends with
 * a sync.
 */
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
#include <vector>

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

// Characters 5 to 8 of a 12-character name such as KOLV0007.jpg; 0 otherwise.
int fileNumber(const QString& name)
{
    // Another length gives 0, so KOLV0007.jpeg with its 13 characters has no effect on the next
    // file number.
    if (name.size() != 12)
        return 0;
    bool numeric = false;
    const int number = QStringView(name).mid(4, 4).toInt(&numeric);
    return numeric ? number : 0;
}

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
    const QString folder = platform::devicePath(dir);
    const QDir listing(folder);
    const QFileInfoList files = listing.entryInfoList(
        {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.JPG"),
         QStringLiteral("*.JPEG"), QStringLiteral("*.avi"), QStringLiteral("*.AVI")},
        QDir::Files, QDir::Unsorted);
    struct ListedFile {
        qint64 modified;
        QString name;
        qint64 size;
    };
    std::vector<ListedFile> byAge;
    byAge.reserve(files.size());
    for (const QFileInfo& file : files)
        byAge.push_back({file.lastModified().toMSecsSinceEpoch(), file.fileName(), file.size()});
    // Oldest first, files of the same time by name.
    std::sort(byAge.begin(), byAge.end(), [](const ListedFile& a, const ListedFile& b) {
        return a.modified != b.modified ? a.modified < b.modified : a.name < b.name;
    });

    // One listing of the notes instead of a look-up per picture.
    const QStringList noteList = listing.entryList({QStringLiteral("*.wav")},
                                                   QDir::Files | QDir::Hidden | QDir::System);
    const QSet<QString> notes(noteList.cbegin(), noteList.cend());

    int count = 0;
    int highest = 0;
    for (const ListedFile& file : byAge) {
        if (count >= kFileListingSize)
            break;
        // An empty file gets no entry and its number does not count: with KOLV0007.jpg filled and
        // KOLV0008.jpg empty, the next number is 8.
        if (file.size < 1)
            continue;
        const QString& name = file.name;
        sSnakeFileInfo entry;
        entry.fileName = name;
        if (name.contains(QLatin1String(".avi"), Qt::CaseInsensitive)) {
            entry.isVideo = 1;
        } else {
            const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
            entry.annotated = notes.contains(name.left(dot) + QStringLiteral(".wav")) ? 1 : 0;
        }
        highest = std::max(highest, fileNumber(name));
        g_FileListing[count++] = std::move(entry);
    }
    // At most 10000 entries and a highest number of 9999 keep both values within qint16. Entries
    // past the count may still hold an earlier scan, so readers must stop there.
    g_SavedFSInfo.nFilescurrRootDirectory = static_cast<qint16>(count);
    g_SavedFSInfo.currDCIMIndex = static_cast<qint16>(highest + 1);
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
    // Fields count from the device name: "/dev/mmcblk1p1 31154688 1048576 30106112 4%" gives size
    // 31154688, used 1048576, avail 30106112 and, with the sign chopped off, 4 percent. A missing
    // column reads as 0.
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
