// An operator reviewing the day's work on a running unit: leaving videos and
// notes, files that share a time, the editor on a paused video, corrupt files,
// and what the card and USB do meanwhile.

#include "tests/support/mediafixtures.h"
#include "tests/support/runningunit.h"
#include "tests/support/simfixture.h"
#include "tests/support/systemchecks.h"
#include "tests/support/timescale.h"
#include "tests/support/unitsahead.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTime>
#include <QtTest>

#include <memory>

namespace {

bool setModified(const QString& path, const QDateTime& when)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(when, QFileDevice::FileModificationTime);
}

}  // namespace

class TestDayReview : public QObject {
    Q_OBJECT

    UnitsAhead m_units{KOLVA4_BINARY};
    std::unique_ptr<SimFixture> m_unit;
    std::unique_ptr<RunningUnit> m_app;
    // Yesterday's start of the work under review, to the minute.
    QDateTime m_dayStart;

    // Whether the unit has printed `text` since it started.
    bool printed(const char* text) { return m_app->output().contains(text); }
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

    // A unit of its own, running and with its card read; the test's files go
    // on the card afterwards, as the browser reads the folder when it opens.
    void layOutUnit()
    {
        if (!m_units.take(&m_unit, &m_app))
            QFAIL(m_app->output().constData());
        QVERIFY(QDir().mkpath(folder()));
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
    void browse()
    {
        QTRY_VERIFY_WITH_TIMEOUT(cardOfferedOverUsb(), scaledMs(5000));
        QVERIFY(m_app->click("btn_menu_Thumbnails"));
        QVERIFY(m_app->waitState("eStatePlaybackThumbnailsSelectable", 10000));
        // The camera has stopped and its picture left the screen.
        QTRY_VERIFY_WITH_TIMEOUT(!m_app->visible("displayPlane"), scaledMs(5000));
    }
    void touchThumbnail(const QString& fileName)
    {
        QVERIFY(m_app->act({"select", "listW_ThumbnailViewer", fileName}));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->textOf("lbl_CurrentFilenameandPath").endsWith(QLatin1Char('/') + fileName),
                                 scaledMs(5000));
    }

    // Plays the selected video and pauses it once a tenth of it has played.
    void pauseVideoPartway()
    {
        QVERIFY(m_app->click("btn_menu_ThumbnailVideoPlayPause"));
        QVERIFY(m_app->waitState("eStatePlaybackMoviePlaying", 5000));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->textOf("pb_PlaybackIndicator").toInt() > 10, scaledMs(5000));
        QVERIFY(m_app->click("btn_menu_ThumbnailVideoPlayPause"));
        QVERIFY(m_app->waitState("eStatePlaybackMoviePaused", 5000));
    }

private Q_SLOTS:
    void cleanup()
    {
        m_app.reset();
        m_unit.reset();
    }

    // Back from a playing video brings the page as soon as the player has
    // stopped, without a pause, and the next back leads to live view.
    void backFromAVideoBringsThePage()
    {
        layOutUnit();
        addClip("KOLV0001.avi", 2, 1);
        browse();
        touchThumbnail("KOLV0001.avi");
        QVERIFY(m_app->waitState("eStatePlaybackMovieQueued", 5000));
        QVERIFY(m_app->click("btn_menu_ThumbnailVideoPlayPause"));
        QVERIFY(m_app->waitState("eStatePlaybackMoviePlaying", 5000));
        QVERIFY(m_app->click("btn_menu_ThumbnailBack"));
        QCOMPARE(m_app->state(), QStringLiteral("eStatePlaybackThumbnailsSelectable"));
        QVERIFY(!m_app->visible("lbl_BusyIcon"));
        QVERIFY(m_app->click("btn_menu_ThumbnailBack"));
        QVERIFY(m_app->waitState("eStateLive", 5000));
    }

    // A card or USB event right after back from a video takes the screen
    // from the page, and its own way back leads on as always.
    void aCardOrUsbEventAfterBackFromAVideo_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("screen");
        QTest::newRow("a computer plugged in") << "usb attach" << "eStateUsbActive";
        QTest::newRow("the card pulled") << "card remove" << "eStatePlaybackNothingSaved";
    }
    void aCardOrUsbEventAfterBackFromAVideo()
    {
        QFETCH(QString, event);
        QFETCH(QString, screen);
        layOutUnit();
        addClip("KOLV0001.avi", 2, 1);
        browse();
        touchThumbnail("KOLV0001.avi");
        QVERIFY(m_app->waitState("eStatePlaybackMovieQueued", 5000));
        QVERIFY(m_app->click("btn_menu_ThumbnailBack"));
        const QString verb = event.section(' ', 0, 0);
        const QString action = event.section(' ', 1);
        QVERIFY(verb == "usb" ? m_unit->unit().usb(action) : m_unit->unit().card(action));
        QVERIFY(m_app->waitState(screen, 5000));
        QVERIFY(!m_app->visible("lbl_BusyIcon"));
        QVERIFY(!m_app->visible("listW_ThumbnailViewer"));
        if (verb == "card") {
            // The empty screen is left as always.
            QVERIFY(m_app->click("btn_menu_ThumbnailBack"));
        } else {
            QVERIFY(m_unit->unit().usb("detach"));
        }
        QVERIFY(m_app->waitState("eStateLive", 8000));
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
        addClip("KOLV0002.avi", 4, 2);
        addPicture("KOLV0003.jpg", 3);
        browse();
        touchThumbnail(selected);
        const bool video = selected.endsWith(".avi");
        QVERIFY(m_app->click(video ? "btn_menu_ThumbnailVideoPlayPause" : "btn_menu_ThumbnailAnnotateRecordPlayPause"));
        QVERIFY(m_app->waitState(video ? "eStatePlaybackMoviePlaying" : "eStatePlaybackSnapshotAudioPlaying", 5000));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->textOf("pb_PlaybackIndicator").toInt() > 0, scaledMs(5000));
        QVERIFY(!cardOfferedOverUsb());
        for (const QString& press : presses)
            QVERIFY(m_app->click(press));
        if (presses.last().endsWith("DeleteImage")) {
            QTRY_COMPARE_WITH_TIMEOUT(m_app->dialog(), QStringLiteral("ConfirmationBox"), scaledMs(5000));
            QVERIFY(m_app->click("btn_Confirm"));
            QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(folder() + QLatin1Char('/') + selected), scaledMs(5000));
        }
        // A host plugged in takes the card.
        QTRY_VERIFY_WITH_TIMEOUT(cardOfferedOverUsb(), scaledMs(5000));
        QVERIFY(m_unit->unit().usb("attach"));
        QVERIFY(m_app->waitState("eStateUsbActive", 5000));
    }

    // A note goes on playing while its picture is marked up; leaving the
    // editor after its end gives the card back to USB hosts.
    void aNoteThatEndsInTheEditorOffersTheCardAgain()
    {
        layOutUnit();
        addPicture("KOLV0001.jpg", 1);
        QVERIFY(makeNote(folder() + "/KOLV0001.wav", 1));
        browse();
        touchThumbnail("KOLV0001.jpg");
        QVERIFY(m_app->click("btn_menu_ThumbnailAnnotateRecordPlayPause"));
        QVERIFY(m_app->waitState("eStatePlaybackSnapshotAudioPlaying", 5000));
        QVERIFY(m_app->click("btn_menu_ThumbnailEditImage"));
        QVERIFY(m_app->waitState("eStatePlaybackEditImage", 5000));
        QTRY_VERIFY_WITH_TIMEOUT(printed("Audio Playback Pipeline: [EOS DETECTED]"), scaledMs(5000));
        QVERIFY(m_app->click("btn_menu_ThumbnailImageEditBack"));
        QVERIFY(m_app->waitState("eStatePlaybackSnapshot", 5000));
        QTRY_VERIFY_WITH_TIMEOUT(cardOfferedOverUsb(), scaledMs(5000));
        QVERIFY(m_unit->unit().usb("attach"));
        QVERIFY(m_app->waitState("eStateUsbActive", 5000));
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
        browse();
        touchThumbnail(name);
        QVERIFY(m_app->click("btn_menu_ThumbnailFileRename"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->dialog(), QStringLiteral("keyboardWidget"), scaledMs(5000));
        QCOMPARE(m_app->textOf("textEdit"), QStringLiteral("Scan 1"));
        for (int n = 0; n < 6; ++n)
            QVERIFY(m_app->act({"press-key", "DEL"}));
        QVERIFY(m_app->act({"type", "Pipe 2.north"}));
        QVERIFY(m_app->act({"press-key", "DONE"}));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->dialog(), QStringLiteral("none"), scaledMs(5000));
        QCOMPARE(QDir(folder()).entryList({"Scan*", "Pipe*"}, QDir::Files), QStringList{renamed});
        QTRY_VERIFY_WITH_TIMEOUT(m_app->textOf("lbl_CurrentFilenameandPath").endsWith(QLatin1Char('/') + renamed),
                                 scaledMs(5000));
    }

    // A video whose type is written in capitals (as other devices name them)
    // is marked up like any other: the frame is saved as a picture and back
    // returns to the paused video.
    void aVideoNamedInCapitalsIsMarkedUp()
    {
        layOutUnit();
        addClip("CLIP.AVI", 4, 1);
        browse();
        touchThumbnail("CLIP.AVI");
        pauseVideoPartway();
        QVERIFY(m_app->click("btn_menu_ThumbnailEditImage"));
        QVERIFY(m_app->click("btn_menu_ThumbnailImageEditArrow"));
        QVERIFY(m_app->act({"drag", "200", "200", "400", "400"}));
        QVERIFY(m_app->click("btn_menu_ThumbnailImageEditSave"));
        QVERIFY(m_app->waitState("eStatePlaybackEditSaveImage", 5000));
        QVERIFY(m_app->waitState("eStatePlaybackEditImage", 5000));
        const QStringList saved = QDir(folder()).entryList({"CLIP_*"}, QDir::Files);
        QCOMPARE(saved.size(), 1);
        QVERIFY2(saved.first().endsWith(".jpg"), qPrintable(saved.first()));
        QCOMPARE(QImage(folder() + QLatin1Char('/') + saved.first()).size(), QSize(720, 600));
        QVERIFY(m_app->click("btn_menu_ThumbnailImageEditBack"));
        QVERIFY(m_app->waitState("eStatePlaybackMoviePaused", 5000));
    }

    // A card pulled during a mark-up ends the editor: the next picture opens
    // in the editor without it, and leaving asks nothing.
    void aCardPulledDuringAMarkUpLeavesNothingForTheNextPicture()
    {
        layOutUnit();
        addPicture("KOLV0001.jpg", 1);
        addPicture("KOLV0002.jpg", 2);
        browse();
        touchThumbnail("KOLV0001.jpg");
        QVERIFY(m_app->click("btn_menu_ThumbnailEditImage"));
        QVERIFY(m_app->click("btn_menu_ThumbnailImageEditArrow"));
        QVERIFY(m_app->act({"drag", "150", "150", "450", "450"}));
        QVERIFY(m_unit->unit().card("remove"));
        QVERIFY(m_app->waitState("eStatePlaybackNothingSaved", 5000));
        QVERIFY(m_unit->unit().card("insert"));
        QTRY_VERIFY_WITH_TIMEOUT(cardOfferedOverUsb(), scaledMs(10000));
        QVERIFY(m_app->click("btn_menu_ThumbnailBack"));
        QVERIFY(m_app->waitState("eStateLive", 5000));
        QVERIFY(m_app->click("btn_menu_Thumbnails"));
        QVERIFY(m_app->waitState("eStatePlaybackThumbnailsSelectable", 10000));
        QTRY_VERIFY_WITH_TIMEOUT(!m_app->visible("displayPlane"), scaledMs(5000));
        touchThumbnail("KOLV0002.jpg");
        QVERIFY(m_app->click("btn_menu_ThumbnailEditImage"));
        QVERIFY(m_app->waitState("eStatePlaybackEditImage", 5000));
        QVERIFY(m_app->click("btn_menu_ThumbnailImageEditBack"));
        QVERIFY(m_app->waitState("eStatePlaybackSnapshot", 5000));
        QCOMPARE(m_app->dialog(), QStringLiteral("none"));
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
        browse();
        touchThumbnail("A pic.jpg");
        QVERIFY(m_app->click("btn_menu_ThumbnailFileRename"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->dialog(), QStringLiteral("keyboardWidget"), scaledMs(5000));
        for (int n = 0; n < 5; ++n)
            QVERIFY(m_app->act({"press-key", "DEL"}));
        QVERIFY(m_app->act({"type", "Z pic"}));
        QVERIFY(m_app->act({"press-key", "DONE"}));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->dialog(), QStringLiteral("none"), scaledMs(5000));
        QVERIFY(QFile::exists(folder() + "/Z pic.jpg"));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->textOf("lbl_CurrentFilenameandPath").endsWith("/Z pic.jpg"), scaledMs(5000));
        QVERIFY(m_app->click("btn_menu_ThumbnailDeleteImage"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->dialog(), QStringLiteral("ConfirmationBox"), scaledMs(5000));
        QVERIFY(m_app->click("btn_Confirm"));
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(folder() + "/Z pic.jpg"), scaledMs(5000));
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
        browse();
        touchThumbnail("KOLV0002.jpg");
        QVERIFY(m_app->click("btn_menu_ThumbnailEditImage"));
        QVERIFY(m_app->waitState("eStatePlaybackEditImage", 5000));
        QVERIFY(m_app->click("btn_menu_ThumbnailImageEditCircle"));
        QVERIFY(m_app->act({"tap", "400", "300"}));
        QVERIFY(m_app->click("btn_menu_ThumbnailImageEditSave"));
        QVERIFY(m_app->waitState("eStatePlaybackEditSaveImage", 5000));
        QVERIFY(m_app->waitState("eStatePlaybackEditImage", 5000));
        QCOMPARE(QDir(folder()).entryList({"KOLV0002_*.jpg"}, QDir::Files).size(), 1);
        QVERIFY(m_app->click("btn_menu_ThumbnailImageEditBack"));
        QVERIFY(m_app->waitState("eStatePlaybackSnapshot", 5000));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->textOf("lbl_CurrentFilenameandPath").endsWith("/KOLV0002.jpg"), scaledMs(5000));
        QVERIFY(m_app->click("btn_menu_ThumbnailPrevious"));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->textOf("lbl_CurrentFilenameandPath").contains("0002_"), scaledMs(5000));
    }

    // The editor opened on a paused video hides the file name and the rename
    // button; back on the video they return, and rename works once it ends.
    void thePausedVideoAfterTheEditorIsWhole()
    {
        layOutUnit();
        addClip("KOLV0001.avi", 4, 1);
        browse();
        touchThumbnail("KOLV0001.avi");
        pauseVideoPartway();
        QVERIFY(m_app->click("btn_menu_ThumbnailEditImage"));
        QVERIFY(m_app->waitState("eStatePlaybackEditImage", 5000));
        QVERIFY(!m_app->visible("lbl_CurrentFilenameandPath"));
        QVERIFY(m_app->click("btn_menu_ThumbnailImageEditBack"));
        QVERIFY(m_app->waitState("eStatePlaybackMoviePaused", 5000));
        QVERIFY(m_app->visible("lbl_CurrentFilenameandPath"));
        QVERIFY(m_app->textOf("lbl_CurrentFilenameandPath").endsWith("/KOLV0001.avi"));
        QVERIFY(m_app->visible("btn_menu_ThumbnailFileRename"));
        QVERIFY(m_app->click("btn_menu_ThumbnailVideoPlayPause"));
        QVERIFY(m_app->waitState("eStatePlaybackMovieQueued", 10000));
        QVERIFY(m_app->visible("btn_menu_ThumbnailFileRename"));
        QVERIFY(m_app->click("btn_menu_ThumbnailFileRename"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->dialog(), QStringLiteral("keyboardWidget"), scaledMs(5000));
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
        browse();
        touchThumbnail("KOLV0001.avi");
        QVERIFY(m_app->click("btn_menu_ThumbnailVideoPlayPause"));
        QVERIFY(m_app->waitState("eStatePlaybackMoviePlaying", 5000));
        QVERIFY(m_app->waitState("eStatePlaybackMovieQueued", 10000));
        QVERIFY(m_app->click("btn_menu_ThumbnailNext"));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->textOf("lbl_CurrentFilenameandPath").endsWith("/KOLV0002.avi"), scaledMs(5000));
        QVERIFY(m_app->iconOf("labelInputVideo").contains("popup_image_error.png"));
        QVERIFY(m_app->click("btn_menu_ThumbnailVideoPlayPause"));
        QTRY_VERIFY_WITH_TIMEOUT(printed("ERROR: from element"), scaledMs(5000));
        // A second of frame ticks after the failure, and the video never ended.
        QVERIFY(letSystemChecksPass(*m_app, m_unit->unit(), 6));
        QVERIFY(!m_app->waitState("eStatePlaybackMovieQueued", 0));
        const QString shown = m_app->iconOf("labelInputVideo");
        QVERIFY2(shown.endsWith("/popup_image_error.png"), qPrintable(shown));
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
        browse();
        touchThumbnail(video ? "KOLV0001.avi" : "KOLV0001.jpg");
        QVERIFY(m_app->click(play));
        QVERIFY(m_app->waitState(playing, 5000));
        QTRY_VERIFY_WITH_TIMEOUT(printed("ERROR: from element"), scaledMs(5000));
        QVERIFY(m_app->click("btn_menu_ThumbnailNext"));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->textOf("lbl_CurrentFilenameandPath").contains("/KOLV0002."), scaledMs(5000));
        QVERIFY(m_app->click(play));
        QVERIFY(m_app->waitState(playing, 5000));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->textOf("pb_PlaybackIndicator").toInt() > 0, scaledMs(5000));
        QVERIFY(m_app->waitState(ended, 10000));
        QTRY_VERIFY_WITH_TIMEOUT(cardOfferedOverUsb(), scaledMs(5000));
    }
};

QTEST_GUILESS_MAIN(TestDayReview)
#include "tst_dayreview.moc"
