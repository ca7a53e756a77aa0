// The distance track of a recording on a running unit: the SubRip file the
// unit writes beside each video, as ffmpeg reads it back, its way through a
// power cut, rename and delete, and the damage marks it puts on the playing
// video's bar.

#include "tests/support/mediafixtures.h"
#include "tests/support/probe.h"
#include "tests/support/runningunit.h"
#include "tests/support/simfixture.h"
#include "tests/support/timescale.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

namespace {

struct Cue {
    double start = 0;
    double end = 0;
    QStringList lines;
};

QByteArray runTool(const QString& program, const QStringList& arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(scaledMs(30000)) || tool.exitCode() != 0)
        return {};
    return tool.readAllStandardOutput();
}

// The stream ffprobe finds in the file, as "subrip subtitle".
QString streamOf(const QString& file)
{
    return QString::fromUtf8(runTool(QStringLiteral("ffprobe"),
                                     {"-v", "error", "-show_entries", "stream=codec_type,codec_name", "-of",
                                      "default=nw=1:nk=1", file}))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
        .join(QLatin1Char(' '));
}

double durationOf(const QString& file)
{
    return runTool(QStringLiteral("ffprobe"),
                   {"-v", "error", "-show_entries", "format=duration", "-of", "default=nw=1:nk=1", file})
        .trimmed()
        .toDouble();
}

// The cues as ffmpeg decodes the file and writes them out again.
QList<Cue> cuesOf(const QString& file)
{
    const QString text = QString::fromUtf8(runTool(QStringLiteral("ffmpeg"), {"-v", "error", "-i", file, "-f", "srt", "-"}));
    static const QRegularExpression timing(
        QStringLiteral("(\\d+):(\\d\\d):(\\d\\d),(\\d{3}) --> (\\d+):(\\d\\d):(\\d\\d),(\\d{3})"));
    const auto seconds = [](const QRegularExpressionMatch& m, int first) {
        return m.captured(first).toInt() * 3600 + m.captured(first + 1).toInt() * 60 + m.captured(first + 2).toInt()
               + m.captured(first + 3).toInt() / 1000.0;
    };
    QList<Cue> cues;
    for (const QString& block : QString(text).replace("\r\n", "\n").split("\n\n", Qt::SkipEmptyParts)) {
        QStringList lines = block.trimmed().split(QLatin1Char('\n'));
        const QRegularExpressionMatch match = lines.size() >= 2 ? timing.match(lines.at(1)) : QRegularExpressionMatch();
        if (!match.hasMatch())
            continue;
        cues.append({seconds(match, 1), seconds(match, 5), lines.mid(2)});
    }
    return cues;
}

}  // namespace

class TestDistanceTrack : public QObject {
    Q_OBJECT

    std::unique_ptr<SimFixture> m_unit;
    std::unique_ptr<RunningUnit> m_app;

    QString folder() const
    {
        return m_unit->path(QStringLiteral("/media/mmcblk1p1/DCIM/100KOLVA/") + QDate::currentDate().toString("ddMMyyyy"));
    }
    void startWithCardRead()
    {
        if (!m_app->startWithCardRead())
            QFAIL(m_app->output().constData());
    }
    void startRecording()
    {
        QVERIFY(m_app->click("btn_menu_CaptureModeSelect"));
        QVERIFY(m_app->click("btn_menu_Capture"));
        QVERIFY(m_app->waitState("eStateLiveSavingMovie", 3000));
    }
    void waitForRecordingLength(const char* shown)
    {
        QTRY_COMPARE_WITH_TIMEOUT(m_app->textOf("lbl_VideoLengthIndicator"), QString::fromLatin1(shown), scaledMs(30000));
    }
    void describeDamage(const char* description)
    {
        QVERIFY(m_app->click("btn_DamageCatelog"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->dialog(), QStringLiteral("DamageCatelog"), scaledMs(5000));
        QVERIFY(m_app->act({"select", "listW_DamageCatelog", description}));
        QVERIFY(m_app->click("btn_DamageCatelog_Confirm"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->dialog(), QStringLiteral("none"), scaledMs(5000));
    }
    // A 20 s clip with its track: the length every second, "Blockage" from 5 s.
    void addTrackedClip()
    {
        QVERIFY(QDir().mkpath(folder()));
        QVERIFY(makeClip(folder() + "/KOLV0001.avi", 20));
        QByteArray track;
        for (int second = 0; second < 20; ++second) {
            track += QStringLiteral("%1\n00:00:%2,000 --> 00:00:%3,000\n%4.00 m\n")
                         .arg(second + 1)
                         .arg(second, 2, 10, QLatin1Char('0'))
                         .arg(second + 1, 2, 10, QLatin1Char('0'))
                         .arg(10 + second)
                         .toUtf8();
            track += second >= 5 ? "Blockage\n\n" : "\n";
        }
        QFile file(folder() + "/KOLV0001.srt");
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(track) == track.size());
    }
    void browseTo(const char* fileName)
    {
        QVERIFY(m_app->click("btn_menu_Thumbnails"));
        QVERIFY(m_app->waitState("eStatePlaybackThumbnailsSelectable", 10000));
        QVERIFY(m_app->act({"select", "listW_ThumbnailViewer", fileName}));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->textOf("lbl_CurrentFilenameandPath").endsWith(QLatin1Char('/') + fileName),
                                 scaledMs(5000));
    }
    int played() { return m_app->textOf("pb_PlaybackIndicator").toInt(); }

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

    // A 20 s recording, the cable moved at 2 s and a description chosen at
    // 5 s: cues cover the whole video, second by second, with the lengths
    // the screen showed and the description from where it was chosen.
    void aRecordingCarriesItsDistanceTrack()
    {
        QVERIFY(m_unit->unit().setBoard("cable", 1234));
        startWithCardRead();
        QTRY_COMPARE_WITH_TIMEOUT(m_app->textOf("lbl_CableLength"), QStringLiteral("12.34 m"), scaledMs(3000));
        startRecording();
        waitForRecordingLength("00:00:02");
        QVERIFY(m_unit->unit().setBoard("cable", 1500));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->textOf("lbl_CableLength"), QStringLiteral("15.00 m"), scaledMs(3000));
        waitForRecordingLength("00:00:05");
        describeDamage("Blockage");
        waitForRecordingLength("00:00:20");
        QVERIFY(m_app->click("btn_menu_Capture"));
        QVERIFY(m_app->waitState("eStateLive", 10000));

        const QString track = folder() + "/KOLV0001.srt";
        QCOMPARE(streamOf(track), QStringLiteral("subrip subtitle"));
        const QList<Cue> cues = cuesOf(track);
        QVERIFY(cues.size() >= 19);
        const double video = durationOf(folder() + "/KOLV0001.avi");
        QVERIFY(video > 18);
        QCOMPARE(cues.first().start, 0.0);
        QVERIFY2(cues.last().end >= video && cues.last().end <= video + 2, qPrintable(QString::number(video)));
        double described = -1;
        bool moved = false;
        for (qsizetype n = 0; n < cues.size(); ++n) {
            const Cue& cue = cues.at(n);
            const QString where = QStringLiteral("cue %1: %2").arg(n + 1).arg(cue.lines.join(" / "));
            if (n > 0)
                QVERIFY2(qFuzzyCompare(cue.start, cues.at(n - 1).end), qPrintable(where));
            QCOMPARE(cue.end - cue.start, 1.0);
            QVERIFY2(!cue.lines.isEmpty(), qPrintable(where));
            // The cable moved once: its length never goes back.
            moved = moved || cue.lines.first() == "15.00 m";
            QCOMPARE(cue.lines.first(), moved ? QStringLiteral("15.00 m") : QStringLiteral("12.34 m"));
            if (described < 0 && cue.lines.size() > 1)
                described = cue.start;
            // Once chosen, the description stays: the cable did not move on.
            QCOMPARE(cue.lines.mid(1), described >= 0 ? QStringList{"Blockage"} : QStringList{});
        }
        QCOMPARE(cues.first().lines.first(), QStringLiteral("12.34 m"));
        QVERIFY(moved);
        QVERIFY2(described >= 4 && described <= 7, qPrintable(QString::number(described)));
    }

    // A power cut in the middle of a recording leaves whole cues behind,
    // and reading the folder again (the video repaired) keeps them as written.
    void aPowerCutLeavesTheTrackReadable()
    {
        startWithCardRead();
        startRecording();
        waitForRecordingLength("00:00:03");
        m_app->kill();
        const QString track = folder() + "/KOLV0001.srt";
        const QByteArray written = readFile(track);
        QVERIFY(written.endsWith("\n\n"));
        QCOMPARE(streamOf(track), QStringLiteral("subrip subtitle"));
        const QList<Cue> cues = cuesOf(track);
        QVERIFY(cues.size() >= 3);
        for (const Cue& cue : cues)
            QCOMPARE(cue.lines, QStringList{"0.00 m"});

        m_app = std::make_unique<RunningUnit>(m_unit->root(), KOLVA4_BINARY);
        startWithCardRead();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder() + "/.thumbs/KOLV0001.jpg"), scaledMs(10000));
        QCOMPARE(readFile(track), written);
    }

    // Renaming a video takes its track to the new name; deleting it takes
    // the track away.
    void renameAndDeleteTakeTheTrackAlong()
    {
        startWithCardRead();
        addTrackedClip();
        const QByteArray track = readFile(folder() + "/KOLV0001.srt");
        browseTo("KOLV0001.avi");
        QVERIFY(m_app->click("btn_menu_ThumbnailFileRename"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->dialog(), QStringLiteral("keyboardWidget"), scaledMs(5000));
        for (int n = 0; n < 8; ++n)
            QVERIFY(m_app->act({"press-key", "DEL"}));
        QVERIFY(m_app->act({"type", "Pipe A"}));
        QVERIFY(m_app->act({"press-key", "DONE"}));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->dialog(), QStringLiteral("none"), scaledMs(5000));
        QCOMPARE(QDir(folder()).entryList({"*.avi", "*.srt"}, QDir::Files, QDir::Name),
                 (QStringList{"Pipe A.avi", "Pipe A.srt"}));
        QCOMPARE(readFile(folder() + "/Pipe A.srt"), track);

        QVERIFY(m_app->click("btn_menu_ThumbnailDeleteImage"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->dialog(), QStringLiteral("ConfirmationBox"), scaledMs(5000));
        QVERIFY(m_app->click("btn_Confirm"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->dialog(), QStringLiteral("none"), scaledMs(5000));
        QCOMPARE(QDir(folder()).entryList({"*.avi", "*.srt"}, QDir::Files), QStringList());
    }

    // The clip's mark at 5 s sits on the bar; a touch this many pixels from
    // it, made when 12 s have played, seeks there (or, far off, does not).
    void touchNearAMarkSeeksThere_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<bool>("seeks");
        QTest::newRow("on the mark") << 0 << true;
        QTest::newRow("left of it") << -8 << true;
        QTest::newRow("right of it") << 8 << true;
        QTest::newRow("far from it") << 40 << false;
    }
    void touchNearAMarkSeeksThere()
    {
        QFETCH(int, offset);
        QFETCH(bool, seeks);
        startWithCardRead();
        addTrackedClip();
        QTRY_VERIFY_WITH_TIMEOUT(m_app->enabled("btn_menu_Thumbnails"), scaledMs(5000));
        browseTo("KOLV0001.avi");
        QVERIFY(m_app->click("btn_menu_ThumbnailVideoPlayPause"));
        QVERIFY(m_app->waitState("eStatePlaybackMoviePlaying", 5000));
        QTRY_VERIFY_WITH_TIMEOUT(played() >= 60, scaledMs(30000));

        const WidgetView bar = m_app->widget("pb_PlaybackIndicator");
        const QPoint topBar = m_app->widget("frm_TopBar").geometry.topLeft();
        const int markX = 5 * (bar.geometry.width() - 1) / 20;
        const QPoint at = topBar + bar.geometry.topLeft() + QPoint(markX + offset, bar.geometry.height() / 2);
        QVERIFY(m_app->act({"tap", QString::number(at.x()), QString::number(at.y())}));
        if (seeks) {
            // Natural playing never goes back: below 60 % only the seek can have been.
            QTRY_VERIFY_WITH_TIMEOUT(played() < 60, scaledMs(5000));
            const int landed = played();
            // Within a second of 5 s into the 20 s clip.
            QVERIFY2(landed >= 20 && landed <= 30, qPrintable(QString::number(landed)));
            return;
        }
        // Played on to its end without going back.
        while (m_app->state() == "eStatePlaybackMoviePlaying") {
            const int now = played();
            QVERIFY2(now == 0 || now >= 60, qPrintable(QString::number(now)));
        }
        QVERIFY(m_app->waitState("eStatePlaybackMovieQueued", 10000));
    }
};

QTEST_GUILESS_MAIN(TestDistanceTrack)
#include "tst_distancetrack.moc"
