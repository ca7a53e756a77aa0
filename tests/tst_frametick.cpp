// The frame tick, the zoom buttons and the lamp buttons on a main window of a
// simulated unit: the zoom section drawn from the newest frame, the playback
// progress and its end, the pipeline failures, the zoom label and its event-log
// entries, and the lamp's drive value by camera head.

#include "mainwindow/mainwindow.h"
#include "mainwindow/picturelabel.h"
#include "media/frameslot.h"
#include "media/gst_audioplayback.h"
#include "media/gst_videoinput.h"
#include "media/gst_videoplayback.h"
#include "platform/profile.h"
#include "settings/params.h"
#include "storage/dcim.h"
#include "tests/support/mediafixtures.h"
#include "tests/support/simfixture.h"
#include "tests/support/timescale.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// This is the path on the unit. The cases read and delete it through m_unit->path(), which gives
// the matching file of the simulated unit.
const QString kLampFile = QStringLiteral("/sys/class/backlight/extledcontrol.27/brightness");

// Red follows x and green follows y, so a pixel tells where in the frame it lies.
void publishGradientFrame()
{
    // The divisors 719 and 575 are the last column and row, so the colours run from exactly 0 to
    // 255. The integer division gives about 2.8 columns or 2.3 rows the same level: x = 360 is
    // stored as red 127.
    QImage frame(kFrameWidth, kFrameHeight, QImage::Format_RGB32);
    for (int y = 0; y < kFrameHeight; ++y)
        for (int x = 0; x < kFrameWidth; ++x)
            frame.setPixel(x, y, qRgb(x * 255 / 719, y * 255 / 575, 0));
    // An RGB32 row of 720 pixels needs no padding, so the image's bits can be published as one
    // block of kFrameBytes.
    publishFrame(frame.constBits(), kFrameBytes);
}

// The inverse of the gradient, true to about three pixels: red 127 reads back as column 358
// although column 360 was stored. The two ends, levels 0 and 255, read back exactly.
QPoint frameSourceOf(const QImage& image, int x, int y)
{
    const QColor c = image.pixelColor(x, y);
    return QPoint(qRound(c.redF() * 719), qRound(c.greenF() * 575));
}

// A missing file reads like an empty one, so a case that must tell them apart asks
// QFile::exists().
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// All cases share one simulated unit and one window, built in initTestCase(). The timers are
// stopped there, so a case publishes a frame, calls tick() and looks at the widgets. A case that
// changes the zoom step, a playback state or the timers puts them back itself; init() only
// restores the live view and the button column.
class TestFrameTick : public QObject {
    Q_OBJECT

    std::unique_ptr<SimFixture> m_unit;
    // Declared after the unit, so the window is destroyed before the unit it works on.
    std::unique_ptr<MainWindow> m_window;
    _GlobalSystemSettings* s = nullptr;

    // Finds a child by its object name in the form and by its type. A name that is not there gives
    // a null pointer, which the callers use unchecked, so the names here must follow the form.
    template <typename T = QLabel>
    T* widget(const char* name)
    {
        return m_window->findChild<T*>(name);
    }
    // The slot is called by its name, so it has to stay invokable under that name. The direct
    // connection runs it before tick() returns, and the next line can check its effect.
    void tick() { QMetaObject::invokeMethod(m_window.get(), "doNextFrame", Qt::DirectConnection); }
    PictureLabel* picture() { return widget<PictureLabel>("labelInputVideo"); }
    // The picture area as it is drawn.
    QImage shownPicture() { return picture()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // click() does nothing on a disabled button, which is why init() enables the left column
    // first.
    void press(const char* button) { widget<QPushButton>(button)->click(); }
    QByteArray eventLog() { return readFile(m_unit->path("/home/root/kolva4_app/eventlog.csv")); }
    QByteArray lampValue() { return readFile(m_unit->path(kLampFile)); }
    // The board and the video decoder report `head`, and the window finds it.
    bool connectHead(eImagerTypes head)
    {
        // The head is told by three inputs: "lock" is 1 for either reel, "reel60" tells the 60 m
        // reel from the 30 m one, and a video signal without a reel means the mini module. All of
        // them off stands for no camera.
        sim::SimulatedUnit& unit = m_unit->unit();
        const bool reel = head == e30meter || head == e60meter;
        if (!unit.setBoard("lock", reel ? 1 : 0) || !unit.setBoard("reel60", head == e60meter ? 1 : 0)
            || !unit.signal(head == eMinimodule_10m ? "on" : "off"))
            return false;
        // Detection comes after all three inputs are set, since a half-set combination can mean
        // another head.
        m_window->cameraHead().detect();
        return m_window->cameraHead().type() == head;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_unit = std::make_unique<SimFixture>();
        QVERIFY(m_unit->isValid());
        // Removed before the window exists, so the value read below must have been written by the
        // window's start-up.
        QVERIFY(QFile::remove(m_unit->path(kLampFile)));
        m_window = std::make_unique<MainWindow>();
        m_window->init();
        s = params::getInstance()->getParams();
        // The start-up drives the lamp with the first value of the reel table.
        QCOMPARE(lampValue(), QByteArray("0"));
        // Only the test drives the window: the periodic check would re-detect
        // the camera head and change states.
        for (QTimer* timer : m_window->findChildren<QTimer*>())
            timer->stop();
        // With the camera stopped, the frames the tick finds are those the cases publish.
        m_window->camera().stop();
        QVERIFY(!m_window->camera().isRunning());
        // The card is in its slot, as the periodic check would have found.
        getSDCardInfo();
        QVERIFY(SDCardInfo.inserted);
    }
    void cleanupTestCase()
    {
        // The window goes first, while the unit it works on is still there.
        m_window.reset();
        m_unit.reset();
    }
    void init()
    {
        // The failure screen disables the left column with the buttons.
        widget<QWidget>("frm_LiveMenuButtons_Left")->setEnabled(true);
        // Cases such as the pipeline failure or the playback to its end leave another screen up,
        // and a failed case can stop anywhere.
        if (m_window->mainState() != eStateLive)
            m_window->ChangeMainState(eStateLive);
    }

    void zoomSectionFillsThePicture_data()
    {
        // Each step cuts 20 columns and 16 rows from every side: step 5 starts at (100, 80) and
        // keeps 720 - 200 = 520 by 576 - 160 = 416.
        QTest::addColumn<int>("zoom");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("topLeft");
        QTest::newRow("no zoom") << 0 << QSize(720, 576) << QPoint(0, 0);
        QTest::newRow("step 5") << 5 << QSize(520, 416) << QPoint(100, 80);
        QTest::newRow("step 10") << 10 << QSize(320, 256) << QPoint(200, 160);
    }
    void zoomSectionFillsThePicture()
    {
        QFETCH(int, zoom);
        QFETCH(QSize, size);
        QFETCH(QPoint, topLeft);
        m_window->camera().setZoomStep(quint8(zoom));
        publishGradientFrame();
        tick();
        // Set back before the first check, so that a failing check does not leave the zoom on for
        // later cases. The picture already drawn keeps its section.
        m_window->camera().setZoomStep(0);
        // The tick has taken the frame and cleared the flag.
        QVERIFY(!g_InputFrameReady);
        const QImage shown = shownPicture();
        QCOMPARE(shown.size(), QSize(720, 576));
        // The tolerance takes in the gradient's coarse levels and the scaling, yet tells
        // neighbouring steps apart: one step moves a corner by 20 + 16 = 36.
        const auto near = [](QPoint a, QPoint b) { return (a - b).manhattanLength() <= 30; };
        QVERIFY(near(frameSourceOf(shown, 0, 0), topLeft));
        // The last pixel of the section, not the one after it: step 10 ends at (200 + 319, 160 +
        // 255) = (519, 415).
        QVERIFY(near(frameSourceOf(shown, 719, 575), topLeft + QPoint(size.width() - 1, size.height() - 1)));
        // The sections are centred, so this is (360, 288) at every step; for step 5 it is 100 +
        // 260 and 80 + 208.
        QVERIFY(near(frameSourceOf(shown, 360, 288), topLeft + QPoint(size.width() / 2, size.height() / 2)));
        // The editor gets the section at its own size.
        const QImage section = picture()->picture().toImage();
        QCOMPARE(section.size(), size);
        QVERIFY(near(frameSourceOf(section, 0, 0), topLeft));
    }

    // A picture set over a frame is shown until the next frame.
    void noNewFrameDrawsNothing()
    {
        // This first frame is used up by its tick, so the tick after the marker finds no new one.
        publishGradientFrame();
        tick();
        QPixmap marker(10, 10);
        marker.fill(Qt::blue);
        picture()->setPixmap(marker);
        tick();
        QImage blue(720, 576, QImage::Format_RGB32);
        blue.fill(Qt::blue);
        // The small marker is stretched over the whole picture area, while picture() below still
        // gives it at its own 10 by 10.
        QCOMPARE(shownPicture(), blue);
        QCOMPARE(picture()->picture().size(), QSize(10, 10));
        publishGradientFrame();
        tick();
        // Exact here, without a tolerance: the last pixel holds level 255 in both colours, and
        // nothing is scaled.
        QCOMPARE(frameSourceOf(shownPicture(), 719, 575), QPoint(719, 575));
    }

    void recordingClockStarts()
    {
        m_window->ChangeMainState(eStateLiveSavingMovie);
        tick();
        QCOMPARE(widget("lbl_VideoLengthIndicator")->text(), QStringLiteral("00:00:00"));
    }

    // A long recording without a touch must not run into the auto power-off:
    // the countdown is held while it runs.
    void recordingKeepsTheUnitOn_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("held");
        QTest::newRow("recording") << int(eStateLiveSavingMovie) << true;
        QTest::newRow("live view") << int(eStateLive) << false;
    }
    void recordingKeepsTheUnitOn()
    {
        QFETCH(int, state);
        QFETCH(bool, held);
        // The spy is set up before the state changes, and the last signal counts. In the live view
        // row the window is live already, so entering the same state again has to report the hold
        // too.
        QSignalSpy hold(m_window.get(), &MainWindow::autoShutdownHeld);
        m_window->ChangeMainState(eMainStates(state));
        QVERIFY(!hold.isEmpty());
        QCOMPARE(hold.last().first().toBool(), held);
        m_window->ChangeMainState(eStateLive);
    }

    // An error on the camera's bus takes the screen to the failure picture,
    // whichever screen is up, and the camera stays off.
    void pipelineFailure_data()
    {
        QTest::addColumn<int>("during");
        QTest::newRow("camera failed") << int(eStateLive);
        QTest::newRow("camera failed in playback") << int(eStatePlaybackSnapshot);
    }
    void pipelineFailure()
    {
        QFETCH(int, during);
        CameraPipeline& camera = m_window->camera();
        // The camera was stopped for the other cases; the failure needs a running pipeline with a
        // bus.
        camera.showView();
        m_window->ChangeMainState(eMainStates(during));
        const GstPointer<GstElement> sink = camera.pipeline().child("appsink");
        QVERIFY(sink);
        // The message takes its own copy of the error, so the error is freed here; posting hands
        // the message itself over to GStreamer.
        GError* error = g_error_new_literal(GST_STREAM_ERROR, GST_STREAM_ERROR_FAILED, "injected fault");
        gst_element_post_message(sink.get(), gst_message_new_error(GST_OBJECT(sink.get()), error, "posted by the test"));
        g_error_free(error);
        // The message is handled from the event loop, which this waiting check keeps running.
        QTRY_COMPARE_WITH_TIMEOUT(int(m_window->mainState()), int(eStateVideoInputPipelineFailure), scaledMs(5000));
        QVERIFY(!camera.isRunning());
    }

    void playbackProgress_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("progress");
        QTest::newRow("video playing") << int(eStatePlaybackMoviePlaying) << 42;
        QTest::newRow("video resumed") << int(eStatePlaybackMovieResumePlaying) << 42;
        // -1 stands for no fixed value: the bar is then compared with what the note's pipeline
        // reports.
        QTest::newRow("note playing") << int(eStatePlaybackSnapshotAudioPlaying) << -1;
    }
    void playbackProgress()
    {
        QFETCH(int, state);
        QFETCH(int, progress);
        const bool video = state != eStatePlaybackSnapshotAudioPlaying;
        QProgressBar* bar = widget<QProgressBar>("pb_PlaybackIndicator");
        bar->show();
        // A value other than the expected 42, so that the tick must have moved the bar.
        bar->setValue(7);
        m_window->ChangeMainState(eMainStates(state));
        g_PercentPlayback = 42;
        (video ? g_GstreamerVideoPlaybackPipelineState : g_GstreamerAudioPlaybackPipelineState) = eGSTStatePlaying;
        publishGradientFrame();
        tick();
        // Both states are reset before the checks, so that a failing one leaves no playback marked
        // as playing for the next case.
        g_GstreamerVideoPlaybackPipelineState = eGSTStateNull;
        g_GstreamerAudioPlaybackPipelineState = eGSTStateNull;
        QCOMPARE(int(m_window->mainState()), state);
        // isVisibleTo() asks whether the bar would show along with its window, so the answer does
        // not depend on the window being on screen.
        QVERIFY(bar->isVisibleTo(m_window.get()));
        // No note pipeline runs here: its share played is whatever it reports.
        QCOMPARE(bar->value(), progress >= 0 ? progress : int(gst_getCurrentAudioPercentPlayed()));
        if (video) {
            // The whole frame, pixel for pixel, on the screen and for the editor.
            const QImage frame = copyNewestFrame().convertToFormat(QImage::Format_RGB32);
            // The frame is as large as the picture area, so nothing is scaled and the pixels can
            // be compared exactly.
            QCOMPARE(shownPicture(), frame);
            QCOMPARE(picture()->picture().toImage().convertToFormat(QImage::Format_RGB32), frame);
        }
    }

    // A video or note played to its end leaves the playing screen for the
    // queued one; the bar goes and the card is offered to a USB host again.
    void playedToTheEnd_data()
    {
        QTest::addColumn<bool>("video");
        QTest::newRow("video") << true;
        QTest::newRow("note") << false;
    }
    void playedToTheEnd()
    {
        QFETCH(bool, video);
        CreateDCIMStructure(QString());
        const QString folder = g_SavedFSInfo.currRootDirectory;
        QVERIFY(makeClip(platform::devicePath(folder + "/KOLV0001.avi"), 1));
        QVERIFY(makeNote(platform::devicePath(folder + "/KOLV0001.wav"), 1));
        // The folder is read after both files are written, so that they are in its listing when
        // the playing screen is entered.
        ReadDirectory(folder);
        g_SavedFSInfo.currSelectedAudioFile = QStringLiteral("KOLV0001.wav");
        QProgressBar* bar = widget<QProgressBar>("pb_PlaybackIndicator");
        // Cleared before playback starts, so that the modprobe found below belongs to this run and
        // not to the start-up or an earlier row.
        m_unit->clearCommandsLog();
        m_window->ChangeMainState(video ? eStatePlaybackMoviePlaying : eStatePlaybackSnapshotAudioPlaying);
        QVERIFY(bar->isVisibleTo(m_window.get()));
        QTRY_COMPARE_WITH_TIMEOUT(int(m_window->mainState()),
                                  int(video ? eStatePlaybackMovieQueued : eStatePlaybackSnapshotAudioQueued),
                                  scaledMs(15000));
        QVERIFY(!bar->isVisibleTo(m_window.get()));
        QVERIFY(m_unit->commandsLog().join('\n').contains("modprobe g_mass_storage"));
        // The playing screen started the frame tick; the other cases tick by hand.
        for (QTimer* timer : m_window->findChildren<QTimer*>())
            timer->stop();
    }

    void zoomSteps()
    {
        QCOMPARE(m_window->mainState(), eStateLive);
        // One below the top: the first press reaches 10, shown as 1 + 10/10 = 2.0x, and the second
        // must change neither the step, the label nor the log.
        m_window->camera().setZoomStep(9);
        press("btn_menu_zoom_plus");
        QCOMPARE(widget("lbl_ZoomLevel")->text(), QStringLiteral("2.0x"));
        QVERIFY(eventLog().endsWith(",8,Zoom plus button clicked - 10\n"));
        const QByteArray logged = eventLog();
        press("btn_menu_zoom_plus");
        QCOMPARE(m_window->camera().zoomStep(), 10);
        QCOMPARE(widget("lbl_ZoomLevel")->text(), QStringLiteral("2.0x"));
        QCOMPARE(eventLog(), logged);
        press("btn_menu_zoom_minus");
        QCOMPARE(widget("lbl_ZoomLevel")->text(), QStringLiteral("1.9x"));
        QVERIFY(eventLog().endsWith(",9,Zoom minus button clicked - 9\n"));
        m_window->camera().setZoomStep(0);
        // Taken at step 0, so the press below has nowhere to go: it leaves the log alone, and the
        // label reads 1.0x.
        const QByteArray atZero = eventLog();
        press("btn_menu_zoom_minus");
        QCOMPARE(widget("lbl_ZoomLevel")->text(), QStringLiteral("1.0x"));
        QCOMPARE(eventLog(), atZero);
    }

    // Outside live view the step changes what the tick shows, not the log.
    void zoomOutsideLiveView()
    {
        m_window->ChangeMainState(eStatePlaybackSnapshot);
        m_window->camera().setZoomStep(4);
        const QByteArray logged = eventLog();
        press("btn_menu_zoom_plus");
        QCOMPARE(m_window->camera().zoomStep(), 5);
        QCOMPARE(widget("lbl_ZoomLevel")->text(), QStringLiteral("1.5x"));
        QCOMPARE(eventLog(), logged);
        m_window->camera().setZoomStep(0);
    }

    void lampByCameraHead_data()
    {
        // "drive" is the value written to the lamp file, and "shown" the step after the press. The
        // same step drives each head differently: step 3 gives 17 on the 30 m reel and 11 on the
        // mini module. Without a camera the step still moves, from 5 to 6, but the drive stays 0.
        QTest::addColumn<int>("imager");
        QTest::addColumn<int>("from");
        QTest::addColumn<bool>("plus");
        QTest::addColumn<QByteArray>("drive");
        QTest::addColumn<QString>("shown");
        QTest::newRow("30 m reel up") << int(e30meter) << 2 << true << QByteArray("17") << "3/10";
        QTest::newRow("60 m reel up to the top") << int(e60meter) << 9 << true << QByteArray("60") << "10/10";
        QTest::newRow("mini module up") << int(eMinimodule_10m) << 2 << true << QByteArray("11") << "3/10";
        QTest::newRow("mini module down") << int(eMinimodule_10m) << 10 << false << QByteArray("23") << "9/10";
        QTest::newRow("no camera") << int(eNoImagerAttached) << 5 << true << QByteArray("0") << "6/10";
        QTest::newRow("reel down to off") << int(e30meter) << 1 << false << QByteArray("0") << "0/10";
    }
    void lampByCameraHead()
    {
        QFETCH(int, imager);
        QFETCH(int, from);
        QFETCH(bool, plus);
        QFETCH(QByteArray, drive);
        QFETCH(QString, shown);
        QVERIFY(connectHead(eImagerTypes(imager)));
        m_window->cameraHead().setLampStep(from);
        // Removed after the head is connected and the step set, so the value read below comes from
        // the button press.
        QVERIFY(QFile::remove(m_unit->path(kLampFile)));
        press(plus ? "btn_menu_LED_plus" : "btn_menu_LED_minus");
        QCOMPARE(lampValue(), drive);
        QCOMPARE(widget("lbl_LEDLevel")->text(), shown);
        const QString entry = plus ? QStringLiteral(",22,LED plus button clicked - %1\n")
                                   : QStringLiteral(",23,LED minus button clicked - %1\n");
        // The log holds the bare step: "3/10" is cut at the slash, and the entry ends in "- 3".
        QVERIFY(eventLog().endsWith(entry.arg(shown.section('/', 0, 0)).toUtf8()));
    }

    void lampAtItsEnds_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<bool>("plus");
        QTest::newRow("plus at 10") << 10 << true;
        QTest::newRow("minus at 0") << 0 << false;
    }
    void lampAtItsEnds()
    {
        QFETCH(int, from);
        QFETCH(bool, plus);
        QVERIFY(connectHead(e30meter));
        m_window->cameraHead().setLampStep(from);
        // A text the window would not write itself, so that any refresh of the label shows.
        widget("lbl_LEDLevel")->setText(QStringLiteral("unchanged"));
        // The result is not checked, because the file may already be gone after the previous row.
        // Its absence after the press proves that nothing was written.
        QFile::remove(m_unit->path(kLampFile));
        const QByteArray logged = eventLog();
        press(plus ? "btn_menu_LED_plus" : "btn_menu_LED_minus");
        QCOMPARE(m_window->cameraHead().lampStep(), from);
        QCOMPARE(widget("lbl_LEDLevel")->text(), QStringLiteral("unchanged"));
        QVERIFY(!QFile::exists(m_unit->path(kLampFile)));
        QCOMPARE(eventLog(), logged);
    }

    void lampWithoutItsFile()
    {
        QVERIFY(connectHead(e30meter));
        m_window->cameraHead().setLampStep(3);
        const QString folder = QFileInfo(m_unit->path(kLampFile)).absolutePath();
        // Removing the file alone would not do, since a press creates it anew, as the cases above
        // rely on. Without its folder the write fails.
        QVERIFY(QDir(folder).removeRecursively());
        press("btn_menu_LED_plus");
        // Put back before the checks, so that a failing one does not leave the unit without the
        // folder.
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(widget("lbl_LEDLevel")->text(), QStringLiteral("ER"));
        // The step moves from 3 to 4 although the lamp could not be driven; the label alone
        // reports the error.
        QCOMPARE(m_window->cameraHead().lampStep(), 4);
    }
};

int main(int argc, char** argv)
{
    // Widgets need the application object to exist first. The test is declared after it and so is
    // destroyed before it, along with a window that may still be left.
    QApplication application(argc, argv);
    TestFrameTick test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_frametick.moc"
