// Entering the thumbnail browser of a shown window on a folder of 10,000
// pictures, with the folder as the unit left it and after something else
// changed it, against a bare listing of the folder with sizes and dates in
// the same round (the cheaper of QDir's and readdir with a status per entry);
// and appending to the operation log: an entry should cost the same on a short
// and a long page.

#include "mainwindow/mainwindow.h"
#include "media/gst_videoinput.h"
#include "platform/profile.h"
#include "storage/dcim.h"
#include "storage/operationlog.h"
#include "tests/support/simfixture.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Only the log benchmark uses this folder; its page there is named after the last part of the
// path, 17122026.html.
const QString kFolder = QStringLiteral("/media/mmcblk1p1/DCIM/100KOLVA/17122026");
// An odd count, so the median is a measured round: index 15 / 2 = 7 is the eighth of fifteen
// sorted values.
constexpr int kRounds = 15;

struct Spread {
    double median, low, high;
};

// Sorts its own copy, so the caller's values keep their round order. `values` must not be empty.
Spread spreadOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.front(), values.back()};
}

double msOf(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// The folder's entries with their sizes and dates through QDir.
qint64 listWithQDir(const QString& folder)
{
    // Adding up size and date makes use of both for each entry; the sum itself has no meaning
    // beyond being positive.
    qint64 sum = 0;
    // Without QDir::Hidden, names starting with a dot are left out, as in listWithReaddir, and
    // Unsorted keeps sorting out of the time.
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files, QDir::Unsorted))
        sum += file.size() + file.lastModified().toMSecsSinceEpoch();
    return sum;
}

struct Listed {
    // A copy, because the next readdir may overwrite the entry the name came from.
    std::string name;
    off_t size;
    timespec modified;
};

// The same with readdir and one status per entry.
qint64 listWithReaddir(const QString& folder)
{
    std::vector<Listed> listed;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    // The caller compares the result with the expected count, so -1 fails its check.
    if (!dir)
        return -1;
    while (const dirent* entry = ::readdir(dir)) {
        struct stat status {};
        // Looking the name up relative to the open folder saves resolving the whole path for each
        // entry. An entry whose status can't be read is not counted.
        if (entry->d_name[0] != '.' && ::fstatat(::dirfd(dir), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0)
            listed.push_back({entry->d_name, status.st_size, status.st_mtim});
    }
    ::closedir(dir);
    // A count, unlike the sum from listWithQDir: the two results can't be compared with each
    // other.
    return qint64(listed.size());
}

}  // namespace

class BenchStorage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void browserEntryOnTenThousandPictures()
    {
        SimFixture unit;
        QVERIFY(unit.isValid());
        MainWindow window;
        window.init();
        // The wait runs the event loop, in which the working folder becomes known; the pictures
        // below are written there.
        QTRY_VERIFY_WITH_TIMEOUT(!g_SavedFSInfo.currRootDirectory.isEmpty(), 10000);
        // Stopped only after the wait, so that periodic work of the window doesn't fall into the
        // timings.
        for (QTimer* timer : window.findChildren<QTimer*>())
            timer->stop();
        window.camera().stop();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* list = window.findChild<QListWidget*>(QStringLiteral("listW_ThumbnailViewer"));
        QVERIFY(list);

        // Small real pictures, a second apart: the page decodes as on the unit.
        QImage small(160, 120, QImage::Format_RGB32);
        small.fill(Qt::darkCyan);
        QByteArray picture;
        QBuffer buffer(&picture);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && small.save(&buffer, "JPG"));
        const QString folder = platform::devicePath(g_SavedFSInfo.currRootDirectory);
        // A day back keeps every date in the past: the 10,000th picture is still 76,400 s old.
        const qint64 start = QDateTime::currentSecsSinceEpoch() - 86400;
        for (int i = 1; i <= kFileListingSize; ++i) {
            // Four digits are a minimum width: 1 gives KOLV0001 and 10000 gives KOLV10000.
            const QString path = folder + QStringLiteral("/KOLV%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(picture) == picture.size());
            file.close();
            // Set after close, since writing out buffered data would move the modification time
            // again.
            const timespec times[2] = {{start + i, 0}, {start + i, 0}};
            QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0);
        }
        const auto enter = [&] {
            window.ChangeMainState(eStateEnterPlaybackThumbnails);
            // repaint paints at once, where update would leave the painting to the event loop,
            // outside the measured time.
            list->viewport()->repaint();
        };
        // An untimed first entry, so that the first round's unchanged case also finds a folder
        // already entered.
        enter();
        QCOMPARE(int(g_SavedFSInfo.nFilescurrRootDirectory), kFileListingSize);

        const QString outsider = folder + QStringLiteral("/.outsider");
        std::vector<double> withQDir, withReaddir, unchanged, changed, unchangedRatio, changedRatio;
        for (int round = 0; round < kRounds; ++round) {
            const double qdir = msOf([&] { QVERIFY(listWithQDir(folder) > 0); });
            const double readdir = msOf([&] { QVERIFY(listWithReaddir(folder) >= kFileListingSize); });
            const double bare = std::min(qdir, readdir);
            // Nothing has touched the folder since the last entry, which was the changed one of
            // the round before.
            const double same = msOf(enter);
            // Another writer adds and removes an entry: the folder's times change.
            QFile(outsider).open(QIODevice::WriteOnly);
            // Removed before the timed entry, so the folder holds the same pictures as before and
            // the count checked at the end still fits.
            QVERIFY(QFile::remove(outsider));
            const double other = msOf(enter);
            withQDir.push_back(qdir);
            withReaddir.push_back(readdir);
            unchanged.push_back(same);
            changed.push_back(other);
            // Divided within the round, so a slow spell of the machine weighs on both sides. The
            // median of these ratios can differ from the ratio of the medians: 10/5, 12/4 and 40/8
            // give 3, but 12/5 is 2.4.
            unchangedRatio.push_back(same / bare);
            changedRatio.push_back(other / bare);
        }
        QCOMPARE(int(g_SavedFSInfo.nFilescurrRootDirectory), kFileListingSize);
        QCOMPARE(window.mainState(), eStatePlaybackThumbnailsSelectable);
        const Spread q = spreadOf(withQDir), r = spreadOf(withReaddir), u = spreadOf(unchanged),
                     c = spreadOf(changed), ur = spreadOf(unchangedRatio), cr = spreadOf(changedRatio);
        qInfo("bare listing of 10000, QDir:    median %.1f ms (%.1f-%.1f) over %d rounds", q.median, q.low, q.high,
              kRounds);
        qInfo("bare listing of 10000, readdir: median %.1f ms (%.1f-%.1f)", r.median, r.low, r.high);
        qInfo("browser entry, folder as the unit left it: median %.1f ms (%.1f-%.1f), %.2fx the bare listing (%.2f-%.2f)",
              u.median, u.low, u.high, ur.median, ur.low, ur.high);
        qInfo("browser entry, folder changed otherwise:   median %.1f ms (%.1f-%.1f), %.2fx the bare listing (%.2f-%.2f)",
              c.median, c.low, c.high, cr.median, cr.low, cr.high);
    }

    void updateLogFiles_data()
    {
        QTest::addColumn<int>("rows");
        QTest::newRow("page of 10 rows") << 10;
        QTest::newRow("page of 10000 rows") << 10000;
    }
    void updateLogFiles()
    {
        QFETCH(int, rows);
        SimFixture unit;
        QVERIFY(unit.isValid());
        CreateDCIMStructure(kFolder);
        // The page is grown through the measured function itself, in a fixture made anew for each
        // data row.
        for (int i = 0; i < rows; ++i)
            UpdateLogFiles(eImageCapture, static_cast<unsigned short>(i), kFolder + "/KOLV0001.jpg", QString());
        const qint64 pageSize = QFileInfo(unit.path(kFolder + "/17122026.html")).size();
        // The body may run many times, each adding to the page, so the check below asks only for
        // growth and not for an exact size.
        QBENCHMARK {
            UpdateLogFiles(eImageCapture, 1234, kFolder + "/KOLV0007.jpg", QString());
        }
        QVERIFY(QFileInfo(unit.path(kFolder + "/17122026.html")).size() > pageSize);
    }
};

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    BenchStorage bench;
    return QTest::qExec(&bench, argc, argv);
}

#include "bench_storage.moc"
