// Still capture: the picture composed from the brand base, the zoom window of
// the newest frame and the live screen's texts, its name, number and log entry.

#include "dialogs/confirmationbox.h"
#include "mainwindow/mainwindow.h"
#include "media/frameslot.h"
#include "media/gst_videoinput.h"
#include "settings/params.h"
#include "storage/dcim.h"
#include "tests/support/simfixture.h"
#include "tests/support/textband.h"
#include "tests/support/timescale.h"

#include <QApplication>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

// A frame whose red channel follows x and green channel follows y, so that a
// pixel of the picture tells where in the frame it came from.
void publishGradientFrame()
{
    QImage frame(kFrameWidth, kFrameHeight, QImage::Format_RGB32);
    for (int y = 0; y < kFrameHeight; ++y)
        for (int x = 0; x < kFrameWidth; ++x)
            frame.setPixel(x, y, qRgb(x * 255 / 719, y * 255 / 575, 0));
    publishFrame(frame.constBits(), kFrameBytes);
}

void publishFrameOf(Qt::GlobalColor colour)
{
    QImage frame(kFrameWidth, kFrameHeight, QImage::Format_RGB32);
    frame.fill(colour);
    publishFrame(frame.constBits(), kFrameBytes);
}

// Where in the frame a picture pixel came from, read back from the gradient.
QPoint frameSourceOf(const QImage& picture, int x, int y)
{
    const QColor c = picture.pixelColor(x, y);
    return QPoint(qRound(c.redF() * 719), qRound(c.greenF() * 575));
}

// Mean difference of grey between the picture area of a still and `frame`.
double meanDifference(const QImage& picture, const QImage& frame)
{
    double sum = 0;
    for (int y = 0; y < kFrameHeight; ++y)
        for (int x = 0; x < kFrameWidth; ++x)
            sum += std::abs(qGray(picture.pixel(x, 24 + y)) - qGray(frame.pixel(x, y)));
    return sum / (kFrameWidth * kFrameHeight);
}

int brightPixels(const QImage& picture, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += qGray(picture.pixel(x, y)) > 200;
    return count;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class TestStillCapture : public QObject {
    Q_OBJECT

    std::unique_ptr<SimFixture> m_unit;
    std::unique_ptr<MainWindow> m_window;
    _GlobalSystemSettings* s = nullptr;
    QString m_folder;

    QLabel* label(const char* name) { return m_window->findChild<QLabel*>(name); }

    // Saves a picture with the next file number at `index` and reads it back.
    QImage capture(int index)
    {
        g_SavedFSInfo.currDCIMIndex = index;
        m_window->savePicture();
        return QImage(m_unit->path(m_folder + '/' + g_SavedFSInfo.currFileName));
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_unit = std::make_unique<SimFixture>();
        QVERIFY(m_unit->isValid());
        m_window = std::make_unique<MainWindow>();
        m_window->init();
        s = params::getInstance()->getParams();
        // The camera stops so that the test's frames stay in the slot.
        m_window->camera().stop();
        QVERIFY(!m_window->camera().isRunning());
        // The periodic check finds the card and reads it a second later; the
        // cases start in live view after that.
        QTRY_VERIFY_WITH_TIMEOUT(m_window->findChild<QPushButton*>("btn_menu_Capture")->isEnabled(), scaledMs(10000));
        QTRY_COMPARE_WITH_TIMEOUT(m_window->mainState(), eStateLive, scaledMs(5000));
        CreateDCIMStructure(QString());
        m_folder = g_SavedFSInfo.currRootDirectory;
    }
    void cleanupTestCase()
    {
        m_window.reset();
        m_unit.reset();
    }

    void numberNameAndLog()
    {
        publishGradientFrame();
        const QImage picture = capture(7);
        QCOMPARE(picture.size(), QSize(720, 600));
        QCOMPARE(g_SavedFSInfo.currFileName, QStringLiteral("KOLV0007.jpg"));
        QCOMPARE(g_SavedFSInfo.currDCIMIndex, qint16(8));
        QCOMPARE(m_window->mainState(), eStateCaptureWindowEntry);
        QCOMPARE(QImageReader(m_unit->path(m_folder + "/KOLV0007.jpg")).format(), QByteArray("jpeg"));
        const QString name = m_folder.section('/', -1);
        QVERIFY(readFile(m_unit->path(m_folder + "/" + name + ".txt")).contains("  [+] KOLV0007.jpg\n"));
        QVERIFY(readFile(m_unit->path(m_folder + "/" + name + ".html")).contains("<a href=\"KOLV0007.jpg\">KOLV0007.jpg</a>"));
    }

    // The saving box shows the new picture's name and thumbnail through the
    // pause after it, and goes with the pause.
    void theSavingBoxShowsThePictureDuringThePause()
    {
        QWidget* box = m_window->findChild<QWidget*>("frm_saving_information");
        publishGradientFrame();
        capture(40);
        QCOMPARE(m_window->mainState(), eStateCaptureWindowEntry);
        QVERIFY(box->isVisibleTo(m_window.get()));
        QCOMPARE(label("lbl_saving_filename")->text(), g_SavedFSInfo.currFileName);
        const QImage thumbnail = label("lbl_saving_thumbnail")->pixmap().toImage();
        QVERIFY(!thumbnail.isNull());
        QVERIFY(thumbnail.width() <= 128 && thumbnail.height() <= 106);
        QTRY_COMPARE_WITH_TIMEOUT(m_window->mainState(), eStateLive, scaledMs(5000));
        QVERIFY(!box->isVisibleTo(m_window.get()));
    }

    // A number whose name a file has meanwhile (put there over USB, the
    // folder not read again) is passed over; that file keeps its bytes.
    void aTakenNumberIsPassedOver()
    {
        const QString taken = m_unit->path(m_folder + "/KOLV10000.jpg");
        QFile other(taken);
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("not the unit's");
        other.close();
        publishGradientFrame();
        QCOMPARE(capture(10000).size(), QSize(720, 600));
        QCOMPARE(g_SavedFSInfo.currFileName, QStringLiteral("KOLV10001.jpg"));
        QCOMPARE(int(g_SavedFSInfo.currDCIMIndex), 10002);
        QCOMPARE(readFile(taken), QByteArray("not the unit's"));
        const QString log = m_folder + "/" + m_folder.section('/', -1) + ".txt";
        QVERIFY(readFile(m_unit->path(log)).contains("  [+] KOLV10001.jpg\n"));
    }

    // The log's row carries the length the screen shows: after a counter
    // reset, in feet, and behind the point of the reset.
    void theLogCarriesTheLengthShown_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("offset");
        QTest::addColumn<bool>("feet");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("logged");
        QTest::newRow("metres") << 1234 << 0 << false << "12.34 m" << "012.34";
        QTest::newRow("after a reset") << 1234 << 1000 << false << "2.34 m" << "002.34";
        QTest::newRow("feet") << 1000 << 0 << true << "32.81 ft" << "032.81";
        QTest::newRow("behind the reset") << 500 << 1000 << false << "-5.00 m" << "-005.00";
    }
    void theLogCarriesTheLengthShown()
    {
        QFETCH(int, count);
        QFETCH(int, offset);
        QFETCH(bool, feet);
        QFETCH(QString, shown);
        QFETCH(QString, logged);
        m_window->cable().resetAt(quint16(offset));
        s->UnitofMeasure = feet ? eFeet : eMeter;
        QVERIFY(m_unit->unit().setBoard("cable", count));
        QTRY_COMPARE_WITH_TIMEOUT(label("lbl_CableLength")->text(), shown, scaledMs(5000));
        publishGradientFrame();
        capture(30);
        m_window->cable().resetAt(0);
        s->UnitofMeasure = eMeter;
        const QString log = m_folder + "/" + m_folder.section('/', -1) + ".txt";
        const QList<QByteArray> lines = readFile(m_unit->path(log)).trimmed().split('\n');
        QVERIFY2(lines.last().startsWith(logged.toUtf8() + ' '), lines.last().constData());
        QVERIFY(lines.last().endsWith("[+] " + g_SavedFSInfo.currFileName.toUtf8()));
    }

    void zoomWindowFillsThePictureArea_data()
    {
        QTest::addColumn<int>("zoom");
        QTest::addColumn<QPoint>("topLeft");
        QTest::addColumn<QPoint>("bottomRight");
        QTest::newRow("no zoom") << 0 << QPoint(0, 0) << QPoint(719, 575);
        QTest::newRow("step 10") << 10 << QPoint(200, 160) << QPoint(519, 415);
    }
    void zoomWindowFillsThePictureArea()
    {
        QFETCH(int, zoom);
        QFETCH(QPoint, topLeft);
        QFETCH(QPoint, bottomRight);
        m_window->camera().setZoomStep(quint8(zoom));
        publishGradientFrame();
        const QImage picture = capture(20 + zoom);
        m_window->camera().setZoomStep(0);
        // JPEG and RGB565 each cost a few steps of accuracy.
        const auto near = [](QPoint a, QPoint b) { return (a - b).manhattanLength() <= 40; };
        QVERIFY2(near(frameSourceOf(picture, 4, 24 + 4), topLeft), "top left of the picture area");
        QVERIFY2(near(frameSourceOf(picture, 715, 595), bottomRight), "bottom right of the picture area");
        QVERIFY(near(frameSourceOf(picture, 360, 24 + 288), (topLeft + bottomRight) / 2));
    }

    void textsAtTheirPlaces_data()
    {
        QTest::addColumn<bool>("stamp");
        QTest::addColumn<QString>("cable");
        QTest::addColumn<QString>("damage");
        QTest::newRow("all texts") << true << "12.34 m" << "Crack";
        QTest::newRow("stamp off") << false << "12.34 m" << "Crack";
        QTest::newRow("empty texts") << false << "" << "";
    }
    void textsAtTheirPlaces()
    {
        QFETCH(bool, stamp);
        QFETCH(QString, cable);
        QFETCH(QString, damage);
        s->bDateTimeStamp = stamp;
        label("lbl_CableLength")->setText(cable);
        label("lbl_DamageCatelogText")->setText(damage);
        publishFrameOf(Qt::black);
        const QImage picture = capture(40);
        QCOMPARE(brightPixels(picture, QRect(442, 4, 90, 16)) > 10, !cable.isEmpty());
        QCOMPARE(brightPixels(picture, QRect(568, 4, 140, 16)) > 10, stamp);
        QCOMPARE(brightPixels(picture, QRect(2, 574, 120, 18)) > 10, !damage.isEmpty());
        s->bDateTimeStamp = 1;
    }

    // On a white picture the description lies on a dark band; the date stamp
    // in the top bar ends inside the picture.
    void textsReadOnAWhitePicture()
    {
        s->bDateTimeStamp = 1;
        label("lbl_CableLength")->setText("12.34 m");
        label("lbl_DamageCatelogText")->setText("Crack in the pipe wall");
        publishFrameOf(Qt::white);
        const QImage picture = capture(45);
        QCOMPARE(picture.size(), QSize(720, 600));
        const TextBand description = readTextBand(picture, QRect(0, 540, 420, 60));
        QVERIFY2(description.reads(), qPrintable(describe(description)));
        int stampEnd = -1;
        for (int y = 0; y < 24; ++y)
            for (int x = 568; x < 720; ++x)
                if (qGray(picture.pixel(x, y)) > 200)
                    stampEnd = qMax(stampEnd, x);
        QVERIFY2(stampEnd > 680 && stampEnd < 712, qPrintable(QString::number(stampEnd)));
    }

    void unsavedPictureIsNeitherLoggedNorNumbered()
    {
        const QString name = m_folder.section('/', -1);
        const QByteArray logBefore = readFile(m_unit->path(m_folder + "/" + name + ".txt"));
        g_SavedFSInfo.currRootDirectory = m_folder + "/gone";
        g_SavedFSInfo.currDCIMIndex = 50;
        m_window->ChangeMainState(eStateLiveSavingStill);
        g_SavedFSInfo.currRootDirectory = m_folder;
        // The notice waits for the operator, and only then live view comes back.
        QTRY_VERIFY(QApplication::activeModalWidget());
        QCOMPARE(QApplication::activeModalWidget()->metaObject()->className(), "ConfirmationBox");
        QCOMPARE(m_window->mainState(), eStateLiveSavingStill);
        QApplication::activeModalWidget()->close();
        QCOMPARE(g_SavedFSInfo.currDCIMIndex, qint16(50));
        QCOMPARE(readFile(m_unit->path(m_folder + "/" + name + ".txt")), logBefore);
        QCOMPARE(m_window->mainState(), eStateLive);
    }

    // The live view zooms before its frames reach the slot: the picture shows
    // the frame as the screen does, not zoomed a second time.
    void liveViewPictureIsZoomedOnce()
    {
        CameraPipeline& camera = m_window->camera();
        camera.showView();
        QVERIFY(camera.isRunning());
        auto* zoomPlus = m_window->findChild<QPushButton*>("btn_menu_zoom_plus");
        // After the last capture's pause the buttons take presses again.
        QTRY_VERIFY_WITH_TIMEOUT(zoomPlus->isEnabled(), 3000);
        QCOMPARE(m_window->mainState(), eStateLive);
        for (int press = 0; press < 10; ++press)
            zoomPlus->click();
        QCOMPARE(m_window->camera().zoomStep(), 10);
        // Frames of the new crop come through; then the camera holds still.
        for (int frame = 0; frame < 5; ++frame) {
            g_InputFrameReady = false;
            QTRY_VERIFY(g_InputFrameReady.load());
        }
        gst_element_set_state(camera.pipeline().element(), GST_STATE_PAUSED);
        QTRY_COMPARE(GST_STATE(camera.pipeline().element()), GST_STATE_PAUSED);
        const QImage frame = copyNewestFrame().convertToFormat(QImage::Format_RGB32);

        const QImage picture = capture(60);
        camera.release();
        m_window->camera().setZoomStep(0);
        QCOMPARE(copyNewestFrame().convertToFormat(QImage::Format_RGB32), frame);
        const double difference = meanDifference(picture, frame);
        QVERIFY2(difference < 8, qPrintable(QString::number(difference)));
    }
};

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    TestStillCapture test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_stillcapture.moc"
