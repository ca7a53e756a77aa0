// Spoken notes on a simulated unit: notes recorded from the simulated
// microphone are judged with ffprobe, and a played note is heard in the file the
// simulated headphones write.

#include "media/gst_audioplayback.h"
#include "media/gst_audiorecord.h"
#include "media/gstpointer.h"
#include "media/pipeline.h"
#include "platform/gstplatform.h"
#include "tests/support/padtally.h"
#include "tests/support/probe.h"
#include "tests/support/simfixture.h"
#include "tests/support/stderrcapture.h"
#include "tests/support/timescale.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <gst/gst.h>

#include <algorithm>
#include <optional>

namespace {

// The program's standard output, or nothing when it failed.
std::optional<QByteArray> run(const QString& program, const QStringList& arguments)
{
    // A program that cannot be started, runs past the scaled minute or exits with a code other
    // than 0 gives nullopt, so callers need not tell these cases apart.
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(scaledMs(60000)) || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

// ffprobe's view of a file: the format and its first stream.
struct Probe {
    QString format;
    QString codec;
    double seconds = -1;
};

// When ffprobe fails, the empty output parses to an empty object. The result is then two empty
// strings and -1 seconds, which the callers' comparisons reject.
Probe probe(const QString& file)
{
    const QJsonObject json = QJsonDocument::fromJson(
        run(QStringLiteral("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_streams"),
             QStringLiteral("-show_format"), QStringLiteral("-of"), QStringLiteral("json"), file})
            .value_or(QByteArray()))
                                 .object();
    const QJsonObject format = json.value(QStringLiteral("format")).toObject();
    const QJsonObject stream =
        json.value(QStringLiteral("streams")).toArray().first().toObject();
    // ffprobe writes the duration as a JSON string, so it is read as text and converted; the
    // default "-1" applies when the entry is missing.
    return {format.value(QStringLiteral("format_name")).toString(),
            stream.value(QStringLiteral("codec_name")).toString(),
            format.value(QStringLiteral("duration")).toString(QStringLiteral("-1")).toDouble()};
}

// What reaches the recorder's encoder while the tally lives.
SoundTally heardByTheEncoder()
{
    // Listens at the encoder's input, ahead of the file, which gives the tests a length to hold
    // the written note against.
    const GstPointer<GstPad> input(
        gst_element_get_static_pad(audioRecordPipeline()->child("audioEncoder").get(), "sink"));
    return SoundTally(input.get());
}

// Weak reference callback: GObject calls it when the watched object is disposed of. The bool
// passed as user data must still exist at that moment.
void markFinalized(gpointer finalized, GObject*)
{
    *static_cast<bool*>(finalized) = true;
}

}  // namespace

// One simulated unit, one recorder and one tone serve the whole run. The recorder has to survive
// from note to note, while the player has to be released when it is stopped or replaced; the weak
// references below check the latter.
class TestAudioNotes : public QObject {
    Q_OBJECT

    SimFixture m_sim;
    // Kept for comparison: the same address at each note shows that the recorder was not built
    // again.
    GstElement* m_recorder = nullptr;
    QString m_tone;

    QString headphones() const { return m_sim.path(QStringLiteral("/sim/audio/headphones.wav")); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_sim.isValid());
        // gst_init() has to precede the other GStreamer calls, and the media elements are
        // registered before the recorder is built. The fixture, being a member, has already made
        // the simulation the running profile.
        gst_init(nullptr, nullptr);
        platform::registerMediaElements();
        gst_AudioRecordPipeline();
        QCOMPARE(g_GstreamerAudioRecordPipelineState, eGSTStateNull);
        m_recorder = audioRecordPipeline()->element();
        QVERIFY(m_recorder);
        // The note's file is written on the capture thread, and a shared host
        // may stall a write for longer than a capture buffer of the default
        // 200 ms holds; the recorder would then see an overrun.
        g_object_set(audioRecordPipeline()->child("audioSrc").get(), "buffer-time", gint64(2 * G_USEC_PER_SEC),
                     nullptr);

        // Two seconds of a 440 Hz tone as 16-bit PCM: a sound of known length for the playback
        // tests.
        m_tone = m_sim.root() + QStringLiteral("/tone.wav");
        QVERIFY(run(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                      QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("sine=frequency=440:duration=2:sample_rate=44100"),
                      QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"), m_tone}));
    }

    // Runs after each data row too, so a note that is still playing does not reach into the next
    // one.
    void cleanup() { gst_StopAudioPlaybacking(); }

    // Every note goes through the one pipeline built at start-up, its file
    // sink linked anew with the note's file.
    void noteIsAWavFileOfTheRecordedLength_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("first note") << QStringLiteral("0001.wav");
        QTest::newRow("next note") << QStringLiteral("0002.wav");
    }

    void noteIsAWavFileOfTheRecordedLength()
    {
        QFETCH(QString, name);
        const QString note = m_sim.root() + QLatin1Char('/') + name;
        // The tally is in place before the recording starts, so that the first sound is counted as
        // well.
        const SoundTally heard = heardByTheEncoder();
        StartAudioRecording(qPrintable(note));
        QCOMPARE(g_GstreamerAudioRecordPipelineState, eGSTStateRecordingAudio);
        QCOMPARE(audioRecordPipeline()->element(), m_recorder);
        // Waits for three seconds of sound rather than of clock time, so a slow machine takes
        // longer but records no less.
        QTRY_VERIFY_WITH_TIMEOUT(heard.seconds() >= 3.0, scaledMs(10000));

        gst_StopAudioRecording();
        // Idle again only once the end of stream has passed the encoder.
        QCOMPARE(g_GstreamerAudioRecordPipelineState, eGSTStateRecordingAudio);
        QTRY_COMPARE_WITH_TIMEOUT(g_GstreamerAudioRecordPipelineState, eGSTStateNull, scaledMs(10000));

        // The note holds all the sound that was recorded, and only that.
        const Probe recorded = probe(note);
        QCOMPARE(recorded.format, QStringLiteral("wav"));
        QVERIFY2(recorded.codec.startsWith(QLatin1String("pcm_")), qPrintable(recorded.codec));
        // The tally is read after the recorder has gone idle, so both lengths describe the
        // finished note; they may differ by less than a millisecond.
        QVERIFY2(qAbs(recorded.seconds - heard.seconds()) < 1e-3,
                 qPrintable(QStringLiteral("file %1 s, heard %2 s").arg(recorded.seconds).arg(heard.seconds())));
    }

    // A warning during a note puts the recorder in its error state while the
    // microphone runs on; stopping still finishes the note's file.
    void stopAfterAWarningFinishesTheNote()
    {
        const QString note = m_sim.root() + QStringLiteral("/0003.wav");
        const SoundTally heard = heardByTheEncoder();
        StartAudioRecording(qPrintable(note));
        QTRY_VERIFY_WITH_TIMEOUT(heard.seconds() >= 2.0, scaledMs(10000));
        const GstPointer<GstElement> microphone = audioRecordPipeline()->child("audioSrc");
        g_autoptr(GError) warning =
            g_error_new_literal(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ, "capture too slow");
        // Posted in the microphone's name, the warning takes the same way over the bus as one from
        // the element itself. The message copies the GError, which g_autoptr still frees, and
        // posting takes over the message.
        gst_element_post_message(microphone.get(),
                                 gst_message_new_warning(GST_OBJECT(microphone.get()), warning, nullptr));
        QTRY_COMPARE_WITH_TIMEOUT(g_GstreamerAudioRecordPipelineState, eGSTStateError, scaledMs(5000));

        gst_StopAudioRecording();
        QTRY_COMPARE_WITH_TIMEOUT(g_GstreamerAudioRecordPipelineState, eGSTStateNull, scaledMs(10000));
        const Probe recorded = probe(note);
        QCOMPARE(recorded.format, QStringLiteral("wav"));
        QVERIFY2(qAbs(recorded.seconds - heard.seconds()) < 1e-3,
                 qPrintable(QStringLiteral("file %1 s, heard %2 s").arg(recorded.seconds).arg(heard.seconds())));
    }

    void playedNoteReachesTheHeadphones()
    {
        // Clears away what an earlier test played, so that the length measured below belongs to
        // this note.
        QFile::remove(headphones());
        gst_AudioPlaybackPipeline(qPrintable(m_tone));
        QCOMPARE(g_GstreamerAudioPlaybackPipelineState, eGSTStatePlaying);
        QCOMPARE(gst_getCurrentAudioPercentPlayed(), qint8(0));

        // Every share the main window could read, up to the end.
        QList<int> seen;
        // Each pass notes one share and waits until it changes or playing ends. A share that
        // stands still for the scaled 15 seconds fails the test instead of holding it up for good.
        while (g_GstreamerAudioPlaybackPipelineState == eGSTStatePlaying) {
            const int shown = gst_getCurrentAudioPercentPlayed();
            seen.append(shown);
            QVERIFY(QTest::qWaitFor(
                [shown] {
                    return g_GstreamerAudioPlaybackPipelineState != eGSTStatePlaying
                           || gst_getCurrentAudioPercentPlayed() != shown;
                },
                scaledMs(15000)));
        }
        QCOMPARE(g_GstreamerAudioPlaybackPipelineState, eGSTStateReady);
        QCOMPARE(gst_getCurrentAudioPercentPlayed(), qint8(100));
        // The share may not go back. One value between 20 and 80 is also needed, since 0 followed
        // by 100 would be in order without showing any progress.
        QVERIFY(std::is_sorted(seen.cbegin(), seen.cend()));
        QVERIFY2(std::any_of(seen.cbegin(), seen.cend(), [](int p) { return p > 20 && p < 80; }),
                 qPrintable(QDebug::toString(seen)));

        // The whole note, no more and no less.
        const Probe heard = probe(headphones());
        const double noteSeconds = probe(m_tone).seconds;
        QVERIFY2(qAbs(heard.seconds - noteSeconds) < 1e-3,
                 qPrintable(QStringLiteral("heard %1 s of %2 s").arg(heard.seconds).arg(noteSeconds)));
        // A file of silence could have the right length too, so the loudest sample is checked as
        // well.
        QVERIFY2(peakSample(headphones()) > 2000, "the headphones stayed silent");
    }

    void stopLeavesAnEndedOrFailedNote_data()
    {
        QTest::addColumn<bool>("missingFile");
        QTest::addColumn<int>("endState");
        QTest::newRow("played to the end") << false << int(eGSTStateReady);
        QTest::newRow("file missing") << true << int(eGSTStateError);
    }

    void stopLeavesAnEndedOrFailedNote()
    {
        QFETCH(bool, missingFile);
        QFETCH(int, endState);
        gst_AudioPlaybackPipeline(
            qPrintable(missingFile ? m_sim.root() + QStringLiteral("/none.wav") : m_tone));
        QTRY_COMPARE_WITH_TIMEOUT(int(g_GstreamerAudioPlaybackPipelineState), endState, scaledMs(15000));
        // Stopping must not reset the state here: eGSTStateReady and eGSTStateError tell how the
        // note ended, and eGSTStateNull would lose that.
        gst_StopAudioPlaybacking();
        QCOMPARE(int(g_GstreamerAudioPlaybackPipelineState), endState);
    }

    void stopReleasesThePausedNoteAndTheNextOnePlays()
    {
        gst_AudioPlaybackPipeline(qPrintable(m_tone));
        QTRY_VERIFY_WITH_TIMEOUT(gst_getCurrentAudioPercentPlayed() > 0, scaledMs(10000));
        gst_PauseAudioPlayback();
        QCOMPARE(g_GstreamerAudioPlaybackPipelineState, eGSTStatePaused);
        bool finalized = false;
        // A weak reference does not keep the pipeline alive, so the flag stays false if someone
        // still holds it after the stop.
        g_object_weak_ref(G_OBJECT(audioPlaybackPipeline()->element()), markFinalized, &finalized);
        gst_StopAudioPlaybacking();
        QCOMPARE(g_GstreamerAudioPlaybackPipelineState, eGSTStateNull);
        // Checked without waiting: the release has to happen within the stop call.
        QVERIFY(finalized);

        gst_AudioPlaybackPipeline(qPrintable(m_tone));
        QTRY_VERIFY_WITH_TIMEOUT(gst_getCurrentAudioPercentPlayed() > 0, scaledMs(10000));
    }

    // A warning fails a note as an error does.
    void aWarningOrAnErrorFailsTheNote_data()
    {
        QTest::addColumn<bool>("warning");
        QTest::newRow("warning") << true;
        QTest::newRow("error") << false;
    }

    void aWarningOrAnErrorFailsTheNote()
    {
        QFETCH(bool, warning);
        gst_AudioPlaybackPipeline(qPrintable(m_tone));
        // The trouble is to strike in the middle of a note, so the test first waits until some of
        // it has been played.
        QTRY_VERIFY_WITH_TIMEOUT(gst_getCurrentAudioPercentPlayed() > 0, scaledMs(10000));
        const GstPointer<GstElement> file = audioPlaybackPipeline()->child("wavfile");
        g_autoptr(GError) trouble = g_error_new_literal(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ, "card too slow");
        gst_element_post_message(file.get(), warning ? gst_message_new_warning(GST_OBJECT(file.get()), trouble, nullptr)
                                                     : gst_message_new_error(GST_OBJECT(file.get()), trouble, nullptr));
        QTRY_COMPARE_WITH_TIMEOUT(g_GstreamerAudioPlaybackPipelineState, eGSTStateError, scaledMs(5000));
    }

    // A note player that cannot be built fails the note; the unit goes on and
    // a later note plays.
    void aPlayerThatCannotBeBuiltFailsTheNote_data()
    {
        QTest::addColumn<QString>("factory");
        QTest::newRow("wavparse") << QStringLiteral("wavparse");
        QTest::newRow("audioconvert") << QStringLiteral("audioconvert");
    }

    void aPlayerThatCannotBeBuiltFailsTheNote()
    {
        QFETCH(QString, factory);
        gst_AudioPlaybackPipeline(qPrintable(m_tone));
        QTRY_VERIFY_WITH_TIMEOUT(gst_getCurrentAudioPercentPlayed() > 0, scaledMs(10000));
        bool finalized = false;
        g_object_weak_ref(G_OBJECT(audioPlaybackPipeline()->element()), markFinalized, &finalized);

        GstRegistry* registry = gst_registry_get();
        // The lookup hands over a reference, which keeps the feature alive while it is out of the
        // registry. It is given up once the registry has the feature back.
        GstPluginFeature* feature = gst_registry_lookup_feature(registry, qPrintable(factory));
        QVERIFY(feature);
        gst_registry_remove_feature(registry, feature);
        StderrCapture errors;
        gst_AudioPlaybackPipeline(qPrintable(m_tone));
        const QString diagnostics = errors.text();
        // Put back before the checks: a failed check returns from the function at once, and later
        // tests would then lack the factory.
        gst_registry_add_feature(registry, feature);
        gst_object_unref(feature);

        QCOMPARE(g_GstreamerAudioPlaybackPipelineState, eGSTStateError);
        // The earlier player has to be gone even though its successor could not be built.
        QVERIFY(finalized);
        QVERIFY(!audioPlaybackPipeline()->isBuilt());
        QCOMPARE(gst_getCurrentAudioPercentPlayed(), qint8(0));
        QVERIFY2(diagnostics.contains(factory), qPrintable(diagnostics));

        // With the factory registered again, the same call must play the note to its end.
        gst_AudioPlaybackPipeline(qPrintable(m_tone));
        QTRY_COMPARE_WITH_TIMEOUT(g_GstreamerAudioPlaybackPipelineState, eGSTStateReady, scaledMs(15000));
    }
};

// The guiless main creates a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestAudioNotes)
#include "tst_audionotes.moc"
