// Touch to still saved: from the touch of the capture button in still mode
// (a click sent to kolva4 on a simulated unit through its control socket)
// until the numbered JPEG takes its name in the working folder (the rename that
// completes it), repeated; the one-second pause that follows by design is not
// counted. Against the goal of 20 ms, and against the picture's own work in
// this process: MainWindow::savePicture composing the newest camera frame,
// writing the JPEG and its log row.

#include "mainwindow/mainwindow.h"
#include "media/frameslot.h"
#include "media/gst_videoinput.h"
#include "sim/controlprotocol.h"
#include "storage/dcim.h"
#include "tests/support/runningunit.h"
#include "tests/support/simfixture.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QtTest>

#include <algorithm>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

constexpr int kPictures = 20;
constexpr double kGoalMs = 20.0;

QString median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return QString::asprintf("%.1f ms (%.1f to %.1f ms)", values.at(values.size() / 2), values.first(),
                             values.last());
}

// True once `fd` reports a numbered picture (KOLV....jpg) moved into its folder within `timeoutMs`.
bool waitForNumberedPicture(int fd, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    alignas(inotify_event) char events[4096];
    while (waited.elapsed() < timeoutMs) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, int(timeoutMs - waited.elapsed())) <= 0)
            return false;
        const ssize_t length = ::read(fd, events, sizeof events);
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            const QString name = event->len ? QString::fromLocal8Bit(event->name) : QString();
            if (name.startsWith("KOLV") && name.endsWith(".jpg"))
                return true;
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    return false;
}

}  // namespace

class BenchStillCapture : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void touchToStillSaved()
    {
        QList<double> touchToFile;
        {
            SimFixture unit;
            QVERIFY(unit.isValid());
            RunningUnit app(unit.root(), KOLVA4_BINARY);
            QVERIFY2(app.startWithCardRead(), app.output().constData());
            QCOMPARE(app.iconOf("btn_menu_CaptureModeSelect"),
                     QStringLiteral(":/MyGraphicResources/graphics/btn_capturemode_still.png"));
            const QString folder = unit.path("/media/mmcblk1p1/DCIM/100KOLVA/" + QDate::currentDate().toString("ddMMyyyy"));
            const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            QVERIFY(watch >= 0);
            QVERIFY(::inotify_add_watch(watch, QFile::encodeName(folder).constData(), IN_MOVED_TO) >= 0);
            QLocalSocket control;
            control.connectToServer(sim::controlSocketPath(unit.root()));
            QVERIFY(control.waitForConnected(5000));
            for (int picture = 0; picture < kPictures; ++picture) {
                QElapsedTimer clock;
                clock.start();
                control.write(sim::encodeControlRequest({"click", "btn_menu_Capture"}));
                QVERIFY(control.waitForBytesWritten(5000));
                QVERIFY(waitForNumberedPicture(watch, 5000));
                touchToFile << double(clock.nsecsElapsed()) / 1e6;
                while (!control.canReadLine())
                    QVERIFY(control.waitForReadyRead(5000));
                sim::ControlReply reply;
                QVERIFY(sim::decodeControlReply(control.readLine(), &reply));
                QVERIFY2(reply.ok, qPrintable(reply.text));
                QVERIFY(app.waitState("eStateLive", 5000));
            }
            ::close(watch);
        }

        QList<double> ownWork;
        {
            SimFixture unit;
            QVERIFY(unit.isValid());
            MainWindow window;
            window.init();
            // The window's own live view fills the frame slot with the camera's picture.
            QTRY_VERIFY_WITH_TIMEOUT(g_InputFrameReady, 10000);
            CreateDCIMStructure(QString());
            g_SavedFSInfo.currDCIMIndex = 1;
            for (int picture = 0; picture < kPictures; ++picture) {
                QElapsedTimer clock;
                clock.start();
                window.savePicture();
                ownWork << double(clock.nsecsElapsed()) / 1e6;
            }
            QCOMPARE(g_SavedFSInfo.currDCIMIndex, kPictures + 1);
        }

        qInfo("touch to still saved: %s over %d pictures, goal %.0f ms; composing and writing in-process (savePicture) "
              "%s",
              qPrintable(median(touchToFile)), kPictures, kGoalMs, qPrintable(median(ownWork)));
    }
};

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    BenchStillCapture bench;
    return QTest::qExec(&bench, argc, argv);
}

#include "bench_stillcapture.moc"
