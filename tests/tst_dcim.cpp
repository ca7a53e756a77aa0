// The card: folder tree of a working folder, the file index of its pictures and
// videos, the capacity of the card's file system and removing folders.

#include "storage/dcim.h"
#include "tests/support/simfixture.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

// This is the path as the unit knows it. The functions under test get it bare, while the tests'
// own file access goes through SimFixture::path(), which turns it into the place that holds the
// simulated card.
const QString kFolder = QStringLiteral("/media/mmcblk1p1/DCIM/100KOLVA/17122026");

// Writes `bytes` bytes to `path`, creating its folder, and dates it `age` seconds
// after a fixed moment.
bool writeFile(const QString& path, int bytes, int age)
{
    // The result is not looked at here: a folder that could not be made shows up as the failed
    // open() below.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // The flush has to come before the dating. Bytes still in QFile's buffer would reach the disk
    // on closing, and that late write would replace the modification time just set.
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(bytes, 'x')) != bytes || !file.flush())
        return false;
    // QTime::addSecs() wraps at midnight without touching the date, so an age has to stay below
    // 54000 seconds (15 hours after 9:00). The largest one used here, 10000, gives 11:46:40 on the
    // same day.
    const QDateTime when(QDate(2026, 12, 17), QTime(9, 0).addSecs(age));
    // QFile can set a file time only while the file is open, so this happens before the destructor
    // closes it.
    return file.setFileTime(when, QFileDevice::FileModificationTime);
}

// The filled part of the index as "name", "name video" or "name note".
QStringList listedFiles()
{
    // The text is built from the globals that ReadDirectory() and the functions keeping the index
    // fill in. Entries from nFilescurrRootDirectory on are not looked at, as they may hold
    // leftovers of a longer listing.
    QStringList listed;
    for (int i = 0; i < g_SavedFSInfo.nFilescurrRootDirectory; ++i) {
        const sSnakeFileInfo& entry = g_FileListing[i];
        QString text = entry.fileName;
        if (entry.isVideo)
            text += QStringLiteral(" video");
        if (entry.annotated)
            text += QStringLiteral(" note");
        listed << text;
    }
    return listed;
}

}  // namespace

// The tests build a small card inside a SimFixture, call the storage functions with the unit's
// paths and compare the outcome. That outcome lands in globals: g_SavedFSInfo holds the working
// folder, the file count and the next number, g_FileListing the entries and SDCardInfo the
// capacity. Globals live longer than a single test, so a test sets the fields its call depends on
// first. Functions ending in _data supply the rows for the test of the same name.
class TestDcim : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The expected next number is one above the highest number found among the names, whatever the
    // age of the files. A row with misleading names therefore contains one that would give a
    // different result if it were counted by mistake.
    void fileIndex_data()
    {
        // Files are written in the order given, each a second younger than the one before;
        // "name=N" gives a file of N bytes, otherwise it has 100.
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<int>("nextNumber");
        // The free numbers 2 to 4 are not filled: the highest is 5, so 6 comes next. Pipe.jpg is
        // listed but has no say in the numbering.
        QTest::newRow("numbers above a gap and a free name")
            << QStringList{"KOLV0001.jpg", "KOLV0005.avi", "Pipe.jpg"}
            << QStringList{"KOLV0001.jpg", "KOLV0005.avi video", "Pipe.jpg"} << 6;
        // The oldest file has the highest number here, so taking the number of the last entry (7)
        // would give 8 instead of 13.
        QTest::newRow("oldest first, whatever the names")
            << QStringList{"KOLV0012.jpg", "KOLV0002.avi", "KOLV0007.jpg"}
            << QStringList{"KOLV0012.jpg", "KOLV0002.avi video", "KOLV0007.jpg"} << 13;
        // Number 9 belongs to a file of zero bytes. Leaving it out of the list must not free its
        // number, or the next picture would meet a name that exists.
        QTest::newRow("empty file not listed, its number taken")
            << QStringList{"KOLV0002.jpg", "KOLV0009.jpg=0"} << QStringList{"KOLV0002.jpg"} << 10;
        // A note is a .wav with the base name of a picture. KOLV0004.wav has no picture and gives
        // no entry, and KOLV0005.WAV does not mark its picture, since the note's extension counts
        // in lower case alone.
        QTest::newRow("note beside a picture, lone note")
            << QStringList{"KOLV0003.jpg", "KOLV0003.wav", "KOLV0004.wav", "KOLV0005.jpg", "KOLV0005.WAV"}
            << QStringList{"KOLV0003.jpg note", "KOLV0005.jpg"} << 6;
        // Picture and video extensions count in either case, and so does the prefix: kolv0013.Jpg
        // is the highest here and gives 14.
        QTest::newRow("letter case of the names")
            << QStringList{"KOLV0010.JPG", "KOLV0011.AVI", "Manhole.jpeg", "Shaft.JPEG", "kolv0013.Jpg"}
            << QStringList{"KOLV0010.JPG", "KOLV0011.AVI video", "Manhole.jpeg", "Shaft.JPEG", "kolv0013.Jpg"} << 14;
        // Number 20 is the highest valid one, so 21 follows. Counting XKOLV0030.jpg would give 31,
        // ABCD0040.jpg 41 and KOLV0050.png 51; the .png is not listed either.
        QTest::newRow("only the unit's names are numbered")
            << QStringList{"KOLVabcd.jpg", "KOLV0020.jpeg", "XKOLV0030.jpg", "ABCD0040.jpg", "KOLVX12.jpg",
                           "IMG0001.jpg", "KOLV12x.jpg", "KOLV0050.png"}
            << QStringList{"KOLVabcd.jpg", "KOLV0020.jpeg", "XKOLV0030.jpg", "ABCD0040.jpg", "KOLVX12.jpg",
                           "IMG0001.jpg", "KOLV12x.jpg"}
            << 21;
        // Nothing is listed, yet the next number is 4, because the folder named KOLV0003.jpg
        // occupies that name. Files inside subfolders do not count: Street/KOLV0009.jpg would have
        // given 10.
        QTest::newRow("other files, companions and folders")
            << QStringList{"notes.txt", "KOLV0001.wav", ".thumbs/KOLV0002.jpg", "KOLV0003.jpg/x.jpg",
                           "17122026.html", "Street/KOLV0009.jpg"}
            << QStringList{} << 4;
        // The digits up to the first underscore are the number. KOLV0032_101500_111200.jpeg counts
        // as 32, so 33 follows, and the longer digit groups behind it are ignored.
        QTest::newRow("marked-up copies")
            << QStringList{"KOLV0002.jpg", "KOLV0030_101500.jpg", "KOLV0031_101500_2.jpg", "KOLV0032_101500_111200.jpeg"}
            << QStringList{"KOLV0002.jpg", "KOLV0030_101500.jpg", "KOLV0031_101500_2.jpg", "KOLV0032_101500_111200.jpeg"}
            << 33;
        QTest::newRow("the first numbers")
            << QStringList{"KOLV0001.jpg", "KOLV0002.avi", "KOLV0003.jpg"}
            << QStringList{"KOLV0001.jpg", "KOLV0002.avi video", "KOLV0003.jpg"} << 4;
        // The number grows to five digits after 9999 instead of starting over at 1.
        QTest::newRow("after the last four-digit number")
            << QStringList{"KOLV9999.jpg"} << QStringList{"KOLV9999.jpg"} << 10000;
        QTest::newRow("after a five-digit number")
            << QStringList{"KOLV10000.jpg"} << QStringList{"KOLV10000.jpg"} << 10001;
        // Names are compared by value and not by length or text: KOLV000000777 is 777, and 40000
        // is the highest, which gives 40001.
        QTest::newRow("numbers of mixed lengths")
            << QStringList{"KOLV0099.jpg", "KOLV40000.avi", "KOLV123.jpg", "KOLV000000777.jpg"}
            << QStringList{"KOLV0099.jpg", "KOLV40000.avi video", "KOLV123.jpg", "KOLV000000777.jpg"} << 40001;
        QTest::newRow("empty folder") << QStringList{} << QStringList{} << 1;
    }
    void fileIndex()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, listed);
        QFETCH(int, nextNumber);
        SimFixture unit;
        QVERIFY(unit.isValid());
        QVERIFY(QDir().mkpath(unit.path(kFolder)));
        for (int i = 0; i < files.size(); ++i) {
            const QStringList nameAndSize = files.at(i).split('=');
            // "KOLV0009.jpg=0" splits into two parts and gives 0 bytes; a name without "=" stays
            // in one part and gets 100. The loop counter serves as the age, so the order in the
            // row is the order by date.
            const int bytes = nameAndSize.size() > 1 ? nameAndSize.at(1).toInt() : 100;
            QVERIFY(writeFile(unit.path(kFolder + '/' + nameAndSize.at(0)), bytes, i));
        }
        // A wrong count is planted before the read. ReadDirectory() has to replace it, which shows
        // most clearly in the rows that expect an empty list.
        g_SavedFSInfo.nFilescurrRootDirectory = 99;
        ReadDirectory(kFolder);
        QCOMPARE(listedFiles(), listed);
        QCOMPARE(int(g_SavedFSInfo.currDCIMIndex), nextNumber);
        // A fresh listing must not carry over a mark for deletion, since the entries are reused
        // from one read to the next.
        for (int i = 0; i < g_SavedFSInfo.nFilescurrRootDirectory; ++i)
            QCOMPARE(int(g_FileListing[i].deletePending), 0);
    }

    // File time is the first sort key and the name decides between equal times.
    void filesOfTheSameTimeByName()
    {
        SimFixture unit;
        for (const char* name : {"KOLV0003.jpg", "KOLV0001.jpg", "KOLV0002.avi"})
            QVERIFY(writeFile(unit.path(kFolder + '/' + name), 10, 0));
        // This file has the lowest name but is five seconds younger, so it has to come last;
        // sorting by name alone would put it first.
        QVERIFY(writeFile(unit.path(kFolder + "/KOLV0000.jpg"), 10, 5));
        ReadDirectory(kFolder);
        QCOMPARE(listedFiles(), (QStringList{"KOLV0001.jpg", "KOLV0002.avi video", "KOLV0003.jpg", "KOLV0000.jpg"}));
    }

    void aRescanForgetsWhatIsGone()
    {
        SimFixture unit;
        QVERIFY(writeFile(unit.path(kFolder + "/KOLV0001.jpg"), 10, 0));
        QVERIFY(writeFile(unit.path(kFolder + "/KOLV0001.wav"), 10, 1));
        QVERIFY(writeFile(unit.path(kFolder + "/KOLV0002.jpg"), 10, 2));
        ReadDirectory(kFolder);
        QCOMPARE(listedFiles(), (QStringList{"KOLV0001.jpg note", "KOLV0002.jpg"}));

        QVERIFY(QFile::remove(unit.path(kFolder + "/KOLV0001.jpg")));
        // The note moves from the removed picture to the remaining one. The flag must therefore be
        // worked out anew and not stay with a position in the list: the entry at index 0 is now
        // KOLV0002.jpg.
        QVERIFY(QFile::rename(unit.path(kFolder + "/KOLV0001.wav"), unit.path(kFolder + "/KOLV0002.wav")));
        ReadDirectory(kFolder);
        QCOMPARE(listedFiles(), QStringList{"KOLV0002.jpg note"});
        QCOMPARE(int(g_SavedFSInfo.currDCIMIndex), 3);

        // Reading a folder that does not exist leaves an empty index and number 1, not the
        // contents of the folder read before.
        ReadDirectory(kFolder + "/missing");
        QCOMPARE(int(g_SavedFSInfo.nFilescurrRootDirectory), 0);
        QCOMPARE(int(g_SavedFSInfo.currDCIMIndex), 1);
    }

    // What the unit changes itself is kept in the index without reading the
    // folder: after each change the index is what a fresh read gives, numbers
    // included, and it still counts as the folder's.
    void theUnitsOwnChangesKeepTheIndex_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("still written") << "still";
        QTest::newRow("marked-up copy written") << "marked-up";
        QTest::newRow("highest number deleted") << "delete";
        QTest::newRow("note deleted") << "delete note";
        QTest::newRow("renamed with its note") << "rename";
        QTest::newRow("renamed to a hidden name") << "hide";
        QTest::newRow("renamed to a unit's name of a higher number") << "renumber";
    }
    void theUnitsOwnChangesKeepTheIndex()
    {
        QFETCH(QString, change);
        SimFixture unit;
        QVERIFY(writeFile(unit.path(kFolder + "/KOLV0001.jpg"), 10, 0));
        QVERIFY(writeFile(unit.path(kFolder + "/KOLV0002.jpg"), 10, 1));
        QVERIFY(writeFile(unit.path(kFolder + "/KOLV0002.wav"), 10, 1));
        QVERIFY(writeFile(unit.path(kFolder + "/KOLV0003.avi"), 10, 2));
        QVERIFY(writeFile(unit.path(kFolder + "/KOLV0004.jpg"), 10, 3));
        // folderListed() and writeNumberedFile() take no folder as argument, so the working folder
        // is set together with the read.
        g_SavedFSInfo.currRootDirectory = kFolder;
        ReadDirectory(kFolder);
        QVERIFY(folderListed());
        const QString folder = unit.path(kFolder) + '/';
        const auto rename = [&folder](const QString& from, const QString& to) {
            return QFile::rename(folder + from, folder + to);
        };
        const auto writeBytes = [](QIODevice& file) { return file.write("picture") == 7; };
        // This has to be asked before the folder is changed, because a change on the disk alone
        // makes folderListed() false. listChangedFiles() is then told whether the index was up to
        // date before the change.
        const bool listed = folderListed();
        if (change == "still") {
            // The read found 4 as the highest number, so the still is KOLV0005.jpg and the counter
            // stands at 5. Only after the step below is it 6, as a fresh read gives.
            QVERIFY(writeNumberedFile("jpg", writeBytes));
            // The capture counts on past the number it took.
            ++g_SavedFSInfo.currDCIMIndex;
        } else if (change == "marked-up") {
            // A copy carries the number of its picture, 2 here, so the next number stays at 5.
            QVERIFY(!writeNewFile([] { return kFolder + "/KOLV0002_093015.jpg"; }, writeBytes).isEmpty());
        } else if (change == "delete") {
            QVERIFY(QFile::remove(folder + "KOLV0004.jpg"));
            // With the highest number gone the counter has to go back: 3 is now the highest, so 4
            // is next, as a fresh read would find.
            listChangedFiles({"KOLV0004.jpg"}, listed);
        } else if (change == "delete note") {
            QVERIFY(QFile::remove(folder + "KOLV0002.wav"));
            // The name passed is that of the picture, not of the deleted .wav, since a note has no
            // entry of its own and shows as a flag on the picture's entry.
            listChangedFiles({"KOLV0002.jpg"}, listed);
        } else if (change == "rename") {
            QVERIFY(rename("KOLV0002.jpg", "Manhole.jpg") && rename("KOLV0002.wav", "Manhole.wav"));
            // Both the old and the new name are passed, so that the entry under the old one goes
            // and the one under the new one is added. The note was renamed first, so its flag can
            // be found again.
            listChangedFiles({"KOLV0002.jpg", "Manhole.jpg"}, listed);
        } else if (change == "hide") {
            QVERIFY(rename("KOLV0001.jpg", ".KOLV0001.jpg"));
            listChangedFiles({"KOLV0001.jpg", ".KOLV0001.jpg"}, listed);
        } else if (change == "renumber") {
            QVERIFY(rename("KOLV0001.jpg", "KOLV0040.jpg"));
            // The number jumps from 5 to 41 because the new name carries a higher number than the
            // other files.
            listChangedFiles({"KOLV0001.jpg", "KOLV0040.jpg"}, listed);
        }
        // The unit's own change must leave the index valid; otherwise the next listing would read
        // the whole folder again.
        QVERIFY(folderListed());
        // List and number are copied before ReadDirectory() overwrites the globals they come from.
        // The fresh read is the reference they are compared with.
        const QStringList kept = listedFiles();
        const int keptNumber = g_SavedFSInfo.currDCIMIndex;
        ReadDirectory(kFolder);
        QCOMPARE(kept, listedFiles());
        QCOMPARE(keptNumber, int(g_SavedFSInfo.currDCIMIndex));
    }

    // A change by anyone else makes the index out of date, also when the unit
    // changed the folder after it: the folder is read again.
    void otherChangesAreReadAgain_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("file added") << "add" << QStringList{"KOLV0001.jpg", "KOLV0002.jpg", "KOLV0009.jpg"};
        QTest::newRow("file removed") << "remove" << QStringList{"KOLV0002.jpg"};
        // Renaming keeps the modification time, so Street.jpg stays the oldest and comes first.
        QTest::newRow("file renamed") << "rename" << QStringList{"Street.jpg", "KOLV0002.jpg"};
        // The still gets number 3 although KOLV0009.jpg is there: the counter comes from the
        // earlier read, which found 2 as the highest number, and 3 is free.
        QTest::newRow("file added, then a still of the unit")
            << "add, still" << QStringList{"KOLV0001.jpg", "KOLV0002.jpg", "KOLV0009.jpg", "KOLV0003.jpg"};
        QTest::newRow("file added, then one deleted by the unit")
            << "add, delete" << QStringList{"KOLV0002.jpg", "KOLV0009.jpg"};
        QTest::newRow("listing forgotten") << "forget" << QStringList{"KOLV0001.jpg", "KOLV0002.jpg"};
    }
    void otherChangesAreReadAgain()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, listed);
        SimFixture unit;
        QVERIFY(writeFile(unit.path(kFolder + "/KOLV0001.jpg"), 10, 0));
        QVERIFY(writeFile(unit.path(kFolder + "/KOLV0002.jpg"), 10, 1));
        g_SavedFSInfo.currRootDirectory = kFolder;
        ReadDirectory(kFolder);
        const QString folder = unit.path(kFolder) + '/';
        // This branch serves the three rows that begin with "add"; the part after the comma is
        // done further down, once the index is known to be out of date.
        if (change.startsWith("add"))
            QVERIFY(writeFile(folder + "KOLV0009.jpg", 10, 2));
        else if (change == "remove")
            QVERIFY(QFile::remove(folder + "KOLV0001.jpg"));
        else if (change == "rename")
            QVERIFY(QFile::rename(folder + "KOLV0001.jpg", folder + "Street.jpg"));
        else if (change == "forget")
            forgetFolderListing();
        // The foreign change has to be noticed before the unit does anything itself.
        QVERIFY(!folderListed());
        if (change.endsWith("still")) {
            QVERIFY(writeNumberedFile("jpg", [](QIODevice& file) { return file.write("picture") == 7; }));
        } else if (change.endsWith("delete")) {
            QVERIFY(QFile::remove(folder + "KOLV0001.jpg"));
            // Passing false says that the index was already out of date. Bringing this one name up
            // to date must not make the listing count as current, or KOLV0009.jpg would be missing
            // from it.
            listChangedFiles({"KOLV0001.jpg"}, false);
        }
        // No folder is read until this call, which has to see that the listing is out of date and
        // read it anew.
        listWorkingFolder();
        QVERIFY(folderListed());
        QCOMPARE(listedFiles(), listed);
    }

    void nextFreeName_data()
    {
        // "name/" is a folder, "name@" a link to nothing.
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("number");
        QTest::newRow("four digits below 10000") << QStringList{} << 7 << "jpg" << "KOLV0007.jpg" << 7;
        QTest::newRow("all digits from 10000 on") << QStringList{} << 10000 << "avi" << "KOLV10000.avi" << 10000;
        // The search starts at the counter: 9999 and 10000 are taken, so the name becomes
        // KOLV10001.jpg, and the step from four to five digits happens on the way.
        QTest::newRow("taken names passed over")
            << QStringList{"KOLV9999.jpg", "KOLV10000.jpg"} << 9999 << "jpg" << "KOLV10001.jpg" << 10001;
        // QFile::exists() follows links and is false for one that leads nowhere, so a check by it
        // alone would take KOLV0008.avi as free. The expected answer is number 9.
        QTest::newRow("a folder and a link to nothing take their names")
            << QStringList{"KOLV0007.avi/", "KOLV0008.avi@"} << 7 << "avi" << "KOLV0009.avi" << 9;
    }
    void nextFreeName()
    {
        QFETCH(QStringList, entries);
        QFETCH(int, index);
        QFETCH(QString, extension);
        QFETCH(QString, name);
        QFETCH(int, number);
        SimFixture unit;
        QVERIFY(QDir().mkpath(unit.path(kFolder)));
        for (const QString& entry : entries) {
            const bool folder = entry.endsWith('/');
            const bool link = entry.endsWith('@');
            // The trailing "/" or "@" only tells the kind of entry and is cut off before the path
            // is built.
            const QString path = unit.path(kFolder + '/' + (folder || link ? entry.chopped(1) : entry));
            if (folder)
                QVERIFY(QDir().mkpath(path));
            else if (link)
                QVERIFY(QFile::link(unit.path("/home/root/gone"), path));
            else
                QVERIFY(writeFile(path, 10, 0));
        }
        g_SavedFSInfo.currRootDirectory = kFolder;
        g_SavedFSInfo.currDCIMIndex = index;
        // The call returns the bare file name and also moves the counter on to the number it
        // found, which the next check reads.
        QCOMPARE(nextFreeFileName(extension), name);
        QCOMPARE(int(g_SavedFSInfo.currDCIMIndex), number);
    }

    // Another writer takes the chosen name while the picture is being
    // written: the picture goes to the next name and the other file stays.
    void aNameTakenMeanwhileIsNeverReplaced()
    {
        SimFixture unit;
        QVERIFY(QDir().mkpath(unit.path(kFolder)));
        const QStringList paths{kFolder + "/KOLV10000.jpg", kFolder + "/KOLV10001.jpg"};
        int asked = 0;
        // The first function offers a name for each attempt and the second one fills the file.
        // Writing the rival file from inside the second puts it on the disk after the name was
        // chosen but before the picture is in place. There are two names, so a third request would
        // run past the list.
        const QString taken = writeNewFile([&] { return paths.at(asked++); },
                                           [&](QIODevice& file) {
                                               return writeFile(unit.path(paths.at(0)), 7, 0)
                                                   && file.write("picture") == 7;
                                           });
        QCOMPARE(taken, paths.at(1));
        QCOMPARE(asked, 2);
        QFile other(unit.path(paths.at(0)));
        QVERIFY(other.open(QIODevice::ReadOnly));
        // Both contents are seven bytes long, so a comparison by size could not tell the rival
        // file from the picture.
        QCOMPARE(other.readAll(), QByteArray(7, 'x'));
        QFile picture(unit.path(paths.at(1)));
        QVERIFY(picture.open(QIODevice::ReadOnly));
        QCOMPARE(picture.readAll(), QByteArray("picture"));
        // Hidden files are included, so a temporary file left behind by the first attempt would
        // show up here.
        QCOMPARE(QDir(unit.path(kFolder)).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"KOLV10000.jpg", "KOLV10001.jpg"}));
    }

    void aFailedWriteLeavesNothing_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("writes");
        QTest::newRow("the writer fails") << kFolder << false;
        // The folder "gone" is not created beforehand, and the check at the end of the test also
        // fails if the write creates it.
        QTest::newRow("no folder") << kFolder + "/gone" << true;
    }
    void aFailedWriteLeavesNothing()
    {
        QFETCH(QString, folder);
        QFETCH(bool, writes);
        SimFixture unit;
        QVERIFY(QDir().mkpath(unit.path(kFolder)));
        g_SavedFSInfo.currRootDirectory = folder;
        g_SavedFSInfo.currDCIMIndex = 3;
        g_SavedFSInfo.currFileName = "KOLV0002.jpg";
        // The byte is written before "writes" is looked at, so in the first row the writer fails
        // with data already in the file and there is something to clean up.
        QVERIFY(!writeNumberedFile("jpg", [writes](QIODevice& file) { return file.write("x") == 1 && writes; }));
        // The name of the last good picture has to survive a failed write.
        QCOMPARE(g_SavedFSInfo.currFileName, QStringLiteral("KOLV0002.jpg"));
        QCOMPARE(QDir(unit.path(kFolder)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{});
    }

    // Of a folder with one file more, the newest ten thousand: the one taken last is among them.
    void theIndexHoldsTenThousandFiles()
    {
        SimFixture unit;
        // The loop runs one step past the capacity: P00000.jpg to P10000.jpg are 10001 files, each
        // a second younger than the one before. P00000.jpg is the oldest and has to drop out.
        // Padding to five digits keeps the names in the same order as the dates.
        for (int i = 0; i <= kFileListingSize; ++i)
            QVERIFY(writeFile(unit.path(kFolder + QStringLiteral("/P%1.jpg").arg(i, 5, 10, QLatin1Char('0'))), 1, i));
        ReadDirectory(kFolder);
        QCOMPARE(int(g_SavedFSInfo.nFilescurrRootDirectory), kFileListingSize);
        QCOMPARE(g_FileListing[0].fileName, QStringLiteral("P00001.jpg"));
        QCOMPARE(g_FileListing[kFileListingSize - 1].fileName, QStringLiteral("P10000.jpg"));

        // A file the unit adds to the full index pushes the oldest out.
        g_SavedFSInfo.currRootDirectory = kFolder;
        // The index is full at this point, so adding Q.jpg moves the entries down by one:
        // P00001.jpg leaves the front and Q.jpg takes the last place.
        QVERIFY(!writeNewFile([] { return kFolder + "/Q.jpg"; }, [](QIODevice& file) { return file.write("q") == 1; })
                     .isEmpty());
        QCOMPARE(int(g_SavedFSInfo.nFilescurrRootDirectory), kFileListingSize);
        QCOMPARE(g_FileListing[0].fileName, QStringLiteral("P00002.jpg"));
        QCOMPARE(g_FileListing[kFileListingSize - 1].fileName, QStringLiteral("Q.jpg"));
    }

    // The share in use is rounded up, as df shows it.
    void shareInUseRoundsUp_data()
    {
        QTest::addColumn<int>("availablePerUsed");
        QTest::addColumn<int>("lessAvailable");
        QTest::addColumn<int>("percent");
        // With 99 times the used amount still available, the share is 1 in 100, exactly 1 %. One
        // unit less available in the next row puts it slightly above, and rounding up gives 2.
        QTest::newRow("exactly 1 %") << 99 << 0 << 1;
        QTest::newRow("just above 1 %") << 99 << 1 << 2;
        QTest::newRow("nothing left") << 0 << 0 << 100;
    }
    void shareInUseRoundsUp()
    {
        QFETCH(int, availablePerUsed);
        QFETCH(int, lessAvailable);
        QFETCH(int, percent);
        SimFixture unit;
        SDCardInfo.statechanged = 1;
        // The first call finds out how much the simulated card uses, since the available amount is
        // worked out from that.
        getSDCardInfo();
        const quint64 used = SDCardInfo.used;
        // With nothing used there would be no share to round, and in the second row the unsigned
        // subtraction below would wrap around.
        QVERIFY(used > 0);
        const quint64 avail = used * quint64(availablePerUsed) - quint64(lessAvailable);
        QFile space(unit.path("/sim/card/avail-kb"));
        QVERIFY(space.open(QIODevice::WriteOnly));
        space.write(QByteArray::number(avail) + '\n');
        space.close();
        getSDCardInfo();
        // The ratio holds only if the used amount did not change between the two calls.
        QCOMPARE(SDCardInfo.used, used);
        QCOMPARE(SDCardInfo.avail, avail);
        QCOMPARE(int(SDCardInfo.percentFull), percent);
        // Reading the capacity leaves this flag as it was set above.
        QCOMPARE(int(SDCardInfo.statechanged), 1);
    }

    void fullCard_data()
    {
        QTest::addColumn<QString>("availableKiB");
        QTest::addColumn<bool>("full");
        // The limit is 10240 KiB (10 MiB): exactly that much still counts as room, one KiB less
        // counts as full.
        QTest::newRow("10240 KiB left") << "10240" << false;
        QTest::newRow("10239 KiB left") << "10239" << true;
        QTest::newRow("nothing left") << "0" << true;
        QTest::newRow("plenty") << "7000000" << false;
    }
    void fullCard()
    {
        QFETCH(QString, availableKiB);
        QFETCH(bool, full);
        SimFixture unit;
        QFile space(unit.path("/sim/card/avail-kb"));
        QVERIFY(space.open(QIODevice::WriteOnly));
        space.write(availableKiB.toUtf8() + '\n');
        space.close();
        // isDiskFull() is called without getSDCardInfo() before it, and the checks below show that
        // it fills SDCardInfo itself.
        QCOMPARE(isDiskFull(), full);
        QCOMPARE(int(SDCardInfo.inserted), 1);
        QCOMPARE(SDCardInfo.size, quint64(7634944));
        QCOMPARE(SDCardInfo.avail, availableKiB.toULongLong());
    }

    void missingOrFaultyCardIsFull()
    {
        SimFixture unit;
        QVERIFY(!isDiskFull());
        QVERIFY(SDCardInfo.percentFull <= 1);
        flagCorruptSDCard();
        QCOMPARE(int(SDCardInfo.inserted), 0);
        // The values are unsigned and so cannot cancel each other out: a sum of zero means that
        // all four were cleared.
        QCOMPARE(SDCardInfo.size + SDCardInfo.used + SDCardInfo.avail + SDCardInfo.percentFull, quint64(0));

        QVERIFY(unit.unit().card("remove"));
        // Without a card the answer is "full", so a caller needs no separate check for a missing
        // card before it writes.
        QVERIFY(isDiskFull());
        QCOMPARE(int(SDCardInfo.inserted), 0);
        QCOMPARE(SDCardInfo.size, quint64(0));
        // The card's file system is asked directly, never through a command.
        QVERIFY(unit.commandsLog().isEmpty());
    }

    void datedWorkingFolder()
    {
        SimFixture unit;
        const QString today = QDate::currentDate().toString("ddMMyyyy");
        const QString folder = "/media/mmcblk1p1/DCIM/100KOLVA/" + today;
        // The whole DCIM tree goes, so the call has to create the parent folders too. The log is
        // cleared next so that it shows the commands of this call alone.
        QVERIFY(QDir(unit.path("/media/mmcblk1p1/DCIM")).removeRecursively());
        unit.clearCommandsLog();

        // An empty name asks for the folder of the current day.
        CreateDCIMStructure(QString());
        QCOMPARE(g_SavedFSInfo.currRootDirectory, folder);
        QVERIFY(QFileInfo(unit.path(folder + "/.thumbs")).isDir());
        const QStringList assets = QDir(unit.path(folder + "/.html_assets")).entryList(QDir::Files, QDir::Name);
        QCOMPARE(assets, (QStringList{"bg.jpg", "deleted.png", "imagecaptured.png", "information.png",
                                      "orvantis_website_logo.png", "renamed.png", "ruler.png", "start.png",
                                      "stop.png", "style.css", "time.png"}));
        for (const QString& asset : assets) {
            QFile copied(unit.path(folder + "/.html_assets/" + asset));
            QFile resource(":/html_assets/html_assets/" + asset);
            QVERIFY(copied.open(QIODevice::ReadOnly) && resource.open(QIODevice::ReadOnly));
            // The copies are compared byte by byte with the resources, as a cut-off copy would
            // still have the right name.
            QVERIFY2(copied.readAll() == resource.readAll(), qPrintable(asset));
        }
        QFile page(unit.path(folder + '/' + today + ".html"));
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(page.readAll());
        QVERIFY(html.contains("<h1>" + today + ".html</h1>"));
        // The date inside the page has dashes, unlike the folder name, which runs day, month and
        // year together.
        QVERIFY(html.contains("<meta content=\"" + QDate::currentDate().toString("dd-MM-yyyy") + "\" name=\"date\">"));
        QVERIFY(html.contains("<meta content=\"" + today + ".html\" name=\"title\">"));
        QVERIFY(html.contains("<title>" + today + ".html</title>"));
        // None of these texts may remain in the finished page; the checks above show what stands
        // there instead.
        QVERIFY(!html.contains("logfilename") && !html.contains("2014") && !html.contains("20140709"));
        // The log holds a single "sync", so folders, copies and page were made without running a
        // command.
        QCOMPARE(unit.commandsLog(), QStringList{"sync"});
    }

    void chosenWorkingFolder()
    {
        SimFixture unit;
        const QString folder = "/media/mmcblk1p1/DCIM/100KOLVA/Street 5";
        CreateDCIMStructure(folder);
        QCOMPARE(g_SavedFSInfo.currRootDirectory, folder);
        QVERIFY(QFileInfo(unit.path(folder + "/.thumbs")).isDir());
        QCOMPARE(QDir(unit.path(folder + "/.html_assets")).entryList(QDir::Files).size(), 11);
        QFile page(unit.path(folder + "/Street 5.html"));
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(page.readAll());
        QVERIFY(html.contains("<h1>Street 5.html</h1>"));
        // A chosen folder may have a name that is no date, so the name itself goes into the date
        // field. The title also lacks ".html" here, unlike that of the dated folder.
        QVERIFY(html.contains("<meta content=\"Street 5\" name=\"date\">"));
        QVERIFY(html.contains("<title>Street 5</title>"));
    }

    void aPreparedFolderIsLeftAsItIs()
    {
        SimFixture unit;
        CreateDCIMStructure(kFolder);
        const QString pagePath = unit.path(kFolder + "/17122026.html");
        QFile page(pagePath);
        // Opening for writing only empties the page made by the first call, so what follows is the
        // full content.
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write("the day's rows");
        page.close();
        QVERIFY(QFile::remove(unit.path(kFolder + "/.html_assets/style.css")));

        CreateDCIMStructure(kFolder);
        // The missing asset stays missing: the second call does not repair a folder that is
        // already prepared, and above all it does not write a new page over the rows.
        QVERIFY(!QFile::exists(unit.path(kFolder + "/.html_assets/style.css")));
        QVERIFY(page.open(QIODevice::ReadOnly));
        QCOMPARE(page.readAll(), QByteArray("the day's rows"));
    }

    void removeFolders()
    {
        SimFixture unit;
        const QString tree = "/media/mmcblk1p1/DCIM/100KOLVA/Old";
        QVERIFY(writeFile(unit.path(tree + "/KOLV0001.jpg"), 10, 0));
        QVERIFY(writeFile(unit.path(tree + "/.thumbs/KOLV0002.jpg"), 10, 0));
        QVERIFY(writeFile(unit.path(tree + "/.html_assets/style.css"), 10, 0));
        // A hidden file several levels down keeps its folders from being empty, so the removal has
        // to list hidden entries at every level.
        QVERIFY(writeFile(unit.path(tree + "/a/b/c/.hidden"), 10, 0));
        unit.clearCommandsLog();

        QVERIFY(removeDir(tree));
        QVERIFY(!QFileInfo::exists(unit.path(tree)));
        QVERIFY(QFileInfo(unit.path("/media/mmcblk1p1/DCIM/100KOLVA")).isDir());
        QVERIFY(unit.commandsLog().contains("sync"));

        unit.clearCommandsLog();
        // The folder is already gone, which counts as success, and the "sync" is still run.
        QVERIFY(removeDir(tree));
        QCOMPARE(unit.commandsLog(), QStringList{"sync"});
    }

    void symbolicLinksAreRemovedNotFollowed()
    {
        SimFixture unit;
        const QString keep = unit.path("/home/root/keep");
        QVERIFY(writeFile(keep + "/precious.txt", 10, 0));
        QVERIFY(writeFile(unit.path("/home/root/single.txt"), 10, 0));
        const QString tree = "/media/mmcblk1p1/DCIM/100KOLVA/Linked";
        QVERIFY(writeFile(unit.path(tree + "/KOLV0001.jpg"), 10, 0));
        QVERIFY(QFile::link(keep, unit.path(tree + "/folder-link")));
        QVERIFY(QFile::link(unit.path("/home/root/single.txt"), unit.path(tree + "/file-link")));
        // A link to nothing is easily missed when a folder is listed, and one left behind would
        // keep the folder from being removed.
        QVERIFY(QFile::link(unit.path("/home/root/gone"), unit.path(tree + "/dangling-link")));
        const QString topLink = "/media/mmcblk1p1/DCIM/100KOLVA/TopLink";
        QVERIFY(QFile::link(keep, unit.path(topLink)));

        QVERIFY(removeDir(tree));
        // exists() follows links, so a link whose target is gone would pass the first check;
        // isSymLink() looks at the entry itself.
        QVERIFY(!QFileInfo(unit.path(tree)).exists() && !QFileInfo(unit.path(tree)).isSymLink());
        // Here the path passed in is itself a link to a folder. The link has to go while the
        // contents of its target stay, as checked below.
        QVERIFY(removeDir(topLink));
        QVERIFY(!QFileInfo(unit.path(topLink)).isSymLink());
        QVERIFY(QFile::exists(keep + "/precious.txt"));
        QVERIFY(QFile::exists(unit.path("/home/root/single.txt")));
    }
};

// No widgets are used, so a QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestDcim)
#include "tst_dcim.moc"
