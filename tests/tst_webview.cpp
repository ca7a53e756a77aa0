// The web view as a phone sees it: the real kolva4 on a simulated unit
// streams, and headless Chromium opens the page on the hotspot address. The
// screenshots show the moving camera picture; the page's cable length,
// read through Chromium's DevTools pipe, follows the encoder board without
// the page being loaded again.

#include "tests/support/runningunit.h"
#include "tests/support/simfixture.h"
#include "tests/support/timescale.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <memory>

namespace {

// The phone held upright: the picture fills the width, 4:5 of it high.
constexpr int kPhoneWidth = 480;
constexpr int kPhoneHeight = 800;
constexpr int kPictureHeight = kPhoneWidth * 576 / 720;

// Chromium's DevTools protocol on the pipe it is given as fds 3 (commands)
// and 4 (answers), one JSON message per NUL-terminated line. The page is
// served by another process, so waiting here blocks nothing it needs.
class DevToolsPipe {
public:
    DevToolsPipe()
    {
        m_valid = ::pipe2(m_commands, O_CLOEXEC) == 0 && ::pipe2(m_answers, O_CLOEXEC) == 0;
    }
    ~DevToolsPipe()
    {
        for (int fd : {m_commands[0], m_commands[1], m_answers[0], m_answers[1]})
            if (fd >= 0)
                ::close(fd);
    }
    bool isValid() const { return m_valid; }

    // Gives the child the pipe's ends as fds 3 and 4.
    void handTo(QProcess& process)
    {
        const int commands = m_commands[0], answers = m_answers[1];
        process.setChildProcessModifier([commands, answers] {
            // Moved above 4 first, so that neither dup2 overwrites the other end.
            const int in = ::fcntl(commands, F_DUPFD, 10), out = ::fcntl(answers, F_DUPFD, 10);
            ::dup2(in, 3);
            ::dup2(out, 4);
        });
    }
    // Closes the child's ends here once it has started.
    void started()
    {
        ::close(m_commands[0]);
        ::close(m_answers[1]);
        m_commands[0] = m_answers[1] = -1;
    }

    // The result of one command, empty when no answer came within `ms`.
    QJsonObject call(const QString& method, const QJsonObject& params = {}, const QString& session = {}, int ms = 10000)
    {
        QJsonObject command{{"id", ++m_id}, {"method", method}, {"params", params}};
        if (!session.isEmpty())
            command.insert("sessionId", session);
        const QByteArray text = QJsonDocument(command).toJson(QJsonDocument::Compact) + '\0';
        if (::write(m_commands[1], text.constData(), size_t(text.size())) != ssize_t(text.size()))
            return {};
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < ms) {
            qsizetype end;
            while ((end = m_received.indexOf('\0')) >= 0) {
                const QJsonObject answer = QJsonDocument::fromJson(m_received.left(end)).object();
                m_received.remove(0, end + 1);
                if (answer.value("id").toInt() == m_id)
                    return answer.value("result").toObject();
            }
            pollfd ready{m_answers[0], POLLIN, 0};
            if (::poll(&ready, 1, int(ms - waited.elapsed())) <= 0)
                return {};
            char buffer[65536];
            const ssize_t got = ::read(m_answers[0], buffer, sizeof buffer);
            if (got <= 0)
                return {};
            m_received.append(buffer, got);
        }
        return {};
    }

private:
    int m_commands[2] = {-1, -1};
    int m_answers[2] = {-1, -1};
    bool m_valid = false;
    int m_id = 0;
    QByteArray m_received;
};

}  // namespace

class TestWebView : public QObject {
    Q_OBJECT

    std::unique_ptr<SimFixture> m_unit;
    std::unique_ptr<RunningUnit> m_app;
    QTemporaryDir m_browserFiles;

    QString page() { return QStringLiteral("http://%1:8080/").arg(m_unit->unit().hotspotAddress()); }

    // Chromium, headless, with a profile of this test's own; `wanted` is what
    // it is to produce (a screenshot or the page's DOM), after `ms` on the page.
    QProcess* browser(const QStringList& wanted, int ms)
    {
        auto* chromium = new QProcess(this);
        chromium->setProcessChannelMode(QProcess::SeparateChannels);
        chromium->start(QStringLiteral("chromium"),
                        QStringList{"--headless=new", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                                    "--no-first-run", "--user-data-dir=" + m_browserFiles.filePath("profile"),
                                    QStringLiteral("--window-size=%1,%2").arg(kPhoneWidth).arg(kPhoneHeight),
                                    QStringLiteral("--timeout=%1").arg(scaledMs(ms))}
                            + wanted + QStringList{page()});
        return chromium;
    }

    static bool finished(QProcess* process, int ms)
    {
        return process->waitForStarted()
               && QTest::qWaitFor([process] { return process->state() == QProcess::NotRunning; }, scaledMs(ms));
    }

    QImage screenshot(const QString& name)
    {
        const QString file = m_browserFiles.filePath(name);
        QProcess* chromium = browser({"--screenshot=" + file}, 3000);
        if (!finished(chromium, 60000))
            qWarning() << chromium->readAllStandardError();
        return QImage(file).convertToFormat(QImage::Format_RGB32);
    }

    // The unit's stream is on, from the tools page, back in live view.
    void startStreamingUnit()
    {
        m_unit = std::make_unique<SimFixture>();
        QVERIFY(m_unit->isValid());
        m_app = std::make_unique<RunningUnit>(m_unit->root(), KOLVA4_BINARY);
        QVERIFY2(m_app->startWithCardRead(), m_app->output().constData());
        QVERIFY(m_app->click("btn_menu_Tools"));
        QVERIFY(m_app->waitState("eStateToolsMenu"));
        QVERIFY(m_app->click("btn_tools_Network_Streaming_On_Off"));
        QVERIFY2(m_app->textOf("lbl_menu_SystemInfo").contains("\nIP: " + page() + "\n"),
                 qPrintable(m_app->textOf("lbl_menu_SystemInfo")));
        QVERIFY(m_app->click("btn_menu_BackButton"));
        QVERIFY(m_app->waitState("eStateLive"));
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_browserFiles.isValid()); }

    void cleanup()
    {
        m_app.reset();
        m_unit.reset();
    }

    // Two screenshots, one after the other, differ in the picture: it moves.
    void pageShowsTheMovingPicture()
    {
        startStreamingUnit();
        const QImage first = screenshot(QStringLiteral("first.png"));
        const QImage second = screenshot(QStringLiteral("second.png"));
        QCOMPARE(first.size(), QSize(kPhoneWidth, kPhoneHeight));
        QCOMPARE(second.size(), first.size());
        const QRect picture(0, 0, kPhoneWidth, kPictureHeight);
        int differing = 0, lit = 0;
        for (int y = picture.top(); y <= picture.bottom(); y += 4) {
            for (int x = picture.left(); x <= picture.right(); x += 4) {
                const QRgb a = first.pixel(x, y), b = second.pixel(x, y);
                differing += qAbs(qGray(a) - qGray(b)) > 24;
                lit += qGray(a) > 64;
            }
        }
        const int samples = (kPhoneWidth / 4) * (kPictureHeight / 4);
        // The rings of the test picture cover it; they have moved between the two.
        QVERIFY2(lit > samples / 10, qPrintable(QString::number(lit)));
        QVERIFY2(differing > samples / 20, qPrintable(QString::number(differing)));
        // Below the picture is the page's text on black, not the picture again.
        const QRgb below = first.pixel(kPhoneWidth - 2, kPhoneHeight - 2);
        QVERIFY(qGray(below) < 32);
    }

    // The page, loaded while the board gave one length, shows the next
    // length the board gives, as the unit's screen does: the page asks the
    // unit for it as it runs (every 250 ms; how long it took is printed).
    void pageFollowsTheCableLength()
    {
        startStreamingUnit();
        DevToolsPipe devTools;
        QVERIFY(devTools.isValid());
        QProcess chromium;
        devTools.handTo(chromium);
        chromium.start(QStringLiteral("chromium"),
                       {"--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
                        "--remote-debugging-pipe", "--user-data-dir=" + m_browserFiles.filePath("profile-live"),
                        QStringLiteral("--window-size=%1,%2").arg(kPhoneWidth).arg(kPhoneHeight), page()});
        QVERIFY(chromium.waitForStarted());
        devTools.started();
        const auto stopBrowser = qScopeGuard([&chromium] {
            chromium.kill();
            chromium.waitForFinished();
        });

        QString target;
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (const QJsonValue& info : devTools.call("Target.getTargets").value("targetInfos").toArray()) {
                    if (info.toObject().value("type").toString() == "page")
                        target = info.toObject().value("targetId").toString();
                }
                return !target.isEmpty();
            },
            scaledMs(30000)));
        const QString session =
            devTools.call("Target.attachToTarget", {{"targetId", target}, {"flatten", true}}).value("sessionId").toString();
        QVERIFY(!session.isEmpty());
        const auto pageLength = [&] {
            return devTools.call("Runtime.evaluate", {{"expression", "document.getElementById('length').textContent"}},
                                 session)
                .value("result").toObject().value("value").toString();
        };
        const QString shownBefore = m_app->textOf("lbl_CableLength");
        QVERIFY(QTest::qWaitFor([&] { return pageLength() == shownBefore; }, scaledMs(30000)));

        QVERIFY(m_unit->unit().setBoard("cable", 4321));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->textOf("lbl_CableLength") != shownBefore, scaledMs(5000));
        const QString shown = m_app->textOf("lbl_CableLength");
        QElapsedTimer sinceShown;
        sinceShown.start();
        QVERIFY(QTest::qWaitFor([&] { return pageLength() == shown; }, scaledMs(5000)));
        qInfo("the page showed the new length %lld ms after the unit's screen", qint64(sinceShown.elapsed()));
    }

    // Video capture is offered while streaming. ffmpeg reads 50 pictures from
    // the web view while the unit records; the file is whole (the frames
    // counted in it as its header gives them), and once the recording has
    // ended port 1234 serves the stream again.
    void recordingWhileWatched()
    {
        startStreamingUnit();
        QVERIFY(m_app->click("btn_menu_CaptureModeSelect"));
        QVERIFY(m_app->click("btn_menu_Capture"));
        QVERIFY(m_app->waitState("eStateLiveSavingMovie", 10000));
        const QString file = m_unit->path(QStringLiteral("/media/mmcblk1p1/DCIM/100KOLVA/")
                                          + QDate::currentDate().toString("ddMMyyyy") + "/KOLV0001.avi");
        // The state comes as the stream form is asked to end; the pictures
        // watched are the recording's once its file is on the card.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(file).size() > 0, scaledMs(10000));
        QProcess watcher;
        watcher.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", page() + "stream.mjpg", "-frames:v", "50",
                                                 "-f", "image2", m_browserFiles.filePath("watched%02d.jpg")});
        QVERIFY(finished(&watcher, 60000));
        QVERIFY2(watcher.exitCode() == 0, watcher.readAllStandardError().constData());
        QVERIFY(QFile::exists(m_browserFiles.filePath("watched50.jpg")));
        QCOMPARE(m_app->state(), QStringLiteral("eStateLiveSavingMovie"));
        QVERIFY(m_app->click("btn_menu_Capture"));
        QVERIFY(m_app->waitState("eStateLive", 10000));

        QProcess ffprobe;
        ffprobe.start("ffprobe", {"-v", "error", "-count_frames", "-show_streams", "-of", "json", file});
        QVERIFY(finished(&ffprobe, 30000));
        const QJsonObject video =
            QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object().value("streams").toArray().first().toObject();
        const int frames = video.value("nb_frames").toString().toInt();
        // 50 pictures at the recording's 15 or 25 a second were recorded at least.
        QVERIFY2(frames >= 50, qPrintable(QString::number(frames)));
        QCOMPARE(video.value("nb_read_frames").toString().toInt(), frames);

        QProcess portClient;
        portClient.start(QStringLiteral("ffmpeg"), {"-v", "error", "-f", "mjpeg", "-i",
                                                    "tcp://" + m_unit->unit().hotspotAddress() + ":1234", "-frames:v",
                                                    "3", "-f", "null", "-"});
        QVERIFY(finished(&portClient, 30000));
        QVERIFY2(portClient.exitCode() == 0, portClient.readAllStandardError().constData());
    }
};

QTEST_MAIN(TestWebView)
#include "tst_webview.moc"
