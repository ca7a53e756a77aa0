// CPU time of recording 30 s with microphone sound: the application process
// (kolva4 on a simulated unit, driven through its control socket as a finger:
// video mode, capture button, 30 s, capture button again) against
// gst-launch-1.0 running the same description on the same simulated source and
// microphone for 30 s, in alternating turns. Each process is counted with its
// children (utime, stime, cutime and cstime of /proc/<pid>/stat) over the 30 s
// from the recording's start. And the cost of storing the file on the card
// every two seconds: the same description in this process with that sync and
// without, in turns.

#include "bench/gstlaunch.h"
#include "media/cardsync.h"
#include "media/frameslot.h"
#include "media/gst_videoinput.h"
#include "platform/gstplatform.h"
#include "tests/support/runningunit.h"
#include "tests/support/simfixture.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <unistd.h>

namespace {

constexpr int kRecordingMs = 30000;
constexpr int kTurns = 3;

// User plus system CPU time of a process and of its children that have ended, in seconds.
double cpuSecondsWithChildren(qint64 pid)
{
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // Fields after the command name in parentheses: state is the 3rd, utime the
    // 14th, stime, cutime and cstime the three after it.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 15)
        return -1;
    qint64 ticks = 0;
    for (int field = 11; field <= 14; ++field)
        ticks += fields.at(field).toLongLong();
    return double(ticks) / double(sysconf(_SC_CLK_TCK));
}

// The texts the application burns into a recording, as CameraPipeline::applyOverlays sets them.
QString withOverlaySettings(QString description, const QString& cableLength)
{
    const QString band = "halignment=position valignment=position xpos=0 ypos=0 shaded-background=true "
                         "shading-value=160 ";
    description.replace("textoverlay name=damageCatelog ",
                        "textoverlay name=damageCatelog font-desc=\"Sans 12\" " + band + "deltax=2 deltay=554 text=\"\" ");
    description.replace("textoverlay name=meterCount ", "textoverlay name=meterCount font-desc=\"Sans 14\" " + band
                                                            + "deltax=2 deltay=2 text=\"" + cableLength + "\" ");
    description.replace("clockoverlay name=timeDateStamp ",
                        "clockoverlay name=timeDateStamp font-desc=\"Sans 12\" halignment=position "
                        "valignment=position xpos=1 ypos=0 deltax=-12 deltay=4 shaded-background=true "
                        "shading-value=160 time-format=\"%H:%M %d.%m.%Y\" silent=false ");
    return description;
}

QString median(QList<double> values, const char* format)
{
    std::sort(values.begin(), values.end());
    return QString::asprintf(format, values.at(values.size() / 2)) + " ("
           + QString::asprintf(format, values.first()) + " to " + QString::asprintf(format, values.last()) + ")";
}

}  // namespace

class BenchRecording : public QObject {
    Q_OBJECT

    QTemporaryDir m_files;
    QString m_cableLength;

    // The application records 30 s from its capture button; its CPU seconds over them.
    void applicationTurn(double* cpu)
    {
        SimFixture unit;
        QVERIFY(unit.isValid());
        RunningUnit app(unit.root(), KOLVA4_BINARY);
        QVERIFY2(app.startWithCardRead(), app.output().constData());
        QVERIFY(app.click("btn_menu_CaptureModeSelect"));
        QCOMPARE(app.iconOf("btn_menu_CaptureModeSelect"),
                 QStringLiteral(":/MyGraphicResources/graphics/btn_capturemode_video.png"));
        m_cableLength = app.textOf("lbl_CableLength");
        QFile idFile(unit.path("/run/kolva4.pid"));
        QVERIFY(idFile.open(QIODevice::ReadOnly));
        const qint64 pid = idFile.readAll().trimmed().toLongLong();
        QVERIFY(pid > 0);
        QVERIFY(app.click("btn_menu_Capture"));
        QVERIFY(app.waitState("eStateLiveSavingMovie", 10000));
        const double start = cpuSecondsWithChildren(pid);
        // Nothing is asked of the application while it records.
        QTest::qWait(kRecordingMs);
        *cpu = cpuSecondsWithChildren(pid) - start;
        QVERIFY(app.click("btn_menu_Capture"));
        QVERIFY(app.waitState("eStateLive", 30000));
        const QDir folder(unit.path("/media/mmcblk1p1/DCIM/100KOLVA/" + QDate::currentDate().toString("ddMMyyyy")));
        const QFileInfoList videos = folder.entryInfoList({"KOLV*.avi"}, QDir::Files);
        QCOMPARE(videos.size(), 1);
        QVERIFY(videos.first().size() > 0);
    }

    // gst-launch-1.0 runs the application's recording description for 30 s; its CPU seconds over them.
    void gstLaunchTurn(int turn, double* cpu)
    {
        SimFixture unit;
        QVERIFY(unit.isValid());
        // Nobody pulls gst-launch's appsink: keep only the newest frame there.
        const QString file = unit.path("/media/mmcblk1p1/DCIM/gst-launch.avi");
        QString description = withOverlaySettings(
            platform::adaptPipelineDescription(CameraPipeline::description(eGSTStateRecordingWithAudio)),
            m_cableLength);
        description.replace("appsink name=appsink", "appsink name=appsink max-buffers=1 drop=true wait-on-eos=false");
        description += "location=" + file;
        if (turn == 0)
            qInfo("gst-launch-1.0 -e %s", qPrintable(description));
        QProcess launch;
        QByteArray output;
        startGstLaunch(launch, "-e", description, unit.root(), &output);
        QVERIFY(launch.waitForStarted());
        QTRY_VERIFY2_WITH_TIMEOUT(output.contains("Setting pipeline to PLAYING"), output.constData(), 20000);
        const double start = cpuSecondsWithChildren(launch.processId());
        QTest::qWait(kRecordingMs);
        *cpu = cpuSecondsWithChildren(launch.processId()) - start;
        ::kill(pid_t(launch.processId()), SIGINT);
        QSignalSpy finished(&launch, &QProcess::finished);
        QVERIFY2(finished.wait(30000), output.constData());
        QVERIFY2(QFileInfo(file).size() > 0, output.constData());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        gst_init(nullptr, nullptr);
        platform::registerMediaElements();
        allocateFrameSlots();
    }

    void applicationAgainstGstLaunch()
    {
        QList<double> application;
        QList<double> launch;
        QList<double> ratios;
        for (int turn = 0; turn < kTurns; ++turn) {
            double own = 0;
            double reference = 0;
            applicationTurn(&own);
            if (QTest::currentTestFailed())
                return;
            gstLaunchTurn(turn, &reference);
            if (QTest::currentTestFailed())
                return;
            QVERIFY(reference > 0);
            application << own;
            launch << reference;
            ratios << own / reference;
            qInfo("turn %d: application %.2f s CPU, gst-launch-1.0 %.2f s CPU, ratio %.3f", turn + 1, own, reference,
                  own / reference);
        }
        qInfo("recording %d s with microphone, CPU with children: application %s s, gst-launch-1.0 %s s, "
              "ratio %s (median of %d turns; range)",
              kRecordingMs / 1000, qPrintable(median(application, "%.2f")), qPrintable(median(launch, "%.2f")),
              qPrintable(median(ratios, "%.3f")), kTurns);
    }

    // What storing the file on the card every two seconds costs: the recording
    // description run in this process with the card sync and without, in turns.
    void cardSyncAgainstNone()
    {
        SimFixture unit;
        QVERIFY(unit.isValid());
        double withSync = 0;
        double without = 0;
        for (int round = 0; round < 2; ++round) {
            for (const bool sync : {true, false}) {
                const QString file = m_files.filePath(QString("sync-%1-%2.avi").arg(sync).arg(round));
                const QString description =
                    platform::adaptPipelineDescription(CameraPipeline::description(eGSTStateRecordingWithAudio))
                        .replace("appsink name=appsink", "appsink name=appsink max-buffers=1 drop=true wait-on-eos=false")
                    + "location=" + file;
                GError* error = nullptr;
                GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
                QVERIFY2(pipeline && !error, error ? error->message : "no pipeline");
                GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "avifilename");
                if (sync)
                    syncToCardWhileWriting(sink, file);
                gst_object_unref(sink);
                gst_element_set_state(pipeline, GST_STATE_PLAYING);
                QVERIFY(gst_element_get_state(pipeline, nullptr, nullptr, 10 * GST_SECOND) != GST_STATE_CHANGE_FAILURE);
                const double start = cpuSecondsWithChildren(QCoreApplication::applicationPid());
                QTest::qWait(kRecordingMs / 2);
                (sync ? withSync : without) += cpuSecondsWithChildren(QCoreApplication::applicationPid()) - start;
                gst_element_send_event(pipeline, gst_event_new_eos());
                GstBus* bus = gst_element_get_bus(pipeline);
                GstMessage* end =
                    gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
                gst_object_unref(bus);
                QVERIFY(end && GST_MESSAGE_TYPE(end) == GST_MESSAGE_EOS);
                gst_message_unref(end);
                gst_element_set_state(pipeline, GST_STATE_NULL);
                gst_object_unref(pipeline);
                QVERIFY(QFileInfo(file).size() > 0);
            }
        }
        qInfo("recording %d s twice with microphone: card sync every 2 s %.2f s CPU, none %.2f s CPU, ratio %.3f",
              kRecordingMs / 2000, withSync, without, without > 0 ? withSync / without : 0.0);
    }
};

QTEST_GUILESS_MAIN(BenchRecording)
#include "bench_recording.moc"
