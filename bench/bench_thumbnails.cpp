// One page of the thumbnail browser in a shown window, as the unit keeps its
// files: six noise-rich still pictures of 720 x 600 and six recordings of
// 30 to 55 s with their first frames in ".thumbs". The page built with none
// of its thumbnails decoded before (cold: every file's time moved) and shown
// again (revisited), each with the list painted, against twelve decodes of
// the same pictures at thumbnail size in the same round.

#include "mainwindow/mainwindow.h"
#include "media/gst_videoinput.h"
#include "platform/profile.h"
#include "storage/dcim.h"
#include "tests/support/simfixture.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QListWidget>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr int kRounds = 15;
constexpr int kThumbnailWidth = 128;

// A picture as the camera gives it: smooth shading under sensor noise, which
// is what makes a JPEG of the pipe costly to decode.
QImage noisyPicture(int width, int height, int seed)
{
    QImage picture(width, height, QImage::Format_RGB32);
    QRandomGenerator random{quint32(seed)};
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int base = 60 + (x * 120 / width) + (y * 60 / height);
            const auto noisy = [&](int offset) {
                return std::clamp(base + offset + int(random.bounded(61)) - 30, 0, 255);
            };
            line[x] = qRgb(noisy(seed * 7 % 40), noisy(10), noisy(-20));
        }
    }
    return picture;
}

// Sets the modification time of `path` to `seconds` after the epoch.
bool setTime(const QString& path, qint64 seconds)
{
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

struct Spread {
    double median, low, high;
};

Spread spreadOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.front(), values.back()};
}

}  // namespace

class BenchThumbnails : public QObject {
    Q_OBJECT

    std::unique_ptr<SimFixture> m_unit;
    std::unique_ptr<MainWindow> m_window;
    QListWidget* m_list = nullptr;
    // The pictures a page of thumbnails is made from: the stills and the first frames.
    QStringList m_pictures;
    // Every file of the page with its first frame, for moving their times.
    QStringList m_files;
    qint64 m_time = 0;

    // Moves the times of all the page's files, first frames after their videos:
    // nothing decoded before stands for them any more.
    bool moveTimes()
    {
        m_time += 100;
        for (int k = 0; k < m_files.size(); ++k) {
            if (!setTime(m_files.at(k), m_time + k))
                return false;
        }
        return true;
    }
    double showPageMs()
    {
        QElapsedTimer timer;
        timer.start();
        m_window->DisplayThumbnails();
        m_list->viewport()->repaint();
        return double(timer.nsecsElapsed()) / 1e6;
    }
    double scaledDecodesMs()
    {
        QElapsedTimer timer;
        timer.start();
        for (const QString& file : m_pictures) {
            QImageReader reader(file);
            const QSize full = reader.size();
            reader.setScaledSize(QSize(kThumbnailWidth, full.height() * kThumbnailWidth / full.width()));
            if (reader.read().isNull())
                return -1;
        }
        return double(timer.nsecsElapsed()) / 1e6;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_unit = std::make_unique<SimFixture>();
        QVERIFY(m_unit->isValid());
        m_window = std::make_unique<MainWindow>();
        m_window->init();
        // The card is read once it has settled: then the working folder is known.
        QTRY_VERIFY_WITH_TIMEOUT(!g_SavedFSInfo.currRootDirectory.isEmpty(), 10000);
        for (QTimer* timer : m_window->findChildren<QTimer*>())
            timer->stop();
        m_window->camera().stop();
        QVERIFY(!m_window->camera().isRunning());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_list = m_window->findChild<QListWidget*>(QStringLiteral("listW_ThumbnailViewer"));
        QVERIFY(m_list);

        const QString folder = platform::devicePath(g_SavedFSInfo.currRootDirectory);
        QVERIFY(QDir().mkpath(folder + "/.thumbs"));
        // The recordings are made side by side; the stills meanwhile.
        std::vector<std::unique_ptr<QProcess>> recorders;
        for (int n = 7; n <= 12; ++n) {
            auto ffmpeg = std::make_unique<QProcess>();
            const int seconds = 30 + (n - 7) * 5;
            ffmpeg->start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                     QStringLiteral("testsrc2=size=720x576:rate=25:duration=%1").arg(seconds), "-vf",
                                     "noise=alls=20:allf=t", "-c:v", "mjpeg", "-q:v", "8", "-f", "avi",
                                     folder + QStringLiteral("/KOLV%1.avi").arg(n, 4, 10, QLatin1Char('0'))});
            recorders.push_back(std::move(ffmpeg));
        }
        for (int n = 1; n <= 6; ++n) {
            const QString path = folder + QStringLiteral("/KOLV%1.jpg").arg(n, 4, 10, QLatin1Char('0'));
            QVERIFY(noisyPicture(720, 600, n).save(path, "JPG"));
            m_pictures << path;
            m_files << path;
        }
        for (int n = 7; n <= 12; ++n) {
            QProcess& ffmpeg = *recorders[size_t(n - 7)];
            QVERIFY(ffmpeg.waitForFinished(300000) && ffmpeg.exitCode() == 0);
            const QString base = QStringLiteral("KOLV%1").arg(n, 4, 10, QLatin1Char('0'));
            // The first frame as a recording leaves it: decoded, saved by the unit.
            QProcess first;
            first.start("ffmpeg", {"-v", "error", "-y", "-i", folder + '/' + base + ".avi", "-frames:v", "1",
                                   m_unit->root() + "/first.png"});
            QVERIFY(first.waitForFinished(60000) && first.exitCode() == 0);
            const QString frame = folder + "/.thumbs/" + base + ".jpg";
            QVERIFY(QImage(m_unit->root() + "/first.png").save(frame));
            m_pictures << frame;
            m_files << folder + '/' + base + ".avi" << frame;
        }
        m_time = QDateTime::currentSecsSinceEpoch() - 86400;
        QVERIFY(moveTimes());
        m_window->ChangeMainState(eStateEnterPlaybackThumbnails);
        QCOMPARE(g_SavedFSInfo.nFilescurrRootDirectory, qint16(12));
        QCOMPARE(m_list->count(), 12);
    }
    void cleanupTestCase()
    {
        m_window.reset();
        m_unit.reset();
    }

    void onePageOfTwelve()
    {
        std::vector<double> reference, cold, revisited, coldRatio;
        for (int round = 0; round < kRounds; ++round) {
            const double decodes = scaledDecodesMs();
            QVERIFY(decodes > 0);
            QVERIFY(moveTimes());
            const double first = showPageMs();
            revisited.push_back(showPageMs());
            reference.push_back(decodes);
            cold.push_back(first);
            coldRatio.push_back(first / decodes);
        }
        QCOMPARE(m_list->count(), 12);
        const Spread ref = spreadOf(reference), c = spreadOf(cold), again = spreadOf(revisited),
                     ratio = spreadOf(coldRatio);
        qInfo("twelve scaled decodes (reference): median %.1f ms (%.1f-%.1f) over %d rounds", ref.median, ref.low,
              ref.high, kRounds);
        qInfo("page cold:      median %.1f ms (%.1f-%.1f)", c.median, c.low, c.high);
        qInfo("page revisited: median %.2f ms (%.2f-%.2f)", again.median, again.low, again.high);
        qInfo("cold / reference: median %.2fx (%.2f-%.2f)", ratio.median, ratio.low, ratio.high);
    }
};

// Widgets and pixmaps need a QApplication, so the test cannot use the main function without a GUI.
int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    BenchThumbnails bench;
    return QTest::qExec(&bench, argc, argv);
}

#include "bench_thumbnails.moc"
