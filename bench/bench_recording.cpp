// CPU time of recording 20 s with microphone sound: the application's camera
// pipeline (with its frame hand-off) against gst-launch-1.0 running the same
// description on the same simulated source and microphone. Both are measured
// from the pipeline playing to the end of stream, from /proc/<pid>/stat. And
// the cost of storing the file on the card every two seconds: the same
// description in this process with that sync and without, in turns.

#include "media/cardsync.h"
#include "media/frameslot.h"
#include "media/gst_videoinput.h"
#include "platform/gstplatform.h"
#include "tests/support/simfixture.h"

#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <unistd.h>

namespace {

constexpr int kRecordingMs = 20000;

// User plus system CPU time of a process in seconds.
double cpuSeconds(qint64 pid)
{
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // Fields after the command name in parentheses: state is the 3rd, utime the 14th.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

}  // namespace

class BenchRecording : public QObject {
    Q_OBJECT

    SimFixture m_unit;
    QTemporaryDir m_files;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_unit.isValid());
        QVERIFY(m_files.isValid());
        gst_init(nullptr, nullptr);
        platform::registerMediaElements();
        allocateFrameSlots();
    }

    void applicationAgainstGstLaunch()
    {
        CameraPipeline camera;
        camera.setSoundRecorded(true);
        camera.showView();
        QTRY_VERIFY_WITH_TIMEOUT(g_InputFrameReady, 10000);
        const QString ownFile = m_files.filePath("application.avi");
        QSignalSpy recording(&camera, &CameraPipeline::recordingStarted);
        QSignalSpy recorded(&camera, &CameraPipeline::recordingFinished);
        camera.startRecording(ownFile);
        QTRY_VERIFY_WITH_TIMEOUT(!recording.isEmpty(), 10000);
        const double ownStart = cpuSeconds(QCoreApplication::applicationPid());
        QTest::qWait(kRecordingMs);
        const double ownCpu = cpuSeconds(QCoreApplication::applicationPid()) - ownStart;
        camera.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!recorded.isEmpty(), 30000);
        QVERIFY(!camera.isRunning());
        QVERIFY(QFileInfo(ownFile).size() > 0);

        // Nobody pulls gst-launch's appsink: keep only the newest frame there.
        const QString launchFile = m_files.filePath("gst-launch.avi");
        QString description =
            platform::adaptPipelineDescription(CameraPipeline::description(eGSTStateRecordingWithAudio));
        description.replace("appsink name=appsink",
                            "appsink name=appsink max-buffers=1 drop=true wait-on-eos=false");
        description += "location=" + launchFile;
        QProcess launch;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("GST_PLUGIN_PATH", KOLVA_BENCH_PLUGIN_DIR);
        environment.insert("KOLVA_SIM_ROOT", m_unit.root());
        launch.setProcessEnvironment(environment);
        launch.setProcessChannelMode(QProcess::MergedChannels);
        QByteArray output;
        connect(&launch, &QProcess::readyRead, this, [&] { output += launch.readAll(); });
        // gst-launch-1.0 quotes an argument that holds blanks: one word each.
        launch.start("gst-launch-1.0", QStringList{"-e"} + description.split(' ', Qt::SkipEmptyParts));
        QVERIFY(launch.waitForStarted());
        QTRY_VERIFY2_WITH_TIMEOUT(output.contains("Setting pipeline to PLAYING"), output.constData(), 20000);
        const double launchStart = cpuSeconds(launch.processId());
        QTest::qWait(kRecordingMs);
        const double launchCpu = cpuSeconds(launch.processId()) - launchStart;
        ::kill(pid_t(launch.processId()), SIGINT);
        QSignalSpy finished(&launch, &QProcess::finished);
        QVERIFY2(finished.wait(30000), output.constData());
        QVERIFY(QFileInfo(launchFile).size() > 0);

        qInfo("recording %d s with microphone: application %.2f s CPU, gst-launch-1.0 %.2f s CPU, ratio %.3f",
              kRecordingMs / 1000, ownCpu, launchCpu, launchCpu > 0 ? ownCpu / launchCpu : 0.0);
    }

    // What storing the file on the card every two seconds costs: the recording
    // description run in this process with the card sync and without, in turns.
    void cardSyncAgainstNone()
    {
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
                const double start = cpuSeconds(QCoreApplication::applicationPid());
                QTest::qWait(kRecordingMs / 2);
                (sync ? withSync : without) += cpuSeconds(QCoreApplication::applicationPid()) - start;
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
