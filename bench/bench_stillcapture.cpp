// Cost of one still picture from the frame slot to the JPEG on the card, with
// its operation-log entry.

#include "mainwindow/mainwindow.h"
#include "media/frameslot.h"
#include "media/gst_videoinput.h"
#include "storage/dcim.h"
#include "tests/support/simfixture.h"

#include <QApplication>
#include <QtTest>

#include <vector>

// Publishes one synthetic frame and lets QBENCHMARK repeat savePicture() on it, with the camera
// stopped first so that no live frame takes its place.
class BenchStillCapture : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void savePicture()
    {
        SimFixture unit;
        MainWindow window;
        window.init();
        window.camera().stop();
        QVERIFY(!window.camera().isRunning());
        CreateDCIMStructure(QString());
        std::vector<quint16> frame(kFrameWidth * kFrameHeight);
        // Noise compresses badly, so the JPEG encoder gets no easy flat areas. Pixel 1 becomes
        // 2654435761 >> 16 = 40503, pixel 2 wraps round to 15470.
        for (size_t i = 0; i < frame.size(); ++i)
            frame[i] = quint16(i * 2654435761u >> 16);
        publishFrame(reinterpret_cast<const uchar*>(frame.data()), kFrameBytes);
        // A known start value lets the last check prove that saving moved the index on.
        g_SavedFSInfo.currDCIMIndex = 1;
        QBENCHMARK {
            window.savePicture();
        }
        QVERIFY(g_SavedFSInfo.currDCIMIndex > 1);
    }
};

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    BenchStillCapture bench;
    return QTest::qExec(&bench, argc, argv);
}

#include "bench_stillcapture.moc"
