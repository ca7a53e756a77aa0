// An operator reviewing the day's work on a running unit: leaving videos and
// notes, files that share a time, the editor on a paused video, corrupt files,
// and what the card and USB do meanwhile.

#include "tests/support/runningunit.h"
#include "tests/support/simfixture.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTime>
#include <QtTest>

#include <memory>

namespace {

// A Motion-JPEG clip as the unit records them.
bool makeClip(const QString& file, int seconds)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=size=720x576:rate=25"),
                  QStringLiteral("-t"), QString::number(seconds), QStringLiteral("-c:v"), QStringLiteral("mjpeg"),
                  QStringLiteral("-f"), QStringLiteral("avi"), file});
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
}

// A spoken note of `seconds`.
bool makeNote(const QString& file, int seconds)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                            QStringLiteral("sine=frequency=440:duration=%1").arg(seconds), file});
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
}

bool setModified(const QString& path, const QDateTime& when)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(when, QFileDevice::FileModificationTime);
}

}  // namespace

class TestDayReview : public QObject {
    Q_OBJECT

    std::unique_ptr<SimFixture> m_unit;
    std::unique_ptr<RunningUnit> m_app;
    // Yesterday's start of the work under review, to the minute.
    QDateTime m_dayStart;
    QByteArray m_output;

    QString widget(const char* name) { return m_app->ask({"widget", name}); }
    bool visible(const char* name) { return widget(name).startsWith("visible=1"); }
    bool enabled(const char* name) { return widget(name).contains(" enabled=1 "); }
    QString textOf(const char* name) { return widget(name).section(QStringLiteral("text=\""), 1).section('"', 0, 0); }
    QString state() { return m_app->ask({"state"}).section(QLatin1Char(' '), 0, 0); }
    bool waitState(const char* name, int ms) { return m_app->control({"wait-state", name, QString::number(ms)}); }
    bool click(const char* name) { return m_app->control({"click", name}); }
    // Whether the unit has printed `text` since it started.
    bool printed(const char* text)
    {
        m_output += m_app->output();
        return m_output.contains(text);
    }
    QString folder() const
    {
        return m_unit->path(QStringLiteral("/media/mmcblk1p1/DCIM/100KOLVA/") + QDate::currentDate().toString("ddMMyyyy"));
    }
    // True when the card is offered over USB: the last gadget command loaded it.
    bool cardOfferedOverUsb() const
    {
        const QStringList commands = m_unit->commandsLog().filter(QRegularExpression("^(modprobe|rmmod) g_mass_storage"));
        return !commands.isEmpty() && commands.last().startsWith("modprobe");
    }

    void layOutUnit()
    {
        m_unit = std::make_unique<SimFixture>();
        QVERIFY(m_unit->isValid());
        QVERIFY(QDir().mkpath(folder()));
        m_app = std::make_unique<RunningUnit>(m_unit->root(), KOLVA4_BINARY);
        m_dayStart = QDateTime::currentDateTime().addDays(-1);
        m_dayStart.setTime(QTime(m_dayStart.time().hour(), m_dayStart.time().minute()));
    }
    // A picture of the day, `minutes` after its start.
    void addPicture(const QString& name, int minutes)
    {
        QImage picture(720, 600, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        const QString path = folder() + QLatin1Char('/') + name;
        QVERIFY(picture.save(path, "JPG"));
        QVERIFY(setModified(path, m_dayStart.addSecs(60 * minutes)));
    }
    void addClip(const QString& name, int seconds, int minutes)
    {
        const QString path = folder() + QLatin1Char('/') + name;
        QVERIFY(makeClip(path, seconds));
        QVERIFY(setModified(path, m_dayStart.addSecs(60 * minutes)));
    }
    void startAndBrowse()
    {
        QVERIFY2(m_app->start(), m_app->output().constData());
        QTRY_VERIFY_WITH_TIMEOUT(enabled("btn_menu_Thumbnails"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(cardOfferedOverUsb(), 5000);
        QVERIFY(click("btn_menu_Thumbnails"));
        QVERIFY(waitState("eStatePlaybackThumbnailsSelectable", 10000));
        // The camera has stopped and its picture left the screen.
        QTRY_VERIFY_WITH_TIMEOUT(!visible("displayPlane"), 5000);
    }
    void touchThumbnail(const QString& fileName)
    {
        QString reply;
        QVERIFY2(m_app->control({"select", "listW_ThumbnailViewer", fileName}, &reply), qPrintable(reply));
        QTRY_VERIFY_WITH_TIMEOUT(textOf("lbl_CurrentFilenameandPath").endsWith(QLatin1Char('/') + fileName), 5000);
    }

private Q_SLOTS:
    void cleanup()
    {
        m_app.reset();
        m_unit.reset();
        m_output.clear();
    }

    // Back from a video pauses behind the busy icon; the video's buttons wait
    // too, so nothing starts that the page would then hide.
    void theVideosButtonsWaitForThePage()
    {
        layOutUnit();
        addClip("KOLV0001.avi", 2, 1);
        startAndBrowse();
        touchThumbnail("KOLV0001.avi");
        QVERIFY(waitState("eStatePlaybackMovieQueued", 5000));
        QVERIFY(click("btn_menu_ThumbnailBack"));
        QVERIFY(visible("lbl_BusyIcon"));
        QVERIFY2(!click("btn_menu_ThumbnailVideoPlayPause"), "play during the pause");
        QVERIFY(!click("btn_menu_ThumbnailNext"));
        QVERIFY(waitState("eStatePlaybackThumbnailsSelectable", 10000));
        QTRY_VERIFY_WITH_TIMEOUT(!visible("lbl_BusyIcon"), 2000);
        QVERIFY(click("btn_menu_ThumbnailBack"));
        QVERIFY(waitState("eStateLive", 5000));
    }

    // A card or USB event during that pause keeps its own screen: the page of
    // the video's folder does not come over it.
    void aCardOrUsbEventDuringThePauseKeepsItsScreen_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("screen");
        QTest::newRow("a computer plugged in") << "usb attach" << "eStateUsbActive";
        QTest::newRow("the card pulled") << "card remove" << "eStatePlaybackNothingSaved";
    }
    void aCardOrUsbEventDuringThePauseKeepsItsScreen()
    {
        QFETCH(QString, event);
        QFETCH(QString, screen);
        layOutUnit();
        addClip("KOLV0001.avi", 2, 1);
        startAndBrowse();
        touchThumbnail("KOLV0001.avi");
        QVERIFY(waitState("eStatePlaybackMovieQueued", 5000));
        QVERIFY(click("btn_menu_ThumbnailBack"));
        const QString verb = event.section(' ', 0, 0);
        const QString action = event.section(' ', 1);
        QVERIFY(verb == "usb" ? m_unit->unit().usb(action) : m_unit->unit().card(action));
        QVERIFY(waitState(qPrintable(screen), 5000));
        QVERIFY2(!waitState("eStatePlaybackThumbnailsSelectable", 8000), "the page came over the screen");
        QCOMPARE(state(), screen);
        QTRY_VERIFY_WITH_TIMEOUT(!visible("lbl_BusyIcon"), 2000);
        QVERIFY(!visible("listW_ThumbnailViewer"));
        if (verb == "card") {
            // The empty screen is left as always.
            QVERIFY(click("btn_menu_ThumbnailBack"));
            QVERIFY(waitState("eStateLive", 5000));
        }
    }

    // A video or note the operator leaves before its end gives the card back
    // to USB hosts, as one that plays to its end does.
    void aPlaybackLeftMidwayOffersTheCardAgain_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QStringList>("presses");
        QTest::newRow("back from a playing video") << "KOLV0002.avi" << QStringList{"btn_menu_ThumbnailBack"};
        QTest::newRow("next from a paused video") << "KOLV0002.avi"
                                                  << QStringList{"btn_menu_ThumbnailVideoPlayPause", "btn_menu_ThumbnailNext"};
        QTest::newRow("back from a playing note") << "KOLV0001.jpg" << QStringList{"btn_menu_ThumbnailBack"};
        QTest::newRow("next from a paused note")
            << "KOLV0001.jpg" << QStringList{"btn_menu_ThumbnailAnnotateRecordPlayPause", "btn_menu_ThumbnailNext"};
        QTest::newRow("the picture of a playing note deleted") << "KOLV0001.jpg" << QStringList{"btn_menu_ThumbnailDeleteImage"};
    }
    void aPlaybackLeftMidwayOffersTheCardAgain()
    {
        QFETCH(QString, selected);
        QFETCH(QStringList, presses);
        layOutUnit();
        addPicture("KOLV0001.jpg", 1);
        QVERIFY(makeNote(folder() + "/KOLV0001.wav", 4));
        addClip("KOLV0002.avi", 8, 2);
        addPicture("KOLV0003.jpg", 3);
        startAndBrowse();
        touchThumbnail(selected);
        const bool video = selected.endsWith(".avi");
        QVERIFY(click(video ? "btn_menu_ThumbnailVideoPlayPause" : "btn_menu_ThumbnailAnnotateRecordPlayPause"));
        QVERIFY(waitState(video ? "eStatePlaybackMoviePlaying" : "eStatePlaybackSnapshotAudioPlaying", 5000));
        QTRY_VERIFY_WITH_TIMEOUT(textOf("pb_PlaybackIndicator").toInt() > 0, 5000);
        QVERIFY(!cardOfferedOverUsb());
        for (const QString& press : presses)
            QVERIFY(click(qPrintable(press)));
        if (presses.last().endsWith("DeleteImage")) {
            QTRY_COMPARE_WITH_TIMEOUT(m_app->ask({"dialog"}), QStringLiteral("ConfirmationBox"), 5000);
            QVERIFY(click("btn_Confirm"));
            QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(folder() + QLatin1Char('/') + selected), 5000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(cardOfferedOverUsb(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!visible("lbl_BusyIcon"), 10000);
        QVERIFY(m_unit->unit().usb("attach"));
        QVERIFY(waitState("eStateUsbActive", 5000));
    }

    // A note goes on playing while its picture is marked up; leaving the
    // editor after its end gives the card back to USB hosts.
    void aNoteThatEndsInTheEditorOffersTheCardAgain()
    {
        layOutUnit();
        addPicture("KOLV0001.jpg", 1);
        QVERIFY(makeNote(folder() + "/KOLV0001.wav", 1));
        startAndBrowse();
        touchThumbnail("KOLV0001.jpg");
        QVERIFY(click("btn_menu_ThumbnailAnnotateRecordPlayPause"));
        QVERIFY(waitState("eStatePlaybackSnapshotAudioPlaying", 5000));
        QVERIFY(click("btn_menu_ThumbnailEditImage"));
        QVERIFY(waitState("eStatePlaybackEditImage", 5000));
        QTRY_VERIFY_WITH_TIMEOUT(printed("Audio Playback Pipeline: [EOS DETECTED]"), 5000);
        QVERIFY(click("btn_menu_ThumbnailImageEditBack"));
        QVERIFY(waitState("eStatePlaybackSnapshot", 5000));
        QTRY_VERIFY_WITH_TIMEOUT(cardOfferedOverUsb(), 5000);
        QVERIFY(m_unit->unit().usb("attach"));
        QVERIFY(waitState("eStateUsbActive", 5000));
    }

    // A renamed file keeps its type whatever its length: it stays a picture
    // of the folder, under the name typed.
    void aRenamedFileKeepsItsType_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("renamed");
        QTest::newRow("jpg") << "Scan 1.jpg" << "Pipe 2.north.jpg";
        QTest::newRow("jpeg") << "Scan 1.jpeg" << "Pipe 2.north.jpeg";
        QTest::newRow("JPEG") << "Scan 1.JPEG" << "Pipe 2.north.JPEG";
    }
    void aRenamedFileKeepsItsType()
    {
        QFETCH(QString, name);
        QFETCH(QString, renamed);
        layOutUnit();
        addPicture(name, 1);
        startAndBrowse();
        touchThumbnail(name);
        QVERIFY(click("btn_menu_ThumbnailFileRename"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->ask({"dialog"}), QStringLiteral("keyboardWidget"), 5000);
        QVERIFY(widget("textEdit").contains(QStringLiteral("text=\"Scan 1\"")));
        for (int n = 0; n < 6; ++n)
            QVERIFY(m_app->control({"press-key", "DEL"}));
        QVERIFY(m_app->control({"type", "Pipe 2.north"}));
        QVERIFY(m_app->control({"press-key", "DONE"}));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->ask({"dialog"}), QStringLiteral("none"), 5000);
        QCOMPARE(QDir(folder()).entryList({"Scan*", "Pipe*"}, QDir::Files), QStringList{renamed});
        QTRY_VERIFY_WITH_TIMEOUT(textOf("lbl_CurrentFilenameandPath").endsWith(QLatin1Char('/') + renamed), 5000);
    }

    // A video whose type is written in capitals (as other devices name them)
    // is marked up like any other: the frame is saved as a picture and back
    // returns to the paused video.
    void aVideoNamedInCapitalsIsMarkedUp()
    {
        layOutUnit();
        addClip("CLIP.AVI", 4, 1);
        startAndBrowse();
        touchThumbnail("CLIP.AVI");
        QVERIFY(click("btn_menu_ThumbnailVideoPlayPause"));
        QVERIFY(waitState("eStatePlaybackMoviePlaying", 5000));
        QTRY_VERIFY_WITH_TIMEOUT(textOf("pb_PlaybackIndicator").toInt() > 10, 5000);
        QVERIFY(click("btn_menu_ThumbnailVideoPlayPause"));
        QVERIFY(waitState("eStatePlaybackMoviePaused", 5000));
        QVERIFY(click("btn_menu_ThumbnailEditImage"));
        QVERIFY(click("btn_menu_ThumbnailImageEditArrow"));
        QVERIFY(m_app->control({"drag", "200", "200", "400", "400"}));
        QVERIFY(click("btn_menu_ThumbnailImageEditSave"));
        QVERIFY(waitState("eStatePlaybackEditSaveImage", 5000));
        QVERIFY(waitState("eStatePlaybackEditImage", 5000));
        const QStringList saved = QDir(folder()).entryList({"CLIP_*"}, QDir::Files);
        QCOMPARE(saved.size(), 1);
        QVERIFY2(saved.first().endsWith(".jpg"), qPrintable(saved.first()));
        QCOMPARE(QImage(folder() + QLatin1Char('/') + saved.first()).size(), QSize(720, 600));
        QVERIFY(click("btn_menu_ThumbnailImageEditBack"));
        QVERIFY(waitState("eStatePlaybackMoviePaused", 5000));
    }

    // A card pulled during a mark-up ends the editor: the next picture opens
    // in the editor without it, and leaving asks nothing.
    void aCardPulledDuringAMarkUpLeavesNothingForTheNextPicture()
    {
        layOutUnit();
        addPicture("KOLV0001.jpg", 1);
        addPicture("KOLV0002.jpg", 2);
        startAndBrowse();
        touchThumbnail("KOLV0001.jpg");
        QVERIFY(click("btn_menu_ThumbnailEditImage"));
        QVERIFY(click("btn_menu_ThumbnailImageEditArrow"));
        QVERIFY(m_app->control({"drag", "150", "150", "450", "450"}));
        QVERIFY(m_unit->unit().card("remove"));
        QVERIFY(waitState("eStatePlaybackNothingSaved", 5000));
        QVERIFY(m_unit->unit().card("insert"));
        QTRY_VERIFY_WITH_TIMEOUT(cardOfferedOverUsb(), 10000);
        QVERIFY(click("btn_menu_ThumbnailBack"));
        QVERIFY(waitState("eStateLive", 5000));
        QVERIFY(click("btn_menu_Thumbnails"));
        QVERIFY(waitState("eStatePlaybackThumbnailsSelectable", 10000));
        QTRY_VERIFY_WITH_TIMEOUT(!visible("displayPlane"), 5000);
        touchThumbnail("KOLV0002.jpg");
        QVERIFY(click("btn_menu_ThumbnailEditImage"));
        QVERIFY(waitState("eStatePlaybackEditImage", 5000));
        QVERIFY(click("btn_menu_ThumbnailImageEditBack"));
        QVERIFY(waitState("eStatePlaybackSnapshot", 5000));
        QCOMPARE(m_app->ask({"dialog"}), QStringLiteral("none"));
        QCOMPARE(QDir(folder()).entryList({"*.jpg"}, QDir::Files).size(), 2);
    }

    // Files copied to the card together share their time and are listed by
    // name; the renamed one stays the selected file wherever its new name
    // puts it, so that the next press works on it.
    void aRenamedFileStaysSelectedAmongFilesOfItsTime()
    {
        layOutUnit();
        for (const char* name : {"A pic.jpg", "B pic.jpg", "C pic.jpg"})
            addPicture(QString::fromLatin1(name), 1);
        startAndBrowse();
        touchThumbnail("A pic.jpg");
        QVERIFY(click("btn_menu_ThumbnailFileRename"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->ask({"dialog"}), QStringLiteral("keyboardWidget"), 5000);
        for (int n = 0; n < 5; ++n)
            QVERIFY(m_app->control({"press-key", "DEL"}));
        QVERIFY(m_app->control({"type", "Z pic"}));
        QVERIFY(m_app->control({"press-key", "DONE"}));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->ask({"dialog"}), QStringLiteral("none"), 5000);
        QVERIFY(QFile::exists(folder() + "/Z pic.jpg"));
        QTRY_VERIFY_WITH_TIMEOUT(textOf("lbl_CurrentFilenameandPath").endsWith("/Z pic.jpg"), 5000);
        QVERIFY(click("btn_menu_ThumbnailDeleteImage"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->ask({"dialog"}), QStringLiteral("ConfirmationBox"), 5000);
        QVERIFY(click("btn_Confirm"));
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(folder() + "/Z pic.jpg"), 5000);
        QVERIFY(QFile::exists(folder() + "/B pic.jpg"));
        QVERIFY(QFile::exists(folder() + "/C pic.jpg"));
    }

    // A source dated later than the unit's clock (a clock set back) lies after
    // its newly saved mark-up in the list; the source stays selected.
    void theEditedSourceStaysSelectedWhateverItsDate()
    {
        layOutUnit();
        addPicture("KOLV0001.jpg", 1);
        addPicture("KOLV0002.jpg", 2);
        QVERIFY(setModified(folder() + "/KOLV0002.jpg", QDateTime::currentDateTime().addDays(1)));
        startAndBrowse();
        touchThumbnail("KOLV0002.jpg");
        QVERIFY(click("btn_menu_ThumbnailEditImage"));
        QVERIFY(waitState("eStatePlaybackEditImage", 5000));
        QVERIFY(click("btn_menu_ThumbnailImageEditCircle"));
        QVERIFY(m_app->control({"tap", "400", "300"}));
        QVERIFY(click("btn_menu_ThumbnailImageEditSave"));
        QVERIFY(waitState("eStatePlaybackEditSaveImage", 5000));
        QVERIFY(waitState("eStatePlaybackEditImage", 5000));
        QCOMPARE(QDir(folder()).entryList({"KOLV0002_*.jpg"}, QDir::Files).size(), 1);
        QVERIFY(click("btn_menu_ThumbnailImageEditBack"));
        QVERIFY(waitState("eStatePlaybackSnapshot", 5000));
        QTRY_VERIFY_WITH_TIMEOUT(textOf("lbl_CurrentFilenameandPath").endsWith("/KOLV0002.jpg"), 5000);
        QVERIFY(click("btn_menu_ThumbnailPrevious"));
        QTRY_VERIFY_WITH_TIMEOUT(textOf("lbl_CurrentFilenameandPath").contains("0002_"), 5000);
    }

    // The editor opened on a paused video hides the file name and the rename
    // button; back on the video they return, and rename works once it ends.
    void thePausedVideoAfterTheEditorIsWhole()
    {
        layOutUnit();
        addClip("KOLV0001.avi", 4, 1);
        startAndBrowse();
        touchThumbnail("KOLV0001.avi");
        QVERIFY(click("btn_menu_ThumbnailVideoPlayPause"));
        QVERIFY(waitState("eStatePlaybackMoviePlaying", 5000));
        QTRY_VERIFY_WITH_TIMEOUT(textOf("pb_PlaybackIndicator").toInt() > 10, 5000);
        QVERIFY(click("btn_menu_ThumbnailVideoPlayPause"));
        QVERIFY(waitState("eStatePlaybackMoviePaused", 5000));
        QVERIFY(click("btn_menu_ThumbnailEditImage"));
        QVERIFY(waitState("eStatePlaybackEditImage", 5000));
        QVERIFY(!visible("lbl_CurrentFilenameandPath"));
        QVERIFY(click("btn_menu_ThumbnailImageEditBack"));
        QVERIFY(waitState("eStatePlaybackMoviePaused", 5000));
        QVERIFY(visible("lbl_CurrentFilenameandPath"));
        QVERIFY(textOf("lbl_CurrentFilenameandPath").endsWith("/KOLV0001.avi"));
        QVERIFY(visible("btn_menu_ThumbnailFileRename"));
        QVERIFY(click("btn_menu_ThumbnailVideoPlayPause"));
        QVERIFY(waitState("eStatePlaybackMovieQueued", 10000));
        QVERIFY(visible("btn_menu_ThumbnailFileRename"));
        QVERIFY(click("btn_menu_ThumbnailFileRename"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->ask({"dialog"}), QStringLiteral("keyboardWidget"), 5000);
    }

    // Play on a video that cannot be decoded keeps its error picture; the
    // frame of the video played before it does not come back instead.
    void aCorruptVideoKeepsItsErrorPicture()
    {
        layOutUnit();
        addClip("KOLV0001.avi", 1, 1);
        QFile corrupt(folder() + "/KOLV0002.avi");
        QVERIFY(corrupt.open(QIODevice::WriteOnly));
        corrupt.write(QByteArray(50000, '\x5a'));
        corrupt.close();
        QVERIFY(setModified(corrupt.fileName(), m_dayStart.addSecs(120)));
        startAndBrowse();
        touchThumbnail("KOLV0001.avi");
        QVERIFY(click("btn_menu_ThumbnailVideoPlayPause"));
        QVERIFY(waitState("eStatePlaybackMoviePlaying", 5000));
        QVERIFY(waitState("eStatePlaybackMovieQueued", 10000));
        QVERIFY(click("btn_menu_ThumbnailNext"));
        QTRY_VERIFY_WITH_TIMEOUT(textOf("lbl_CurrentFilenameandPath").endsWith("/KOLV0002.avi"), 5000);
        QVERIFY(widget("labelInputVideo").contains("popup_image_error.png"));
        QVERIFY(click("btn_menu_ThumbnailVideoPlayPause"));
        QTRY_VERIFY_WITH_TIMEOUT(printed("ERROR: from element"), 5000);
        // A second of frame ticks after the failure.
        QVERIFY(!waitState("eStatePlaybackMovieQueued", 1000));
        QVERIFY2(widget("labelInputVideo").contains("popup_image_error.png"), qPrintable(widget("labelInputVideo")));
    }

    // A video or note that cannot be played keeps none after it from playing.
    void aFileThatCannotBePlayedKeepsNoOtherFromPlaying_data()
    {
        QTest::addColumn<bool>("video");
        QTest::newRow("a corrupt video") << true;
        QTest::newRow("a corrupt note") << false;
    }
    void aFileThatCannotBePlayedKeepsNoOtherFromPlaying()
    {
        QFETCH(bool, video);
        layOutUnit();
        const QString corrupt = folder() + (video ? "/KOLV0001.avi" : "/KOLV0001.wav");
        QFile file(corrupt);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(50000, '\x5a'));
        file.close();
        if (video) {
            QVERIFY(setModified(corrupt, m_dayStart.addSecs(60)));
            addClip("KOLV0002.avi", 2, 2);
        } else {
            addPicture("KOLV0001.jpg", 1);
            addPicture("KOLV0002.jpg", 2);
            QVERIFY(makeNote(folder() + "/KOLV0002.wav", 1));
        }
        const char* play = video ? "btn_menu_ThumbnailVideoPlayPause" : "btn_menu_ThumbnailAnnotateRecordPlayPause";
        const char* playing = video ? "eStatePlaybackMoviePlaying" : "eStatePlaybackSnapshotAudioPlaying";
        const char* ended = video ? "eStatePlaybackMovieQueued" : "eStatePlaybackSnapshotAudioQueued";
        startAndBrowse();
        touchThumbnail(video ? "KOLV0001.avi" : "KOLV0001.jpg");
        QVERIFY(click(play));
        QVERIFY(waitState(playing, 5000));
        QTRY_VERIFY_WITH_TIMEOUT(printed("ERROR: from element"), 5000);
        QVERIFY(click("btn_menu_ThumbnailNext"));
        QTRY_VERIFY_WITH_TIMEOUT(textOf("lbl_CurrentFilenameandPath").contains("/KOLV0002."), 5000);
        QVERIFY(click(play));
        QVERIFY(waitState(playing, 5000));
        QTRY_VERIFY_WITH_TIMEOUT(textOf("pb_PlaybackIndicator").toInt() > 0, 5000);
        QVERIFY(waitState(ended, 10000));
        QTRY_VERIFY_WITH_TIMEOUT(cardOfferedOverUsb(), 5000);
    }
};

QTEST_GUILESS_MAIN(TestDayReview)
#include "tst_dayreview.moc"
