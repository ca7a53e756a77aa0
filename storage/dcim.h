#pragma once
// The card: its folder tree and file naming, its capacity, and the index of
// the pictures and videos of the working folder, kept up to date by the unit's
// own changes and read anew when the folder changed otherwise. Paths in the
// records are the unit's own ("/media/mmcblk1p1/..."); every file access maps
// them through platform::devicePath when it happens.

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <array>
#include <functional>

class QIODevice;

inline const QString kCardDevice = QStringLiteral("/dev/mmcblk1p1");
inline const QString kCardMountPoint = QStringLiteral("/media/mmcblk1p1");
inline const QString kPictureRoot = QStringLiteral("/media/mmcblk1p1/DCIM");
inline const QString kProductFolder = QStringLiteral("/media/mmcblk1p1/DCIM/100KOLVA");

// Capacity of the card in 1-KiB blocks.
struct sSDcardInfo {
    qint8 statechanged = 0;   // set by the main window at start-up
    quint8 inserted = 0;      // 1 while the card is mounted
    quint64 size = 0;
    quint64 used = 0;
    quint64 avail = 0;
    quint8 percentFull = 0;
};
typedef sSDcardInfo tSDcardInfo;
extern tSDcardInfo SDCardInfo;

// One listed picture or video of the working folder.
struct sSnakeFileInfo {
    QString fileName;          // without folder, e.g. KOLV0007.jpg
    QString unicodeFileName;   // kept empty
    qint8 isVideo = 0;
    qint16 dateStamp = 0;
    qint16 timeStamp = 0;
    qint32 fNum = 0;
    qint32 audioClipLength = 0;
    qint8 annotated = 0;       // a spoken note <base name>.wav lies beside the picture
    qint8 deletePending = 0;
    qint64 modified = 0;       // ms since the epoch: the index's order
};
constexpr int kFileListingSize = 10000;
extern std::array<sSnakeFileInfo, kFileListingSize> g_FileListing;

// Navigation state of the whole application.
struct sSavedFSInfo {
    QString currRootDirectory;        // the working folder
    qint16 nFilescurrRootDirectory = 0;   // entries of g_FileListing filled by the last scan
    qint16 currThumbnailPage = 0;
    qint16 currThumbnailIndex = 0;
    qint16 NumberOfThumbnailPages = 0;
    qint32 currDCIMIndex = 0;         // number of the next captured file
    QString currFileName;             // file captured last
    QString currSelectedFile;
    QString currSelectedAudioFile;
    QString currLogFile;
};
typedef sSavedFSInfo tSavedFSInfo;
extern tSavedFSInfo g_SavedFSInfo;

// Creates DCIM/100KOLVA and the working folder with its ".thumbs", log assets and
// log page. An empty `folder` means today's dated folder ("ddMMyyyy") in the
// product folder; otherwise `folder` becomes the working folder as it is.
void CreateDCIMStructure(QString folder);

// Rebuilds g_FileListing from the pictures and videos of `dir`, oldest first
// (of a folder with more than kFileListingSize, the newest that many), and sets
// the count and the next file number in g_SavedFSInfo: one past the highest
// number in a name the unit gives, on whatever lies in `dir` or in its
// ".thumbs" (KOLV0007.jpg, KOLV10000.avi, a note KOLV0007.wav, a marked-up
// copy KOLV0007_093015.jpg). Empty files and symbolic links are not listed: a
// card's file system has no links, and what one points at is not on the card.
// The index then stands for `dir` as it is now (see folderListed()).
void ReadDirectory(QString dir);

// True when g_FileListing is the index of the working folder as the folder is
// now: read from it, or kept up to date by the unit's changes since, and the
// folder's entries have not changed otherwise (its change times tell).
bool folderListed();

// Reads the working folder into g_FileListing unless folderListed().
void listWorkingFolder();

// The next listWorkingFolder() reads the folder anew: for changes the unit's
// file system cannot have seen, such as a USB host writing the card.
void forgetFolderListing();

// After the unit itself removed, renamed or gave a note to files of the
// working folder: the entries of `names` follow what the folder holds of them
// now and the next file number is counted again. `listed` is folderListed()
// from before the change; when it was false the folder is read anew.
void listChangedFiles(const QStringList& names, bool listed);

// The name of the working folder's file with `extension` ("jpg", "avi") at the
// next file number: KOLV0007.jpg, from 10000 on with all the number's digits.
// Numbers whose name something in the folder has are passed over: the next
// file number is left at the one named.
QString nextFreeFileName(const QString& extension);

// The unit's path of `name` in the working folder.
QString inWorkingFolder(const QString& name);

// Writes a new file on the card without ever replacing one: `write` fills a
// temporary file beside the card path `nextPath()` gives, which then takes
// that path only while nothing has it; a path taken meanwhile makes it ask
// `nextPath()` for another. Returns the path taken; empty when the card took
// no file, and then nothing is left behind. A file of the working folder is
// added to its index when that was up to date.
QString writeNewFile(const std::function<QString()>& nextPath, const std::function<bool(QIODevice&)>& write);

// writeNewFile() at nextFreeFileName(extension) in the working folder; the file
// becomes the one captured last. False when the card took no file.
bool writeNumberedFile(const QString& extension, const std::function<bool(QIODevice&)>& write);

// Refreshes the card fields of SDCardInfo from the card's file system (all 0
// when no card is mounted), the share in use rounded up; statechanged is left
// alone. Cheap enough for every capture and every few frames.
void getSDCardInfo();

// Refreshes SDCardInfo; true when less than 10 MiB remain or no card is there.
bool isDiskFull();

// Marks the card absent after the kernel reported a fault on it.
void flagCorruptSDCard();

// Deletes a folder with everything in it; a missing folder counts as removed.
// A symbolic link is removed itself, never what it points to.
bool removeDir(const QString& dirName);
