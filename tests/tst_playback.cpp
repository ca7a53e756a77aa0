// Video file playback into the frame slot: Motion-JPEG AVI clips made with
// ffmpeg are played on a simulated unit; the frames are read back from the slot
// and the progress, pause and stop behaviour checked against the real pipeline.

#include "media/frameslot.h"
#include "media/gst_videoplayback.h"
#include "media/gstpointer.h"
#include "media/pipeline.h"
#include "platform/gstplatform.h"
#include "tests/support/probe.h"
#include "tests/support/simfixture.h"
#include "tests/support/stderrcapture.h"
#include "tests/support/timescale.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <gst/gst.h>

namespace {

// A clip whose left half is red and right half blue, so that a frame shows at
// once whether it is the clip's picture, scaled whole and laid out row by row.
// With `sound`, the clip also has an MP3 track of a 440 Hz tone, as the unit
// records with the microphone on.
bool makeClip(const QString& file, const QSize& size, int seconds, bool sound = false)
{
    // Serves as both the left edge and the width of the blue box: a clip 720 wide turns blue at
    // column 360, one 320 wide at column 160. The frame checks rely on this split lying in the
    // exact middle.
    const int half = size.width() / 2;
    // With -y ffmpeg replaces an existing file without asking; a prompt would otherwise hold up
    // the run.
    QStringList arguments{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                          QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                          QStringLiteral("color=c=red:size=%1x%2:rate=25").arg(size.width()).arg(size.height())};
    // ffmpeg applies options to the next file named, so this second input has to be added before
    // the output options that follow. Its codec choice comes after the last -i and therefore
    // counts for the output file.
    if (sound)
        arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
                  << QStringLiteral("sine=frequency=440:sample_rate=44100") << QStringLiteral("-c:a")
                  << QStringLiteral("libmp3lame");
    // Both generated sources run without end, so -t is what ends the clip, picture and sound
    // alike.
    arguments << QStringLiteral("-vf")
              << QStringLiteral("drawbox=x=%1:y=0:w=%1:h=%2:color=blue:t=fill").arg(half).arg(size.height())
              << QStringLiteral("-t") << QString::number(seconds) << QStringLiteral("-c:v")
              << QStringLiteral("mjpeg") << QStringLiteral("-q:v") << QStringLiteral("3")
              << QStringLiteral("-f") << QStringLiteral("avi") << file;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
    // waitForFinished() is also false when ffmpeg could not be started, so a machine without it
    // gets false here rather than a stale exit code.
    return ffmpeg.waitForFinished(scaledMs(60000)) && ffmpeg.exitCode() == 0;
}

// The file's duration in nanoseconds, as the main window learns it beforehand.
long double durationOf(const QString& file)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                   QStringLiteral("format=duration"), QStringLiteral("-of"),
                   QStringLiteral("default=nw=1:nk=1"), file});
    if (!ffprobe.waitForFinished(scaledMs(30000)))
        return 0;
    // Seconds become nanoseconds: 3 s gives 3e9. Output that is no number reads as 0, the same
    // result as a timeout.
    return (long double)(ffprobe.readAllStandardOutput().trimmed().toDouble()) * 1e9L;
}

// The seconds of the file's sound track, as ffprobe reads them; negative without one.
double soundTrackSeconds(const QString& file)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                   QStringLiteral("a"), QStringLiteral("-show_streams"), QStringLiteral("-of"), QStringLiteral("json"),
                   file});
    if (!ffprobe.waitForFinished(scaledMs(30000)) || ffprobe.exitCode() != 0)
        return -1;
    const QJsonArray streams =
        QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object().value(QStringLiteral("streams")).toArray();
    return streams.isEmpty() ? -1
                             : streams.first().toObject().value(QStringLiteral("duration")).toString().toDouble();
}

// Gives -1 while there is no pipeline or it cannot tell its position yet, so a polling check such
// as "position > 0" simply stays false until playback is under way.
gint64 playbackPosition()
{
    GstElement* playbin = videoPlaybackPipeline()->element();
    gint64 position = -1;
    if (!playbin || !gst_element_query_position(playbin, GST_FORMAT_TIME, &position))
        return -1;
    return position;
}

// GStreamer may finish a state change in the background. gst_element_get_state() waits until it is
// done, or until the scaled 5 s are over, and then reports the state reached.
GstState settledState()
{
    GstState state = GST_STATE_VOID_PENDING;
    gst_element_get_state(videoPlaybackPipeline()->element(), &state, nullptr,
                          GstClockTime(scaledMs(5000)) * GST_MSECOND);
    return state;
}

// The limits leave room for the small colour shifts of JPEG coding and YUV conversion; an exact
// match with pure red would fail.
bool isRed(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60;
}

bool isBlue(QRgb pixel)
{
    return qBlue(pixel) > 200 && qRed(pixel) < 60 && qGreen(pixel) < 60;
}

// GObject calls this while the object is being disposed of, so the object is left untouched and
// only the caller's flag is set. The flag has to outlive the object.
void markFinalized(gpointer finalized, GObject*)
{
    *static_cast<bool*>(finalized) = true;
}

}  // namespace

// The tests share one playback pipeline and its global state variables, so each of them starts its
// own playback and cleanup() stops it again.
class TestPlayback : public QObject {
    Q_OBJECT

    SimFixture m_sim;
    // 3 s without sound at 720 x 576; the small clip has the same length but must be scaled up.
    // Two of the file names contain a space, so such paths are played too.
    QString m_clip;
    QString m_smallClip;
    QString m_soundClip;

    // ffprobe has finished before playback starts, because both arguments are evaluated first. The
    // qPrintable() buffer lives only until the call returns.
    void play(const QString& file) { gst_VideoPlayback(qPrintable(file), durationOf(file)); }

private Q_SLOTS:
    void initTestCase()
    {
        // A failed check here makes Qt Test skip the test functions, so they can count on
        // GStreamer, the frame slots and all three clips being there.
        QVERIFY(m_sim.isValid());
        gst_init(nullptr, nullptr);
        platform::registerMediaElements();
        allocateFrameSlots();
        m_clip = m_sim.root() + QStringLiteral("/clip.avi");
        m_smallClip = m_sim.root() + QStringLiteral("/small clip.avi");
        QVERIFY(makeClip(m_clip, QSize(720, 576), 3));
        QVERIFY(makeClip(m_smallClip, QSize(320, 240), 3));
        m_soundClip = m_sim.root() + QStringLiteral("/sound clip.avi");
        QVERIFY(makeClip(m_soundClip, QSize(720, 576), 2, true));
    }

    // Runs after each test function and each data row, even when a check failed halfway, so no
    // playback runs on into the next one.
    void cleanup() { gst_StopVideoFilePipeline(); }

    void playsToTheEnd()
    {
        play(m_clip);
        // The state already reads Playing when the call returns; the wait below then processes
        // events until the clip has ended.
        QCOMPARE(g_GstreamerVideoPlaybackPipelineState, eGSTStatePlaying);
        QTRY_COMPARE_WITH_TIMEOUT(g_GstreamerVideoPlaybackPipelineState, eGSTStateReady, scaledMs(15000));
        // The last progress value may fall up to 5 short of 100 but may not pass it.
        QVERIFY2(g_PercentPlayback >= 95 && g_PercentPlayback <= 100,
                 qPrintable(QString::number(g_PercentPlayback)));
        // The pipeline is taken down at the end of the clip without a stop call.
        QVERIFY(!videoPlaybackPipeline()->isBuilt());
    }

    // The sound track goes to the unit's headphones, and a clip with sound
    // plays to its end like one without.
    void soundTrackIsHeardInTheHeadphones()
    {
        const QString headphones = m_sim.path(QStringLiteral("/sim/audio/headphones.wav"));
        // Removes a recording left by an earlier run, so that the length measured below comes from
        // this playback alone.
        QFile::remove(headphones);
        play(m_soundClip);
        QTRY_COMPARE_WITH_TIMEOUT(g_GstreamerVideoPlaybackPipelineState, eGSTStateReady, scaledMs(15000));
        // The whole track, no more and no less.
        const double heard = videoSeconds(headphones);
        // The track is measured instead of taking the 2 s asked for: MP3 is coded in frames of
        // 1152 samples, about 26 ms at 44.1 kHz, so its length can be off by far more than the 1
        // ms allowed here.
        const double track = soundTrackSeconds(m_soundClip);
        QVERIFY2(qAbs(heard - track) < 1e-3, qPrintable(QStringLiteral("heard %1 s of %2 s").arg(heard).arg(track)));
        // A silent recording of the right length would pass the check above, hence the look at the
        // loudest sample.
        QVERIFY2(peakSample(headphones) > 2000, "the headphones stayed silent");
    }

    void framesShowTheClipWhole_data()
    {
        QTest::addColumn<bool>("small");
        QTest::newRow("720 x 576") << false;
        QTest::newRow("320 x 240, scaled") << true;
    }

    void framesShowTheClipWhole()
    {
        QFETCH(bool, small);
        // Cleared before playing; a flag left set by an earlier playback would end the wait at
        // once with an old picture.
        g_InputFrameReady = false;
        play(small ? m_smallClip : m_clip);
        QTRY_VERIFY_WITH_TIMEOUT(g_InputFrameReady, scaledMs(10000));
        const QImage frame = copyNewestFrame();
        QCOMPARE(frame.size(), QSize(kFrameWidth, kFrameHeight));
        // The colours meet at column 360, also for the small clip, where column 160 is scaled by
        // 720/320 = 2.25. Columns 330 and 390 keep 30 pixels away from the blurred edge, and rows
        // 4 and 571 would show black bars or a picture that is cut off or skewed.
        for (int y : {4, 100, 288, 450, 571}) {
            for (int x : {10, 180, 330})
                QVERIFY2(isRed(frame.pixel(x, y)), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            for (int x : {390, 540, 710})
                QVERIFY2(isBlue(frame.pixel(x, y)), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        }
    }

    void playAfterPauseContinues()
    {
        play(m_clip);
        // Pausing only after a full second makes a restart from the beginning distinguishable from
        // a continued playback.
        QTRY_VERIFY_WITH_TIMEOUT(playbackPosition() >= GST_SECOND, scaledMs(10000));
        gst_PauseVideoFilePipeline();
        QCOMPARE(g_GstreamerVideoPlaybackPipelineState, eGSTStatePaused);
        // The global state changes with the call, the pipeline possibly later, so the position is
        // read only once the pipeline has settled.
        QCOMPARE(settledState(), GST_STATE_PAUSED);
        const gint64 paused = playbackPosition();
        QVERIFY(paused >= GST_SECOND);

        gst_PlayVideoFilePipeline();
        QCOMPARE(g_GstreamerVideoPlaybackPipelineState, eGSTStatePlaying);
        QCOMPARE(settledState(), GST_STATE_PLAYING);
        // Paused at 1.2 s, playback may resume from 1.15 s on, while a restart near 0 fails. The
        // next check wants more than 1.4 s, which shows that the clip is really moving.
        QVERIFY(playbackPosition() >= paused - 50 * GST_MSECOND);
        QTRY_VERIFY_WITH_TIMEOUT(playbackPosition() > paused + 200 * GST_MSECOND, scaledMs(5000));
    }

    void stopLeavesAnEndedOrFailedPlayback_data()
    {
        QTest::addColumn<bool>("missingFile");
        QTest::addColumn<int>("endState");
        QTest::newRow("played to the end") << false << int(eGSTStateReady);
        QTest::newRow("file missing") << true << int(eGSTStateError);
    }

    // Stopping must not overwrite the outcome: Ready and Error survive it, whereas stopping a
    // running clip gives Null, as the next test checks.
    void stopLeavesAnEndedOrFailedPlayback()
    {
        QFETCH(bool, missingFile);
        QFETCH(int, endState);
        // Calls the player directly, since there is no file whose duration could be read; 1e9
        // stands for one second.
        if (missingFile)
            gst_VideoPlayback(qPrintable(m_sim.root() + QStringLiteral("/none.avi")), 1e9L);
        else
            play(m_clip);
        QTRY_COMPARE_WITH_TIMEOUT(int(g_GstreamerVideoPlaybackPipelineState), endState, scaledMs(15000));
        gst_StopVideoFilePipeline();
        QCOMPARE(int(g_GstreamerVideoPlaybackPipelineState), endState);
    }

    void stopReleasesThePlaybackAndTheNextOnePlays()
    {
        play(m_clip);
        QTRY_VERIFY_WITH_TIMEOUT(playbackPosition() > 0, scaledMs(10000));
        bool finalized = false;
        // A weak reference does not keep the element alive. The flag is checked right after the
        // stop call with no events processed in between, so the last reference has to go within
        // that call.
        g_object_weak_ref(G_OBJECT(videoPlaybackPipeline()->element()), markFinalized, &finalized);
        gst_StopVideoFilePipeline();
        QCOMPARE(g_GstreamerVideoPlaybackPipelineState, eGSTStateNull);
        QVERIFY(finalized);

        g_InputFrameReady = false;
        play(m_clip);
        QTRY_VERIFY_WITH_TIMEOUT(g_InputFrameReady, scaledMs(10000));
    }

    // A warning fails a playback as an error does.
    void aWarningOrAnErrorFailsThePlayback_data()
    {
        QTest::addColumn<bool>("warning");
        QTest::newRow("warning") << true;
        QTest::newRow("error") << false;
    }

    void aWarningOrAnErrorFailsThePlayback()
    {
        QFETCH(bool, warning);
        play(m_clip);
        QTRY_VERIFY_WITH_TIMEOUT(playbackPosition() > 0, scaledMs(10000));
        const GstPointer<GstElement> sink = videoPlaybackPipeline()->child("video_sink");
        QVERIFY(sink);
        g_autoptr(GError) trouble = g_error_new_literal(GST_STREAM_ERROR, GST_STREAM_ERROR_DECODE, "frame lost");
        // The message is posted on behalf of the sink, so it takes the same way as a real one. The
        // message holds its own copy of the error and posting hands the message over, so only the
        // error itself is freed here, by g_autoptr.
        gst_element_post_message(sink.get(), warning ? gst_message_new_warning(GST_OBJECT(sink.get()), trouble, nullptr)
                                                     : gst_message_new_error(GST_OBJECT(sink.get()), trouble, nullptr));
        QTRY_COMPARE_WITH_TIMEOUT(g_GstreamerVideoPlaybackPipelineState, eGSTStateError, scaledMs(5000));
    }

    void missingElementEndsInError_data()
    {
        QTest::addColumn<QString>("factory");
        QTest::newRow("playbin") << QStringLiteral("playbin");
        QTest::newRow("appsink") << QStringLiteral("appsink");
    }

    void missingElementEndsInError()
    {
        QFETCH(QString, factory);
        GstRegistry* registry = gst_registry_get();
        // The lookup returns a reference of our own, which keeps the feature alive while it is out
        // of the registry.
        GstPluginFeature* feature = gst_registry_lookup_feature(registry, qPrintable(factory));
        QVERIFY(feature);
        gst_registry_remove_feature(registry, feature);

        StderrCapture errors;
        play(m_clip);
        const QString diagnostics = errors.text();
        // The registry is restored before the first check: a failing QCOMPARE returns at once, and
        // the element would then be missing for the rest of the run.
        gst_registry_add_feature(registry, feature);
        gst_object_unref(feature);

        QCOMPARE(g_GstreamerVideoPlaybackPipelineState, eGSTStateError);
        QVERIFY(!videoPlaybackPipeline()->isBuilt());
        // The diagnostics must name the missing element in double quotes, for example "appsink".
        QVERIFY2(diagnostics.contains(QLatin1Char('"') + factory + QLatin1Char('"')),
                 qPrintable(diagnostics));
    }
};

QTEST_GUILESS_MAIN(TestPlayback)
#include "tst_playback.moc"
