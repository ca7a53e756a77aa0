// Building one page of the thumbnail browser: six pictures and six videos
// (with the first-frame pictures a recording leaves in ".thumbs"), the first
// time and when the page is shown again, against loading the twelve whole
// files as pixmaps.

#include "mainwindow/mainwindow.h"
#include "media/gst_videoinput.h"
#include "platform/profile.h"
#include "storage/dcim.h"
#include "tests/support/mediafixtures.h"
#include "tests/support/simfixture.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Fills the working folder with twelve entries, then times entering the thumbnail state, redrawing
// the same page 30 times, and loading twelve whole pictures directly. The slots share the window
// and the file list that initTestCase prepares, and the redraws rely on the page the state change
// has opened.
constexpr int kRevisits = 30;

}  // namespace

class BenchThumbnails : public QObject {
    Q_OBJECT

    std::unique_ptr<SimFixture> m_unit;
    std::unique_ptr<MainWindow> m_window;
    QStringList m_files;

private Q_SLOTS:
    void initTestCase()
    {
        m_unit = std::make_unique<SimFixture>();
        QVERIFY(m_unit->isValid());
        m_window = std::make_unique<MainWindow>();
        m_window->init();
        // The card is read once it has settled: then the working folder is known.
        QTRY_VERIFY_WITH_TIMEOUT(!g_SavedFSInfo.currRootDirectory.isEmpty(), 10000);
        // The window's timers are stopped so that their periodic work cannot fall into a measured
        // call.
        for (QTimer* timer : m_window->findChildren<QTimer*>())
            timer->stop();
        m_window->camera().stop();
        QVERIFY(!m_window->camera().isRunning());

        // The working folder is a path on the unit; devicePath turns it into one that QDir and
        // QImage can open here.
        const QString folder = platform::devicePath(g_SavedFSInfo.currRootDirectory);
        QVERIFY(QDir().mkpath(folder + "/.thumbs"));
        QImage picture(720, 600, QImage::Format_RGB32);
        for (int n = 1; n <= 6; ++n) {
            // Hues from 50 to 300 give each picture its own colour.
            picture.fill(QColor::fromHsv(n * 50, 200, 200));
            const QString name = QStringLiteral("KOLV%1.jpg").arg(n, 4, 10, QLatin1Char('0'));
            QVERIFY(picture.save(folder + QLatin1Char('/') + name));
            m_files << folder + QLatin1Char('/') + name;
        }
        // Numbering goes on at 7, so no clip shares a base name with a picture, and each clip
        // finds its first frame under its own name, such as KOLV0007.avi and .thumbs/KOLV0007.jpg.
        for (int n = 7; n <= 12; ++n) {
            const QString base = QStringLiteral("KOLV%1").arg(n, 4, 10, QLatin1Char('0'));
            QVERIFY(makeClip(folder + QLatin1Char('/') + base + ".avi", 1));
            QImage frame(720, 576, QImage::Format_RGB888);
            frame.fill(Qt::gray);
            QVERIFY(frame.save(folder + "/.thumbs/" + base + ".jpg"));
            // The list for the comparison takes the clip's still frame, since a pixmap cannot be
            // loaded from an AVI file.
            m_files << folder + "/.thumbs/" + base + ".jpg";
        }
    }
    void cleanupTestCase()
    {
        // The window goes before the unit whose files it works on.
        m_window.reset();
        m_unit.reset();
    }

    void onePageOfTwelve()
    {
        QElapsedTimer timer;
        timer.start();
        // This is timed once, because a second entry would no longer be the first showing.
        m_window->ChangeMainState(eStateEnterPlaybackThumbnails);
        qInfo("first page, with the entry's folder scan: %.1f ms", double(timer.nsecsElapsed()) / 1e6);
        // Six pictures and six clips make 12; counting the stills in .thumbs as well would give
        // 18.
        QCOMPARE(g_SavedFSInfo.nFilescurrRootDirectory, qint16(12));

        std::vector<qint64> ns;
        for (int i = 0; i < kRevisits; ++i) {
            timer.restart();
            m_window->DisplayThumbnails();
            ns.push_back(timer.nsecsElapsed());
        }
        // Of the 30 samples the one at index 15 is reported, so a single slow redraw does not
        // distort the figure.
        std::nth_element(ns.begin(), ns.begin() + ns.size() / 2, ns.end());
        qInfo("page shown again: median %.1f ms over %d", double(ns[ns.size() / 2]) / 1e6, kRevisits);
    }

    void twelveWholePictures()
    {
        QElapsedTimer timer;
        timer.start();
        // A file that failed to load would cost almost nothing, so each pixmap is checked.
        for (const QString& file : m_files)
            QVERIFY(!QPixmap(file).isNull());
        qInfo("twelve whole pictures as pixmaps: %.1f ms", double(timer.nsecsElapsed()) / 1e6);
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
