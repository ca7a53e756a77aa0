// The card, USB and power events on a running unit, in live view and during a
// recording; and, in-process, the tools page's entry and exit and where the
// back request leads from each screen.

#include "mainwindow/mainwindow.h"
#include "media/gst_audiorecord.h"
#include "media/gst_videoinput.h"
#include "settings/params.h"
#include "sim/packagesigning.h"
#include "storage/dcim.h"
#include "storage/kernelmessages.h"
#include "tests/support/probe.h"
#include "tests/support/runningunit.h"
#include "tests/support/simfixture.h"
#include "tests/support/systemchecks.h"
#include "tests/support/timescale.h"
#include "tests/support/unitsahead.h"
#include "tests/support/upgradepackage.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <memory>

Q_DECLARE_METATYPE(eMainStates)

namespace {

const QString kGraphics = QStringLiteral(":/MyGraphicResources/graphics/");

}  // namespace

class TestCardStates : public QObject {
    Q_OBJECT

    UnitsAhead m_units{KOLVA4_BINARY};
    std::unique_ptr<SimFixture> m_unit;
    std::unique_ptr<RunningUnit> m_app;

    QString folder() const
    {
        return m_unit->path(QStringLiteral("/media/mmcblk1p1/DCIM/100KOLVA/") + QDate::currentDate().toString("ddMMyyyy"));
    }
    QString textLog() const { return folder() + QLatin1Char('/') + QDate::currentDate().toString("ddMMyyyy") + ".txt"; }

    // A unit of its own for each running-unit case, laid out to be changed before it starts.
    void layOutUnit()
    {
        m_unit = std::make_unique<SimFixture>();
        QVERIFY(m_unit->isValid());
        m_app = std::make_unique<RunningUnit>(m_unit->root(), KOLVA4_BINARY);
    }
    // A unit of its own, running and with its card read.
    void startWithCardRead()
    {
        if (!m_units.take(&m_unit, &m_app))
            QFAIL(m_app->output().constData());
    }
    void startRecording()
    {
        startWithCardRead();
        QVERIFY(m_app->click("btn_menu_CaptureModeSelect"));
        QVERIFY(m_app->click("btn_menu_Capture"));
        QVERIFY(m_app->waitState("eStateLiveSavingMovie", 3000));
        QTRY_VERIFY_WITH_TIMEOUT(recordingSecondsShown(*m_app) >= 1, scaledMs(3000));
        // More than half a second of frames (at 25 a second) is on the card.
        QTRY_VERIFY_WITH_TIMEOUT(videoFrames(folder() + "/KOLV0001.avi") > 13, scaledMs(5000));
    }
    // A picture on the card that the browser finds when it opens.
    void putPictureOnTheCard()
    {
        QImage picture(720, 600, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QVERIFY(picture.save(folder() + "/KOLV0001.jpg", "JPG"));
    }
    // Waits for the confirmation box with `picture` and answers it.
    void answerBox(const QString& picture)
    {
        QTRY_COMPARE_WITH_TIMEOUT(m_app->dialog(), QStringLiteral("ConfirmationBox"), scaledMs(5000));
        QCOMPARE(m_app->iconOf("lbl_MainIcon"), kGraphics + picture);
        QVERIFY(m_app->click("btn_Confirm"));
    }

private Q_SLOTS:
    void cleanup()
    {
        m_app.reset();
        m_unit.reset();
    }

    void withoutACardTheCardButtonsStayDisabled()
    {
        layOutUnit();
        QVERIFY(m_unit->unit().card("remove"));
        if (!m_app->start())
            QFAIL(m_app->output().constData());
        QTRY_COMPARE_WITH_TIMEOUT(m_app->textOf("lbl_menu_Format_Media_Capacity"), QStringLiteral("----"), scaledMs(5000));
        QCOMPARE(m_app->state(), QStringLiteral("eStateLive"));
        for (const char* name : {"btn_menu_Capture", "btn_menu_Thumbnails", "btn_menu_CaptureModeSelect",
                                 "btn_menu_FolderOptions", "btn_menu_UnmountMedia"})
            QVERIFY2(!m_app->enabled(name), name);
    }

    void cardOutAndInAgainInLiveView()
    {
        startWithCardRead();
        QVERIFY(m_unit->unit().card("remove"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_app->enabled("btn_menu_Capture"), scaledMs(5000));
        QCOMPARE(m_app->state(), QStringLiteral("eStateLive"));
        QVERIFY(!m_app->visible("lbl_CurrentFilenameandPath"));
        QVERIFY(!m_app->enabled("btn_menu_Thumbnails"));
        QVERIFY(m_unit->commandsLog().endsWith("rmmod g_mass_storage"));

        QVERIFY(m_unit->unit().card("insert"));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->enabled("btn_menu_Capture"), scaledMs(5000));
        QCOMPARE(m_app->state(), QStringLiteral("eStateLive"));
        QVERIFY(m_app->visible("lbl_CurrentFilenameandPath"));
        QVERIFY(m_unit->commandsLog().last().startsWith("modprobe g_mass_storage"));
    }

    void cardRemovedOnTheThumbnailPage()
    {
        startWithCardRead();
        putPictureOnTheCard();
        QVERIFY(m_app->click("btn_menu_Thumbnails"));
        QVERIFY(m_app->waitState("eStatePlaybackThumbnailsSelectable", 10000));
        QVERIFY(m_app->visible("frm_ThumbnailViewer"));
        QVERIFY(m_unit->unit().card("remove"));
        QVERIFY(m_app->waitState("eStatePlaybackNothingSaved", 10000));
        QVERIFY(!m_app->enabled("btn_menu_Capture"));
    }

    void corruptCardIsReportedAndTheScreenStays()
    {
        startWithCardRead();
        QVERIFY(m_unit->unit().card("remove"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_app->enabled("btn_menu_Capture"), scaledMs(5000));
        QVERIFY(m_unit->unit().card("corrupt"));
        answerBox("confirmation_corrupt_sdcard.png");
        QVERIFY(m_app->waitState("eStateLive", 3000));
        QCOMPARE(m_app->dialog(), QStringLiteral("none"));
    }

    // A package refused on the card brings the upgrade failure notice and no
    // question about it; nothing of it runs and it stays on the card. A trusted
    // package beside it is asked about once the notice is closed.
    void refusedUpgradeIsToldOfOnInsertion_data()
    {
        QTest::addColumn<bool>("trustedBeside");
        QTest::newRow("an unsigned package") << false;
        QTest::newRow("an unsigned package and a signed one before it") << true;
    }
    void refusedUpgradeIsToldOfOnInsertion()
    {
        QFETCH(bool, trustedBeside);
        startWithCardRead();
        const QString dcim = m_unit->path("/media/mmcblk1p1/DCIM");
        QVERIFY(makeUpgradePackage(dcim + "/KOLVA4UPDT0505.tar"));
        if (trustedBeside) {
            QVERIFY(makeUpgradePackage(dcim + "/KOLVA4UPDT0504.tar"));
            QString error;
            QVERIFY2(sim::signPackage(dcim + "/KOLVA4UPDT0504.tar", m_unit->unit().signingKeyFile(), &error),
                     qPrintable(error));
        }
        QVERIFY(m_unit->unit().card("remove"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_app->enabled("btn_menu_Capture"), scaledMs(5000));
        m_unit->clearCommandsLog();
        QVERIFY(m_unit->unit().card("insert"));

        answerBox("confirmation_software_upgrade_failed.png");
        if (trustedBeside) {
            QTRY_COMPARE_WITH_TIMEOUT(m_app->dialog(), QStringLiteral("ConfirmationBox"), scaledMs(5000));
            QCOMPARE(m_app->iconOf("lbl_MainIcon"), kGraphics + "confirmation_software_upgrade.png");
            QVERIFY(m_app->click("btn_Cancel"));
        }
        QVERIFY(m_app->waitState("eStateLive", 5000));
        QCOMPARE(m_app->dialog(), QStringLiteral("none"));
        QVERIFY(m_app->enabled("btn_menu_Capture"));
        QVERIFY(QFile::exists(dcim + "/KOLVA4UPDT0505.tar"));
        QVERIFY2(m_unit->commandsLog().filter(QRegularExpression("^tar ")).isEmpty(),
                 qPrintable(m_unit->commandsLog().join(" | ")));
        QFile events(m_unit->path("/home/root/kolva4_app/eventlog.csv"));
        QVERIFY(events.open(QIODevice::ReadOnly));
        QVERIFY(events.readAll().contains(",50,Upgrade file KOLVA4UPDT0505.tar refused: it has no signature\n"));
    }

    // Card events while the card notice is open: the screen keeps answering,
    // one notice stays, no card state enters itself again, and closing it
    // leads back to where the first event found the unit.
    void cardEventsWhileTheNoticeIsOpen_data()
    {
        QTest::addColumn<bool>("recording");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("then");
        QTest::newRow("card pulled in a recording, put back") << true << "remove" << "insert";
        QTest::newRow("card pulled in a recording, told twice") << true << "remove" << "removed again";
        QTest::newRow("two corrupt reports") << false << "corrupt" << "corrupt";
    }
    void cardEventsWhileTheNoticeIsOpen()
    {
        QFETCH(bool, recording);
        QFETCH(QString, first);
        QFETCH(QString, then);
        if (recording)
            startRecording();
        else
            startWithCardRead();
        QVERIFY(m_unit->unit().card(first));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->dialog(), QStringLiteral("ConfirmationBox"), scaledMs(5000));
        // The kernel's lines may come in more than one batch, each read as it comes.
        const QByteArray told = "Kernel messages: ";
        const qsizetype toldBefore = m_app->output().count(told);
        if (then == "removed again") {
            // The kernel tells of the card's removal once more.
            QFile messages(m_unit->path("/var/log/messages"));
            QVERIFY(messages.open(QIODevice::Append));
            messages.write("Dec 18 10:00:00 unit kernel: mmc1: card 0007 removed\n");
        } else {
            QVERIFY(m_unit->unit().card(then));
        }
        // The event is taken in beneath the same notice; an inserted card is read.
        QTRY_VERIFY_WITH_TIMEOUT(m_app->output().count(told) > toldBefore, scaledMs(5000));
        QTRY_VERIFY_WITH_TIMEOUT(then != "insert" || m_app->enabled("btn_menu_Capture"), scaledMs(5000));
        QCOMPARE(m_app->dialog(), QStringLiteral("ConfirmationBox"));
        answerBox("confirmation_corrupt_sdcard.png");
        QVERIFY(m_app->waitState("eStateLive", 5000));
        QCOMPARE(m_app->dialog(), QStringLiteral("none"));
        QCOMPARE(m_app->ask({"state"}), QStringLiteral("eStateLive 0"));
        QCOMPARE(m_app->enabled("btn_menu_Capture"), then != "removed again");
        if (recording)
            QCOMPARE(m_app->cameraPipelinesUntilQuit(), QStringLiteral("0 4 0"));
    }

    void fullCardEndsTheRecordingAfterTheBox()
    {
        startRecording();
        QVERIFY(m_unit->unit().card("full"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->dialog(), QStringLiteral("ConfirmationBox"), scaledMs(3000));
        // The camera waits for the box.
        QCOMPARE(m_app->state(), QStringLiteral("eStateLiveTerminateSavingMovie"));
        answerBox("confirmation_disk_full.png");
        QVERIFY(m_app->waitState("eStateLive", 10000));
        QVERIFY(videoSeconds(folder() + "/KOLV0001.avi") > 0.5);
        QVERIFY(readFile(textLog()).contains("--| KOLV0001.avi\n"));
        QCOMPARE(m_app->cameraPipelinesUntilQuit(), QStringLiteral("0 4 0"));
    }

    // Capture pressed on a full card during a recording, before or after the
    // frame tick saw the card fill: the recording is finished once, the box
    // shown once, and the file stays.
    void captureOnAFullCardFinishesTheRecording()
    {
        startRecording();
        QVERIFY(m_unit->unit().card("full"));
        m_app->click("btn_menu_Capture");
        answerBox("confirmation_disk_full.png");
        QVERIFY(m_app->waitState("eStateLive", 10000));
        QCOMPARE(m_app->dialog(), QStringLiteral("none"));
        QVERIFY(videoSeconds(folder() + "/KOLV0001.avi") > 0.5);
        QVERIFY(readFile(textLog()).contains("--| KOLV0001.avi\n"));
        QCOMPARE(m_app->cameraPipelinesUntilQuit(), QStringLiteral("0 4 0"));
    }

    // A card pulled while a computer uses it over USB: the host has nothing
    // left, and live view comes back once it is unplugged or not.
    void cardPulledWhileAHostUsesIt()
    {
        startWithCardRead();
        QVERIFY(m_unit->unit().usb("attach"));
        QVERIFY(m_app->waitState("eStateUsbActive", 6000));
        QVERIFY(m_unit->unit().card("remove"));
        // Live view was entered at start-up already: the state now is what counts.
        QTRY_COMPARE_WITH_TIMEOUT(m_app->state(), QStringLiteral("eStateLive"), scaledMs(6000));
        QVERIFY(m_app->visible("frm_LiveMenuButtons_Left"));
        QVERIFY(!m_app->enabled("btn_menu_Capture"));
        QVERIFY(!m_app->visible("labelInputVideo"));
        QVERIFY(m_unit->unit().usb("detach"));
        QVERIFY(m_unit->unit().card("insert"));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->enabled("btn_menu_Capture"), scaledMs(6000));
        QCOMPARE(m_app->state(), QStringLiteral("eStateLive"));
    }

    void cardPulledDuringARecording()
    {
        startRecording();
        QVERIFY(m_unit->unit().card("remove"));
        answerBox("confirmation_corrupt_sdcard.png");
        QVERIFY(m_app->waitState("eStateLive", 5000));
        QVERIFY(!m_app->visible("frm_VideoLengthIndicator"));
        QCOMPARE(m_app->iconOf("btn_menu_Capture"), kGraphics + "btn_capture_active.png");
        QVERIFY(!m_app->enabled("btn_menu_Capture"));
        QVERIFY(m_app->enabled("btn_menu_Tools"));
        // The recording pipeline was gone before the live one was built.
        QCOMPARE(m_app->cameraPipelinesUntilQuit(), QStringLiteral("0 4 0"));
        QVERIFY(!m_app->output().contains("replacing the running pipeline"));
    }

    // The kernel reports the card's fault right after the picture was
    // written, while the pause after it runs; the operator reads the warning
    // for longer than that pause.
    // A corrupt-card notice over a recording: the recording goes on beneath
    // it, its clock untouched, and ends once when stopped.
    void corruptCardNoticeOverARecordingLeavesItRunning()
    {
        startRecording();
        QTRY_VERIFY_WITH_TIMEOUT(recordingSecondsShown(*m_app) >= 2, scaledMs(5000));
        QVERIFY(m_unit->unit().card("corrupt"));
        answerBox("confirmation_corrupt_sdcard.png");
        QVERIFY(m_app->waitState("eStateLiveSavingMovie", 5000));
        QVERIFY(recordingSecondsShown(*m_app) >= 2);
        QVERIFY(m_app->click("btn_menu_Capture"));
        QVERIFY(m_app->waitState("eStateLive", 10000));
        const QByteArray log = readFile(textLog());
        QCOMPARE(log.count("|-- KOLV0001.avi\n"), 1);
        QCOMPARE(log.count("--| KOLV0001.avi\n"), 1);
        QVERIFY(videoSeconds(folder() + "/KOLV0001.avi") > 1.5);
        QCOMPARE(m_app->cameraPipelinesUntilQuit(), QStringLiteral("0 4 0"));
    }

    void corruptCardDuringTheStillPause()
    {
        startWithCardRead();
        QVERIFY(m_app->click("btn_menu_Capture"));
        QVERIFY(m_app->waitState("eStateLive", 5000));
        // A picture once shown in the browser is what an editor save would copy.
        QVERIFY(m_app->click("btn_menu_Thumbnails"));
        QVERIFY(m_app->waitState("eStatePlaybackThumbnailsSelectable", 10000));
        QTRY_VERIFY_WITH_TIMEOUT(!m_app->visible("displayPlane"), scaledMs(5000));
        QVERIFY(m_app->act({"select", "listW_ThumbnailViewer", "KOLV0001.jpg"}));
        QVERIFY(m_app->waitState("eStatePlaybackSnapshot", 5000));
        QVERIFY(m_app->click("btn_menu_ThumbnailBack"));
        QVERIFY(m_app->waitState("eStatePlaybackThumbnailsSelectable", 5000));
        QVERIFY(m_app->click("btn_menu_ThumbnailBack"));
        QVERIFY(m_app->waitState("eStateLive", 5000));

        QVERIFY(m_app->click("btn_menu_Capture"));
        QVERIFY(m_app->waitState("eStateCaptureWindowEntry", 5000));
        QVERIFY(m_unit->unit().card("corrupt"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->dialog(), QStringLiteral("ConfirmationBox"), scaledMs(5000));
        // The pause ends behind the warning, which gives the buttons back; the
        // warning stays.
        QTRY_VERIFY_WITH_TIMEOUT(m_app->enabled("frm_LiveMenuButtons_Left"), scaledMs(3000));
        QCOMPARE(m_app->state(), QStringLiteral("eStateSDCardCorrupt"));
        QCOMPARE(m_app->dialog(), QStringLiteral("ConfirmationBox"));
        answerBox("confirmation_corrupt_sdcard.png");
        QVERIFY(m_app->waitState("eStateLive", 5000));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->enabled("frm_LiveMenuButtons_Left"), scaledMs(3000));
        QVERIFY(!m_app->visible("gv_MainView"));
        QVERIFY(!m_app->visible("frm_ThumbnailImageEditButtons"));
        const QStringList pictures = QDir(folder()).entryList({"*.jpg"}, QDir::Files, QDir::Name);
        QCOMPARE(pictures, QStringList({"KOLV0001.jpg", "KOLV0002.jpg"}));
    }

    void cardInsertedOnTheToolsPageReturnsThere()
    {
        startWithCardRead();
        QVERIFY(m_app->click("btn_menu_Tools"));
        QVERIFY(m_app->waitState("eStateToolsMenu", 3000));
        QVERIFY(readFile(m_unit->path("/home/root/kolva4_app/eventlog.csv")).contains(",5,Enter tools menu\n"));
        QVERIFY(m_unit->unit().card("remove"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_app->enabled("btn_menu_Capture"), scaledMs(5000));
        QCOMPARE(m_app->state(), QStringLiteral("eStateToolsMenu"));
        QVERIFY(m_unit->unit().card("insert"));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->enabled("btn_menu_Capture"), scaledMs(5000));
        QCOMPARE(m_app->state(), QStringLiteral("eStateToolsMenu"));
    }

    // The live screen stays in use while an inserted card settles: the card
    // is read though a finger went to the tools page and back meanwhile.
    void cardSettlingWhileTheToolsPageIsUp()
    {
        startWithCardRead();
        QVERIFY(m_unit->unit().card("remove"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_app->enabled("btn_menu_Capture"), scaledMs(5000));
        QVERIFY(m_unit->unit().card("insert"));
        QVERIFY(m_app->waitState("eStateSDCardInserted", 5000));
        QVERIFY(m_app->click("btn_menu_Tools"));
        QVERIFY(m_app->waitState("eStateToolsMenu", 3000));
        QVERIFY(m_app->click("btn_menu_BackButton"));
        QVERIFY(m_app->waitState("eStateLive", 6000));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->enabled("btn_menu_Capture"), scaledMs(5000));
        QVERIFY(m_app->enabled("btn_menu_Thumbnails"));
        QVERIFY(m_app->visible("lbl_CurrentFilenameandPath"));
    }

    void usbHostTakesTheScreenUntilItGoes()
    {
        startWithCardRead();
        QVERIFY(m_unit->unit().usb("attach"));
        QVERIFY(m_app->waitState("eStateUsbActive", 6000));
        QCOMPARE(m_app->iconOf("labelInputVideo"), kGraphics + "usb_connected_bg.png");
        QVERIFY(m_app->visible("labelInputVideo"));
        QVERIFY(!m_app->visible("frm_LiveMenuButtons_Left"));
        QVERIFY(!m_app->visible("lbl_CurrentFilenameandPath"));
        QVERIFY(m_unit->unit().usb("detach"));
        // Live view was entered at start-up already: the state now is what counts.
        QTRY_COMPARE_WITH_TIMEOUT(m_app->state(), QStringLiteral("eStateLive"), scaledMs(6000));
        QVERIFY(m_app->visible("frm_LiveMenuButtons_Left"));
        QVERIFY(m_app->visible("btn_menu_Capture"));
        QCOMPARE(m_app->cameraPipelinesUntilQuit(), QStringLiteral("0 0"));
    }

    // Videos are copied to a computer right after they were recorded.
    void usbHostAfterARecording()
    {
        startRecording();
        QVERIFY(m_app->click("btn_menu_Capture"));
        QVERIFY(m_app->waitState("eStateLive", 10000));
        QTRY_VERIFY_WITH_TIMEOUT(m_unit->commandsLog().last().startsWith("modprobe g_mass_storage"), scaledMs(5000));
        QVERIFY(m_unit->unit().usb("attach"));
        QVERIFY(m_app->waitState("eStateUsbActive", 6000));
        QVERIFY(m_unit->unit().usb("detach"));
        // Live view was entered after the recording already: the state now is what counts.
        QTRY_COMPARE_WITH_TIMEOUT(m_app->state(), QStringLiteral("eStateLive"), scaledMs(6000));
    }

    // Copying pictures to a computer often starts from the browser or the
    // tools page; when the host goes, live view comes back whole.
    void usbHostLeavesTheWholeLiveScreen_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::newRow("tools page") << "eStateToolsMenu";
        QTest::newRow("selected picture") << "eStatePlaybackSnapshot";
        QTest::newRow("picture editor") << "eStatePlaybackEditImage";
    }
    void usbHostLeavesTheWholeLiveScreen()
    {
        QFETCH(QString, screen);
        startWithCardRead();
        const QString folderText = m_app->textOf("lbl_CurrentFilenameandPath");
        QVERIFY(m_app->click("btn_menu_zoom_plus"));
        if (screen == "eStateToolsMenu") {
            QVERIFY(m_app->click("btn_menu_Tools"));
        } else {
            putPictureOnTheCard();
            QVERIFY(m_app->click("btn_menu_Thumbnails"));
            QVERIFY(m_app->waitState("eStatePlaybackThumbnailsSelectable", 10000));
            QTRY_VERIFY_WITH_TIMEOUT(!m_app->visible("displayPlane"), scaledMs(5000));
            QVERIFY(m_app->act({"select", "listW_ThumbnailViewer", "KOLV0001.jpg"}));
            if (screen == "eStatePlaybackEditImage") {
                QVERIFY(m_app->waitState("eStatePlaybackSnapshot", 5000));
                QVERIFY(m_app->click("btn_menu_ThumbnailEditImage"));
            }
        }
        QVERIFY(m_app->waitState(screen, 5000));

        QVERIFY(m_unit->unit().usb("attach"));
        QVERIFY(m_app->waitState("eStateUsbActive", 6000));
        QVERIFY(m_unit->unit().usb("detach"));
        QVERIFY(m_app->waitState("eStateLive", 6000));
        for (const char* name : {"frm_LiveMenuButtons_Left", "lbl_CableLength", "lbl_CableLengthIndicator", "lbl_BatteryIndicator",
                                 "lbl_LEDLevel", "lbl_ZoomLevel", "lbl_WiFiIndicator", "lbl_CurrentFilenameandPath"})
            QVERIFY2(m_app->visible(name), name);
        QCOMPARE(m_app->textOf("lbl_CurrentFilenameandPath"), folderText);
        for (const char* name : {"gv_MainView", "frm_ThumbnailImageEditButtons", "frm_ThumbnailMenuButtons_left",
                                 "frm_ToolsMenuButtons", "labelInputVideo"})
            QVERIFY2(!m_app->visible(name), name);
        QCOMPARE(m_app->widget("labelInputVideo").geometry, QRect(80, 24, 720, 576));
        // The new camera pipeline was cropped to the zoom step shown (1.1x).
        QCOMPARE(m_app->textOf("lbl_ZoomLevel"), QStringLiteral("1.1x"));
        m_app->control({"quit"});
        QVERIFY(m_app->waitForExit());
        const QByteArray said = m_app->output();
        const qsizetype lastCrop = said.lastIndexOf("[VideoCrop]");
        QVERIFY2(lastCrop > said.lastIndexOf("[CREATED][PLAYING] mode 0"), said.constData());
        QVERIFY(said.mid(lastCrop).startsWith("[VideoCrop]\n\tTop:16\n\tLeft:20\n"));
    }

    void powerKeyFinishesTheRecordingFirst()
    {
        startRecording();
        // The unit may switch off before it answers.
        m_app->control({"key", "PowerOff"}, nullptr, 5000);
        QVERIFY(m_app->waitForExit());
        QCOMPARE(m_unit->commandsLog().last(), QStringLiteral("poweroff"));
        QVERIFY(videoSeconds(folder() + "/KOLV0001.avi") > 0.5);
        QVERIFY(readFile(textLog()).contains("--| KOLV0001.avi\n"));
    }

    // In-process from here: the window's slots are called as the buttons would.

    // Stop pressed twice before the file is finished: one stop, one row.
    void twoStopPressesFinishTheRecordingOnce()
    {
        openInProcessWindow();
        MainWindow& window = *m_window;
        auto* capture = window.findChild<QPushButton*>("btn_menu_Capture");
        auto* mode = window.findChild<QPushButton*>("btn_menu_CaptureModeSelect");
        QSignalSpy started(&window.camera(), &CameraPipeline::recordingStarted);
        QSignalSpy finished(&window.camera(), &CameraPipeline::recordingFinished);
        mode->click();
        capture->click();
        QCOMPARE(window.mainState(), eStateLiveSavingMovie);
        QVERIFY(started.wait(scaledMs(10000)));
        capture->click();
        capture->click();
        QTRY_COMPARE_WITH_TIMEOUT(window.mainState(), eStateLive, scaledMs(10000));
        QCOMPARE(finished.count(), 1);
        mode->click();
        const QString today = QDate::currentDate().toString("ddMMyyyy");
        const QByteArray log
            = readFile(m_windowUnit->path("/media/mmcblk1p1/DCIM/100KOLVA/" + today + "/" + today + ".txt"));
        QCOMPARE(log.count("--| "), 1);
        const QByteArray events = readFile(m_windowUnit->path("/home/root/kolva4_app/eventlog.csv"));
        QCOMPARE(events.count("Capture button clicked - stop movie"), 1);
    }

    void toolsPageEntryAndExit_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("element");
        QTest::newRow("live view") << int(eGSTStateLiveVideo) << QByteArray("videocrop");
        QTest::newRow("network stream") << int(eGSTStateStreaming) << QByteArray("tcpserver");
    }
    void toolsPageEntryAndExit()
    {
        QFETCH(int, mode);
        QFETCH(QByteArray, element);
        openInProcessWindow();
        MainWindow& window = *m_window;
        const QString events = m_windowUnit->path("/home/root/kolva4_app/eventlog.csv");
        QVERIFY(QMetaObject::invokeMethod(&window, "on_btn_menu_Tools_clicked"));
        QCOMPARE(window.mainState(), eStateToolsMenu);
        QVERIFY(readFile(events).endsWith(",5,Enter tools menu\n"));
        QVERIFY(!window.camera().isRunning());
        window.camera().setStreaming(mode == eGSTStateStreaming);

        QVERIFY(QMetaObject::invokeMethod(&window, "on_btn_menu_BackButton_clicked"));
        QCOMPARE(window.mainState(), eStateLive);
        QVERIFY(readFile(events).endsWith(",6,Exit tools menu\n"));
        QVERIFY(!shown(window, "frm_ToolsMenuButtons"));
        QVERIFY(!shown(window, "btn_menu_BackButton"));
        QVERIFY(!shown(window, "labelInputVideo"));
        for (const char* name : {"frm_LiveMenuButtons_Left", "btn_menu_Tools", "btn_menu_Thumbnails", "lbl_CableLength",
                                 "lbl_DamageCatelogText"})
            QVERIFY2(shown(window, name), name);
        QCOMPARE(int(window.camera().mode()), mode);
        QVERIFY(window.camera().pipeline().child(element.constData()));
        window.camera().setStreaming(false);
        window.camera().showView();
    }

    void backLeadsWhereTheScreenSays_data()
    {
        QTest::addColumn<eMainStates>("from");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<eMainStates>("to");
        QTest::newRow("thumbnail page") << eStatePlaybackThumbnailsSelectable << "" << eStateLive;
        QTest::newRow("empty folder") << eStatePlaybackNothingSaved << "" << eStateLive;
        for (eMainStates item : {eStatePlaybackPreviousSelectedThumbnail, eStatePlaybackNextSelectedThumbnail,
                                 eStatePlaybackSnapshot, eStatePlaybackRenameFile, eStateFileDeleteImage,
                                 eStateFileDeleteAudio, eStatePlaybackSnapshotAudioQueued,
                                 eStatePlaybackSnapshotAudioPlaying, eStatePlaybackSnapshotAudioPaused})
            QTest::newRow(mainStateName(item)) << item << "KOLV0001.jpg" << eStatePlaybackThumbnailsSelectable;
        for (eMainStates tool : {eStatePlaybackEditImage, eStatePlaybackEditAddCircle, eStatePlaybackEditAddArrow,
                                 eStatePlaybackEditAddText, eStatePlaybackEditColor, eStatePlaybackEditDeleteItem})
            QTest::newRow(mainStateName(tool)) << tool << "KOLV0003.avi" << eStatePlaybackMoviePaused;
        for (eMainStates unchanged : {eStateLive, eStatePlaybackEditSaveImage, eStatePlaybackSnapshotRecordingAudio,
                                      eStateToolsMenu, eStateUsbActive})
            QTest::newRow(mainStateName(unchanged)) << unchanged << "" << unchanged;
    }
    void backLeadsWhereTheScreenSays()
    {
        QFETCH(eMainStates, from);
        QFETCH(QString, selected);
        QFETCH(eMainStates, to);
        openInProcessWindow();
        MainWindow& window = *m_window;
        g_SavedFSInfo.currSelectedFile = selected;
        // Delete and rename ask first, the text and colour tools open their
        // dialogs: every question and dialog is turned down.
        QTimer closer;
        connect(&closer, &QTimer::timeout, [] {
            if (QWidget* question = QApplication::activeModalWidget())
                question->close();
        });
        closer.start(20);
        window.ChangeMainState(from);
        QVERIFY(QMetaObject::invokeMethod(&window, "on_btn_menu_ThumbnailBack_clicked"));
        QCOMPARE(window.mainState(), to);
        if (to == eStateLive && from != eStateLive) {
            QVERIFY(!shown(window, "frm_ThumbnailViewer"));
            QVERIFY(shown(window, "frm_LiveMenuButtons_Left"));
            QCOMPARE(window.findChild<QWidget*>("labelInputVideo")->geometry(), QRect(80, 24, 720, 576));
            QCOMPARE(window.camera().mode(), eGSTStateLiveVideo);
        }
        if (to == eStatePlaybackMoviePaused) {
            QVERIFY(!shown(window, "gv_MainView"));
            QVERIFY(shown(window, "frm_ThumbnailMenuButtons_left"));
        }
        QVERIFY(readFile(m_windowUnit->path("/home/root/kolva4_app/eventlog.csv")).endsWith(",15,Thumbnail Back button clicked\n"));
    }

    // A card pulled while a spoken note records ends the note; after the
    // notice the empty browser can be left with back.
    void cardPulledDuringANoteLeavesBackUsable()
    {
        openInProcessWindow();
        MainWindow& window = *m_window;
        // A note an earlier case left unfinished ends first.
        gst_StopAudioRecording();
        QTRY_COMPARE_WITH_TIMEOUT(g_GstreamerAudioRecordPipelineState, eGSTStateNull, scaledMs(3000));
        g_SavedFSInfo.currSelectedAudioFile = QStringLiteral("KOLV0001.wav");
        window.ChangeMainState(eStatePlaybackSnapshotRecordingAudio);
        QWidget* back = window.findChild<QWidget*>("btn_menu_ThumbnailBack");
        QVERIFY(!back->isEnabled());

        window.ChangeMainState(eStateSDCardRemoved);
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget(), scaledMs(3000));
        QApplication::activeModalWidget()->close();
        QTRY_COMPARE_WITH_TIMEOUT(window.mainState(), eStatePlaybackNothingSaved, scaledMs(3000));
        QTRY_COMPARE_WITH_TIMEOUT(g_GstreamerAudioRecordPipelineState, eGSTStateNull, scaledMs(3000));
        QVERIFY(shown(window, "btn_menu_ThumbnailBack"));
        QVERIFY(back->isEnabled());
        QVERIFY(QMetaObject::invokeMethod(&window, "on_btn_menu_ThumbnailBack_clicked"));
        QCOMPARE(window.mainState(), eStateLive);

        // The card was never out: reading it again gives the next cases their folder.
        window.ChangeMainState(eStateSDCardInserted);
        QTRY_VERIFY_WITH_TIMEOUT(window.findChild<QWidget*>("btn_menu_Capture")->isEnabled(), scaledMs(5000));
        QTRY_COMPARE_WITH_TIMEOUT(window.mainState(), eStateLive, scaledMs(3000));
    }

    // The player has ended once it is stopped: back from a video brings the
    // page at once, with nothing left waiting.
    void backFromAVideoBringsThePageAtOnce()
    {
        openInProcessWindow();
        MainWindow& window = *m_window;
        window.ChangeMainState(eStatePlaybackMoviePlaying);
        QVERIFY(QMetaObject::invokeMethod(&window, "on_btn_menu_ThumbnailBack_clicked"));
        QCOMPARE(window.mainState(), eStatePlaybackThumbnailsSelectable);
        QVERIFY(!shown(window, "lbl_BusyIcon"));
        QVERIFY(window.findChild<QWidget*>("frm_ThumbnailMenuButtons_left")->isEnabled());
    }

    // The periodic check finds a USB host during the pause after a still
    // picture: the pause ends behind the USB screen without a state of its own.
    void usbHostDuringTheStillPause()
    {
        openInProcessWindow();
        MainWindow& window = *m_window;
        if (window.captureMode() != eStillImageCapture)
            window.findChild<QPushButton*>("btn_menu_CaptureModeSelect")->click();
        QCOMPARE(window.captureMode(), eStillImageCapture);
        QWidget* left = window.findChild<QWidget*>("frm_LiveMenuButtons_Left");
        const QDir folder(m_windowUnit->path(g_SavedFSInfo.currRootDirectory));
        const QStringList before = folder.entryList({"*.jpg"}, QDir::Files);
        QVERIFY(QMetaObject::invokeMethod(&window, "on_btn_menu_Capture_clicked"));
        QCOMPARE(window.mainState(), eStateCaptureWindowEntry);
        QVERIFY(!left->isEnabled());

        // The host is there, so the periodic USB watch keeps the screen.
        QVERIFY(m_windowUnit->unit().usb("attach"));
        window.ChangeMainState(eStateUsbActive);
        QSignalSpy changes(&window, &MainWindow::mainStateChanged);
        // The pause ends, giving the buttons back, and no state comes of it.
        QTRY_VERIFY_WITH_TIMEOUT(left->isEnabled(), scaledMs(3000));
        QCOMPARE(changes.count(), 0);
        QCOMPARE(window.mainState(), eStateUsbActive);
        QVERIFY(!shown(window, "gv_MainView"));
        QCOMPARE(folder.entryList({"*.jpg"}, QDir::Files).size(), before.size() + 1);

        QVERIFY(m_windowUnit->unit().usb("detach"));
        window.ChangeMainState(eStateUsbDisconnected);
        QCOMPARE(window.mainState(), eStateLive);
        QVERIFY(left->isEnabled());
        QVERIFY(shown(window, "btn_menu_Capture"));
    }

    // A flood of kernel messages appended at once is read a bounded piece per
    // turn of the event loop: every line arrives once and whole, a line longer
    // than a piece is dropped up to its end, and a line still being written
    // waits for its end.
    void kernelMessageFloodIsReadInPieces()
    {
        openInProcessWindow();
        auto* messages = m_window->findChild<KernelMessages*>();
        QVERIFY(messages);
        const QString path = m_windowUnit->path("/var/log/messages");
        messages->look(path);
        QCoreApplication::processEvents();

        const auto line = [](int number) {
            return "Dec 18 10:00:00 unit kernel: usb 1-1: reset high-speed USB device number "
                + QByteArray::number(number);
        };
        constexpr int kLines = 250000;  // 20 MB
        QByteArray flood;
        for (int i = 0; i < kLines; ++i) {
            flood += line(i) + '\n';
            if (i == kLines / 2)
                flood += QByteArray(1 << 20, 'x') + '\n';
        }
        int next = 0;
        int batches = 0;
        qsizetype largestBatch = 0;
        QList<QByteArray> unexpected;
        const QMetaObject::Connection reading = connect(
            messages, &KernelMessages::linesAdded, this, [&](const QList<QByteArray>& lines) {
                ++batches;
                qsizetype bytes = 0;
                for (const QByteArray& added : lines) {
                    bytes += added.size() + 1;
                    if (added != line(next))
                        unexpected.append(added.left(100));
                    ++next;
                }
                largestBatch = std::max(largestBatch, bytes);
            });
        const auto append = [&path](const QByteArray& bytes) {
            QFile file(path);
            return file.open(QIODevice::Append) && file.write(bytes) == bytes.size();
        };

        QVERIFY(append(flood));
        messages->look(path);
        QCOMPARE(batches, 1);
        QTRY_COMPARE_WITH_TIMEOUT(next, kLines, scaledMs(20000));
        QVERIFY2(largestBatch <= 512 * 1024, qPrintable(QString::number(largestBatch)));
        QCOMPARE(unexpected, QList<QByteArray>());

        const QByteArray last = line(kLines);
        QVERIFY(append(last.left(30)));
        messages->look(path);
        QCOMPARE(next, kLines);
        QVERIFY(append(last.mid(30) + '\n'));
        messages->look(path);
        QCOMPARE(next, kLines + 1);
        QCOMPARE(unexpected, QList<QByteArray>());
        disconnect(reading);
    }

    void cleanupTestCase() { m_window.reset(); m_windowUnit.reset(); }

private:
    // One window for the in-process cases: the settings and pipelines are the process's own.
    void openInProcessWindow()
    {
        if (!m_window) {
            // The units started ahead take the process's profile with them when they go.
            m_units.clear();
            m_windowUnit = std::make_unique<SimFixture>();
            m_window = std::make_unique<MainWindow>();
            m_window->init();
            m_window->show();
            // The periodic check reads the card once, soon after start.
            QTRY_VERIFY_WITH_TIMEOUT(m_window->findChild<QWidget*>("btn_menu_Capture")->isEnabled(), scaledMs(5000));
        }
        m_window->ChangeMainState(eStateLive);
    }
    static bool shown(MainWindow& window, const char* name)
    {
        return window.findChild<QWidget*>(name)->isVisibleTo(&window);
    }

    std::unique_ptr<SimFixture> m_windowUnit;
    std::unique_ptr<MainWindow> m_window;
};

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    TestCardStates test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_cardstates.moc"
