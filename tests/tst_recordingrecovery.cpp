// Recordings that their writer never finished. The files are real: an AVI
// muxer killed while it writes, cut further at chosen bytes, then repaired and
// read back with ffprobe and ffmpeg decoding every frame. On a running unit: a
// recording killed with the application, or cut off by a pulled card, is whole
// after the next start or card insertion, with its first frame and a stop row
// marked as recovered; one stopped by the power key is finished as always.

#include "storage/recordingrepair.h"
#include "tests/support/probe.h"
#include "tests/support/runningunit.h"
#include "tests/support/simfixture.h"
#include "tests/support/timescale.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {

// ffmpeg decodes every frame of every stream without one error.
bool decodesWithoutError(const QString& path, QByteArray* errors)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-xerror", "-i", path, "-f", "null", "-"});
    if (!ffmpeg.waitForFinished(60000))
        return false;
    *errors = ffmpeg.readAllStandardError();
    return ffmpeg.exitCode() == 0 && errors->isEmpty();
}

// The sound streams ffprobe finds in a file.
int soundStreams(const QString& path)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {"-v", "error", "-select_streams", "a", "-show_entries", "stream=index", "-of", "csv=p=0", path});
    if (!probe.waitForFinished(10000) || probe.exitCode() != 0)
        return -1;
    const QByteArray listed = probe.readAllStandardOutput().trimmed();
    return listed.isEmpty() ? 0 : int(listed.split('\n').size());
}

bool writeBytes(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// Where the data list starts: the header ends 12 bytes later.
qint64 dataListAt(const QByteArray& avi)
{
    return avi.indexOf("LISTmovi") >= 0 ? avi.indexOf("LISTmovi") : avi.indexOf("movi") - 8;
}

}  // namespace

class TestRecordingRecovery : public QObject {
    Q_OBJECT

    QTemporaryDir m_files;
    // A muxer's file as it was when the muxer was killed, with sound and without.
    QByteArray m_killed[2];
    // A file the muxer finished.
    QByteArray m_finished;

    // Records the test picture (and a tone) into `path` until the file holds
    // about `bytes`, then kills the muxer's process.
    static bool recordAndKill(const QString& path, bool sound, qint64 bytes)
    {
        QStringList description = {"-q", "videotestsrc", "is-live=true", "pattern=ball", "!",
                                   "video/x-raw,width=720,height=576,framerate=15/1", "!", "jpegenc", "!", "queue",
                                   "!", "mux."};
        if (sound)
            description << "audiotestsrc" << "is-live=true" << "!" << "audioconvert" << "!" << "lamemp3enc" << "!"
                        << "queue" << "!" << "mux.";
        description << "avimux" << "name=mux" << "!" << "filesink" << ("location=" + path) << "buffer-mode=2";
        QProcess muxer;
        muxer.start(QStringLiteral("gst-launch-1.0"), description);
        if (!muxer.waitForStarted())
            return false;
        const QDeadlineTimer deadline(scaledMs(30000));
        while (QFileInfo(path).size() < bytes && !deadline.hasExpired() && muxer.state() == QProcess::Running)
            muxer.waitForFinished(20);
        muxer.kill();
        muxer.waitForFinished();
        return QFileInfo(path).size() >= bytes;
    }

    QString fileWith(const QByteArray& data, const QString& name)
    {
        const QString path = m_files.filePath(name);
        return writeBytes(path, data) ? path : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        for (const bool sound : {false, true}) {
            const QString path = m_files.filePath(sound ? "killed-sound.avi" : "killed.avi");
            QVERIFY(recordAndKill(path, sound, 1500000));
            m_killed[sound] = readFile(path);
        }
        const QString finished = m_files.filePath("finished.avi");
        QProcess muxer;
        muxer.start(QStringLiteral("gst-launch-1.0"),
                    {"-q", "videotestsrc", "num-buffers=30", "!", "video/x-raw,width=720,height=576,framerate=15/1", "!",
                     "jpegenc", "!", "avimux", "!", "filesink", "location=" + finished});
        QVERIFY(muxer.waitForFinished(30000) && muxer.exitCode() == 0);
        m_finished = readFile(finished);
    }

    // The killed file plays nowhere as a whole; repaired, it has a length,
    // every frame decodes and its frames are all that were written.
    void killedRecordingIsRepaired_data()
    {
        QTest::addColumn<bool>("sound");
        QTest::newRow("video only") << false;
        QTest::newRow("with sound") << true;
    }
    void killedRecordingIsRepaired()
    {
        QFETCH(bool, sound);
        const QString path = fileWith(m_killed[sound], "repaired.avi");
        QVERIFY(isUnfinishedRecording(path));
        QVERIFY(videoSeconds(path) < 0);
        const RecordingRepair repair = repairRecording(path);
        QCOMPARE(repair.outcome, RecordingRepair::Repaired);
        QVERIFY(!isUnfinishedRecording(path));
        QByteArray errors;
        QVERIFY2(decodesWithoutError(path, &errors), errors.constData());
        QCOMPARE(videoFrames(path), int(repair.videoFrames));
        QVERIFY(repair.videoFrames > 15);
        QVERIFY2(qAbs(videoSeconds(path) - repair.videoFrames / 15.0) < 0.2, qPrintable(QString::number(videoSeconds(path))));
        // Repairing again changes nothing.
        const QByteArray once = readFile(path);
        QCOMPARE(repairRecording(path).outcome, RecordingRepair::Whole);
        QCOMPARE(readFile(path), once);
    }

    // Cut at any byte of its data, the file keeps every whole frame before the
    // cut; cut in its header, or with no frame left, it is left as it is.
    void cutAnywhere_data()
    {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed = 1; seed <= 8; ++seed)
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }
    void cutAnywhere()
    {
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        const QByteArray& killed = m_killed[seed % 2];
        const qint64 dataStart = dataListAt(killed) + 12;
        const qint64 cut = dataStart + qint64(random.bounded(quint32(killed.size() - dataStart)));
        const QString path = fileWith(killed.left(cut), "cut.avi");
        const RecordingRepair repair = repairRecording(path);
        QCOMPARE(repair.outcome, RecordingRepair::Repaired);
        QByteArray errors;
        QVERIFY2(decodesWithoutError(path, &errors), errors.constData());
        QCOMPARE(videoFrames(path), int(repair.videoFrames));
        QVERIFY(QFileInfo(path).size() <= cut + 16 * (repair.videoFrames * 2 + 200) + 8);
    }

    void notRepairable_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("zeros") << "zeros";
        QTest::newRow("header and nothing else") << "header";
        QTest::newRow("cut in the header") << "half header";
        QTest::newRow("text") << "text";
    }
    void notRepairable()
    {
        QFETCH(QString, kind);
        const QByteArray& killed = m_killed[0];
        QByteArray data;
        if (kind == "zeros")
            data = QByteArray(300000, '\0');
        else if (kind == "header")
            data = killed.left(dataListAt(killed) + 12);
        else if (kind == "half header")
            data = killed.left(dataListAt(killed) / 2);
        else
            data = "RIFF, but only in words\n";
        const QString path = fileWith(data, "bad.avi");
        const RecordingRepair repair = repairRecording(path);
        QCOMPARE(repair.outcome, RecordingRepair::NotRepairable);
        QVERIFY(!repair.reason.isEmpty());
        QCOMPARE(readFile(path), data);
    }

    // Headers whose parts reach past the list that holds them (as a chunk
    // slipped into the header list shifts them): the repair takes only the
    // fields inside their lists, and a second look finds the file whole.
    void shiftedHeaderIsRepairedOnce()
    {
        QByteArray data = m_killed[1];
        data.insert(data.indexOf("LIST", data.indexOf("avih")), QByteArray(8, '\0'));
        const QString path = fileWith(data, "shifted.avi");
        QCOMPARE(repairRecording(path).outcome, RecordingRepair::Repaired);
        QVERIFY(!isUnfinishedRecording(path));
        QCOMPARE(repairRecording(path).outcome, RecordingRepair::Whole);
    }

    void finishedFileStaysAsItIs()
    {
        const QString path = fileWith(m_finished, "finished-copy.avi");
        QVERIFY(!isUnfinishedRecording(path));
        QCOMPARE(repairRecording(path).outcome, RecordingRepair::Whole);
        QCOMPARE(readFile(path), m_finished);
    }

    // A repair cut off after the index was appended, or before the data
    // list's size was set, is found unfinished and ends as one whole repair.
    void interruptedRepairIsDoneAgain_data()
    {
        QTest::addColumn<bool>("headerSet");
        QTest::newRow("index appended, header not set") << false;
        QTest::newRow("header set but the data list's size") << true;
    }
    void interruptedRepairIsDoneAgain()
    {
        QFETCH(bool, headerSet);
        const QByteArray& killed = m_killed[1];
        const QString path = fileWith(killed, "interrupted.avi");
        QCOMPARE(repairRecording(path).outcome, RecordingRepair::Repaired);
        const QByteArray whole = readFile(path);
        const qint64 dataList = dataListAt(killed);
        QByteArray interrupted = whole;
        if (headerSet)
            interrupted.replace(dataList + 4, 4, killed.mid(dataList + 4, 4));
        else
            interrupted.replace(0, dataList + 12, killed.left(dataList + 12));
        QVERIFY(writeBytes(path, interrupted));
        QVERIFY(isUnfinishedRecording(path));
        QCOMPARE(repairRecording(path).outcome, RecordingRepair::Repaired);
        QCOMPARE(readFile(path), whole);
    }

    // A repair killed at a random moment, then run again, ends with the file
    // one repair makes.
    void killedRepairIsDoneAgain_data()
    {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed = 1; seed <= 6; ++seed)
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }
    void killedRepairIsDoneAgain()
    {
        QFETCH(quint32, seed);
        const QByteArray& killed = m_killed[1];
        const QString reference = fileWith(killed, "reference.avi");
        QCOMPARE(repairRecording(reference).outcome, RecordingRepair::Repaired);
        const QString path = fileWith(killed, "killed-repair.avi");
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {"--repair", path});
        QVERIFY(child.waitForStarted());
        QThread::usleep(QRandomGenerator(seed).bounded(20000u));
        child.kill();
        child.waitForFinished();
        const RecordingRepair again = repairRecording(path);
        QVERIFY(again.outcome != RecordingRepair::NotRepairable);
        QCOMPARE(readFile(path), readFile(reference));
    }
};

// The same on a running unit: the application's own recordings.
class TestRecoveryOnTheUnit : public QObject {
    Q_OBJECT

    std::unique_ptr<SimFixture> m_unit;
    std::unique_ptr<RunningUnit> m_app;

    QString folder() const
    {
        return m_unit->path(QStringLiteral("/media/mmcblk1p1/DCIM/100KOLVA/") + QDate::currentDate().toString("ddMMyyyy"));
    }
    QString recording() const { return folder() + "/KOLV0001.avi"; }
    QByteArray logText() const
    {
        return readFile(folder() + QLatin1Char('/') + QDate::currentDate().toString("ddMMyyyy") + ".txt");
    }

    void startWithCardRead()
    {
        if (!m_app->startWithCardRead())
            QFAIL(m_app->output().constData());
    }
    // A recording that runs until its length shows `seconds`.
    void recordFor(int seconds)
    {
        QVERIFY(m_app->click("btn_menu_CaptureModeSelect"));
        QVERIFY(m_app->click("btn_menu_Capture"));
        QVERIFY(m_app->waitState("eStateLiveSavingMovie", 3000));
        const QString shown = QStringLiteral("00:00:%1").arg(seconds, 2, 10, QLatin1Char('0'));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->textOf("lbl_VideoLengthIndicator"), shown, scaledMs(30000));
        QTRY_VERIFY_WITH_TIMEOUT(logText().contains("|-- KOLV0001.avi"), scaledMs(5000));
    }
    // The recording is whole again, with its first frame and a recovered stop row.
    void checkRecovered(int seconds)
    {
        QVERIFY(!isUnfinishedRecording(recording()));
        QByteArray errors;
        QVERIFY2(decodesWithoutError(recording(), &errors), errors.constData());
        const double length = videoSeconds(recording());
        QVERIFY2(qAbs(length - seconds) <= 2.0, qPrintable(QString::number(length)));
        QVERIFY(QFileInfo(folder() + "/.thumbs/KOLV0001.jpg").size() > 0);
        QVERIFY2(logText().contains("--| KOLV0001.avi (recovered)"), logText().constData());
    }
    // The browser shows the recording and plays it to its end, the bar
    // following it.
    void playsInTheBrowser()
    {
        QVERIFY(m_app->click("btn_menu_Thumbnails"));
        QVERIFY(m_app->waitState("eStatePlaybackThumbnailsSelectable", 10000));
        QVERIFY(m_app->act({"select", "listW_ThumbnailViewer", "KOLV0001.avi"}));
        QVERIFY(m_app->waitState("eStatePlaybackMovieQueued", 5000));
        QVERIFY(m_app->click("btn_menu_ThumbnailVideoPlayPause"));
        QVERIFY(m_app->waitState("eStatePlaybackMoviePlaying", 5000));
        int highest = 0;
        const QDeadlineTimer deadline(scaledMs(30000));
        while (!deadline.hasExpired() && m_app->state() == QLatin1String("eStatePlaybackMoviePlaying"))
            highest = qMax(highest, m_app->textOf("pb_PlaybackIndicator").toInt());
        QCOMPARE(m_app->state(), QStringLiteral("eStatePlaybackMovieQueued"));
        QVERIFY2(highest >= 85, qPrintable(QString::number(highest)));
    }

private Q_SLOTS:
    void init()
    {
        m_unit = std::make_unique<SimFixture>();
        QVERIFY(m_unit->isValid());
        m_app = std::make_unique<RunningUnit>(m_unit->root(), KOLVA4_BINARY);
    }
    void cleanup()
    {
        m_app.reset();
        m_unit.reset();
    }

    void killedDuringARecording_data()
    {
        QTest::addColumn<bool>("sound");
        QTest::newRow("with sound") << true;
        QTest::newRow("without sound") << false;
    }
    void killedDuringARecording()
    {
        QFETCH(bool, sound);
        if (!sound) {
            QFile settings(m_unit->path("/home/root/kolva4_app/globlsystemsettings_default.xml"));
            QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
            settings.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<systemsettings>\n<settings>"
                           "<bMicrophoneActive>0</bMicrophoneActive></settings>\n</systemsettings>\n");
        }
        startWithCardRead();
        recordFor(6);
        m_app->kill();
        QVERIFY(isUnfinishedRecording(recording()));
        startWithCardRead();
        checkRecovered(6);
        QCOMPARE(soundStreams(recording()), sound ? 1 : 0);
        playsInTheBrowser();
    }

    void cardPulledDuringARecording()
    {
        startWithCardRead();
        recordFor(4);
        QVERIFY(m_unit->unit().card("remove"));
        QVERIFY(m_app->waitState("eStateSDCardRemoved", scaledMs(10000)));
        QVERIFY(m_unit->unit().card("insert"));
        QVERIFY(m_app->waitState("eStateSDCardInserted", scaledMs(10000)));
        // The recording the card cut off is told of, as any the card did not take.
        QTRY_COMPARE_WITH_TIMEOUT(m_app->dialog(), QStringLiteral("ConfirmationBox"), scaledMs(10000));
        QVERIFY(m_app->iconOf("lbl_MainIcon").contains("confirmation_corrupt_sdcard.png"));
        QVERIFY(m_app->click("btn_Confirm"));
        QVERIFY(m_app->waitState("eStateLive", scaledMs(10000)));
        // The card has been read once its buttons are offered.
        QTRY_VERIFY2_WITH_TIMEOUT(m_app->enabled("btn_menu_Capture"), qPrintable(m_app->state() + m_app->dialog()), scaledMs(10000));
        checkRecovered(4);
    }

    // Finished by the power key, the recording is whole and the next start
    // leaves it and its log as they are.
    void powerKeyFinishesAsAlways()
    {
        startWithCardRead();
        recordFor(3);
        // The unit may switch off before it answers.
        m_app->control({"key", "PowerOff"}, nullptr, 5000);
        QVERIFY(m_app->waitForExit(scaledMs(20000)));
        QVERIFY(!isUnfinishedRecording(recording()));
        const QByteArray finished = readFile(recording());
        const QByteArray log = logText();
        QVERIFY(log.contains("--| KOLV0001.avi\n"));
        startWithCardRead();
        QCOMPARE(readFile(recording()), finished);
        QCOMPARE(logText(), log);
    }
};

int main(int argc, char** argv)
{
    // The child that killedRepairIsDoneAgain kills while it repairs.
    if (argc == 3 && qstrcmp(argv[1], "--repair") == 0)
        return repairRecording(QString::fromLocal8Bit(argv[2])).outcome == RecordingRepair::Repaired ? 0 : 1;
    QApplication app(argc, argv);
    int status = 0;
    {
        TestRecordingRecovery files;
        status |= QTest::qExec(&files, argc, argv);
    }
    {
        TestRecoveryOnTheUnit unit;
        status |= QTest::qExec(&unit, argc, argv);
    }
    return status;
}

#include "tst_recordingrecovery.moc"
