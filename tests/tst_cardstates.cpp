// The card, USB and power events on a running unit, in live view and during a
// recording; and, in-process, the tools page's entry and exit and where the
// back request leads from each screen.

#include "mainwindow/mainwindow.h"
#include "media/gst_videoinput.h"
#include "settings/params.h"
#include "storage/dcim.h"
#include "tests/support/probe.h"
#include "tests/support/runningunit.h"
#include "tests/support/simfixture.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTimer>
#include <QtTest>

#include <memory>

Q_DECLARE_METATYPE(eMainStates)

namespace {

const QString kGraphics = QStringLiteral(":/MyGraphicResources/graphics/");

}  // namespace

class TestCardStates : public QObject {
    Q_OBJECT

    std::unique_ptr<SimFixture> m_unit;
    std::unique_ptr<RunningUnit> m_app;
    QByteArray m_output;

    QString widget(const char* name) { return m_app->ask({"widget", name}); }
    bool enabled(const char* name) { return widget(name).contains(" enabled=1 "); }
    bool visible(const char* name) { return widget(name).startsWith("visible=1"); }
    QString iconOf(const char* name) { return widget(name).section(QStringLiteral("icon=\""), 1).section('"', 0, 0); }
    QString textOf(const char* name) { return widget(name).section(QStringLiteral("text=\""), 1).section('"', 0, 0); }
    QString state() { return m_app->ask({"state"}).section(' ', 0, 0); }
    bool waitState(const char* state, int ms) { return m_app->control({"wait-state", state, QString::number(ms)}); }
    QString dialog() { return m_app->ask({"dialog"}); }
    // What the application printed so far; the process hands each part out once.
    QByteArray output()
    {
        m_output += m_app->output();
        return m_output;
    }
    // The modes of the camera pipelines built, in order, once the application
    // has ended and its buffered output is all there.
    QString pipelinesBuiltUntilQuit()
    {
        m_app->control({"quit"});
        if (!m_app->waitForExit())
            return QStringLiteral("still running");
        QStringList modes;
        const QByteArray marker = "[CREATED][PLAYING] mode ";
        const QByteArray all = output();
        for (qsizetype at = all.indexOf(marker); at >= 0; at = all.indexOf(marker, at + 1))
            modes << QString::fromLatin1(all.mid(at + marker.size(), 1));
        return modes.join(QLatin1Char(' '));
    }
    QString folder() const
    {
        return m_unit->path(QStringLiteral("/media/mmcblk1p1/DCIM/100KOLVA/") + QDate::currentDate().toString("ddMMyyyy"));
    }
    QString textLog() const { return folder() + QLatin1Char('/') + QDate::currentDate().toString("ddMMyyyy") + ".txt"; }

    // A unit of its own for each running-unit case.
    void layOutUnit()
    {
        m_unit = std::make_unique<SimFixture>();
        QVERIFY(m_unit->isValid());
        m_app = std::make_unique<RunningUnit>(m_unit->root(), KOLVA4_BINARY);
    }
    void startWithCardRead()
    {
        layOutUnit();
        if (!m_app->start())
            QFAIL(output().constData());
        QTRY_VERIFY_WITH_TIMEOUT(enabled("btn_menu_Capture"), 5000);
    }
    void startRecording()
    {
        startWithCardRead();
        QVERIFY(m_app->control({"click", "btn_menu_CaptureModeSelect"}));
        QVERIFY(m_app->control({"click", "btn_menu_Capture"}));
        QVERIFY(waitState("eStateLiveSavingMovie", 3000));
        // Some frames reach the file.
        QTRY_COMPARE_WITH_TIMEOUT(widget("lbl_VideoLengthIndicator").contains("text=\"00:00:01\""), true, 3000);
    }
    // Waits for the confirmation box with `picture` and answers it.
    void answerBox(const QString& picture)
    {
        QTRY_COMPARE_WITH_TIMEOUT(dialog(), QStringLiteral("ConfirmationBox"), 5000);
        QCOMPARE(iconOf("lbl_MainIcon"), kGraphics + picture);
        QVERIFY(m_app->control({"click", "btn_Confirm"}));
    }

private Q_SLOTS:
    void cleanup()
    {
        m_app.reset();
        m_unit.reset();
        m_output.clear();
    }

    void withoutACardTheCardButtonsStayDisabled()
    {
        layOutUnit();
        QVERIFY(m_unit->unit().card("remove"));
        if (!m_app->start())
            QFAIL(output().constData());
        QTRY_COMPARE_WITH_TIMEOUT(widget("lbl_menu_Format_Media_Capacity").contains("text=\"----\""), true, 5000);
        QCOMPARE(state(), QStringLiteral("eStateLive"));
        for (const char* name : {"btn_menu_Capture", "btn_menu_Thumbnails", "btn_menu_CaptureModeSelect",
                                 "btn_menu_FolderOptions", "btn_menu_UnmountMedia"})
            QVERIFY2(!enabled(name), name);
    }

    void cardOutAndInAgainInLiveView()
    {
        startWithCardRead();
        QVERIFY(m_unit->unit().card("remove"));
        QTRY_VERIFY_WITH_TIMEOUT(!enabled("btn_menu_Capture"), 5000);
        QCOMPARE(state(), QStringLiteral("eStateLive"));
        QVERIFY(!visible("lbl_CurrentFilenameandPath"));
        QVERIFY(!enabled("btn_menu_Thumbnails"));
        QVERIFY(m_unit->commandsLog().endsWith("rmmod g_mass_storage"));

        QVERIFY(m_unit->unit().card("insert"));
        QTRY_VERIFY_WITH_TIMEOUT(enabled("btn_menu_Capture"), 5000);
        QCOMPARE(state(), QStringLiteral("eStateLive"));
        QVERIFY(visible("lbl_CurrentFilenameandPath"));
        QVERIFY(m_unit->commandsLog().last().startsWith("modprobe g_mass_storage"));
    }

    void cardRemovedOnTheThumbnailPage()
    {
        startWithCardRead();
        QVERIFY(m_app->control({"click", "btn_menu_Capture"}));
        QVERIFY(waitState("eStateLive", 5000));
        QTRY_VERIFY_WITH_TIMEOUT(enabled("btn_menu_Thumbnails"), 5000);
        QVERIFY(m_app->control({"click", "btn_menu_Thumbnails"}));
        QVERIFY(waitState("eStatePlaybackThumbnailsSelectable", 10000));
        QVERIFY(visible("frm_ThumbnailViewer"));
        QVERIFY(m_unit->unit().card("remove"));
        QVERIFY(waitState("eStatePlaybackNothingSaved", 10000));
        QVERIFY(!enabled("btn_menu_Capture"));
    }

    void corruptCardIsReportedAndTheScreenStays()
    {
        startWithCardRead();
        QVERIFY(m_unit->unit().card("remove"));
        QTRY_VERIFY_WITH_TIMEOUT(!enabled("btn_menu_Capture"), 5000);
        QVERIFY(m_unit->unit().card("corrupt"));
        answerBox("confirmation_corrupt_sdcard.png");
        QVERIFY(waitState("eStateLive", 3000));
        QCOMPARE(dialog(), QStringLiteral("none"));
    }

    void fullCardEndsTheRecordingAfterTheBox()
    {
        startRecording();
        QVERIFY(m_unit->unit().card("full"));
        QTRY_COMPARE_WITH_TIMEOUT(dialog(), QStringLiteral("ConfirmationBox"), 3000);
        // The camera waits for the box.
        QCOMPARE(state(), QStringLiteral("eStateLiveTerminateSavingMovie"));
        answerBox("confirmation_disk_full.png");
        QVERIFY(waitState("eStateLive", 10000));
        QVERIFY(videoSeconds(folder() + "/KOLV0001.avi") > 0.5);
        QVERIFY(readFile(textLog()).contains("--| KOLV0001.avi\n"));
        QCOMPARE(pipelinesBuiltUntilQuit(), QStringLiteral("0 4 0"));
    }

    // Capture pressed on a full card during a recording, before or after the
    // frame tick saw the card fill: the recording is finished once, the box
    // shown once, and the file stays.
    void captureOnAFullCardFinishesTheRecording()
    {
        startRecording();
        QVERIFY(m_unit->unit().card("full"));
        m_app->control({"click", "btn_menu_Capture"});
        answerBox("confirmation_disk_full.png");
        QVERIFY(waitState("eStateLive", 10000));
        QCOMPARE(dialog(), QStringLiteral("none"));
        QVERIFY(videoSeconds(folder() + "/KOLV0001.avi") > 0.5);
        QVERIFY(readFile(textLog()).contains("--| KOLV0001.avi\n"));
        QCOMPARE(pipelinesBuiltUntilQuit(), QStringLiteral("0 4 0"));
    }

    // A card pulled while a computer uses it over USB: the host has nothing
    // left, and live view comes back once it is unplugged or not.
    void cardPulledWhileAHostUsesIt()
    {
        startWithCardRead();
        QVERIFY(m_unit->unit().usb("attach"));
        QVERIFY(waitState("eStateUsbActive", 6000));
        QVERIFY(m_unit->unit().card("remove"));
        QVERIFY(waitState("eStateLive", 6000));
        QVERIFY(visible("frm_LiveMenuButtons_Left"));
        QVERIFY(!enabled("btn_menu_Capture"));
        QVERIFY(!visible("labelInputVideo"));
        QVERIFY(m_unit->unit().usb("detach"));
        QVERIFY(m_unit->unit().card("insert"));
        QTRY_VERIFY_WITH_TIMEOUT(enabled("btn_menu_Capture"), 6000);
        QCOMPARE(state(), QStringLiteral("eStateLive"));
    }

    void cardPulledDuringARecording()
    {
        startRecording();
        QVERIFY(m_unit->unit().card("remove"));
        answerBox("confirmation_corrupt_sdcard.png");
        QVERIFY(waitState("eStateLive", 5000));
        QVERIFY(!visible("frm_VideoLengthIndicator"));
        QCOMPARE(iconOf("btn_menu_Capture"), kGraphics + "btn_capture_active.png");
        QVERIFY(!enabled("btn_menu_Capture"));
        QVERIFY(enabled("btn_menu_Tools"));
        // The recording pipeline was gone before the live one was built.
        QCOMPARE(pipelinesBuiltUntilQuit(), QStringLiteral("0 4 0"));
        QVERIFY(!output().contains("replacing the running pipeline"));
    }

    // The kernel reports the card's fault right after the picture was
    // written, while the pause after it runs; the operator reads the warning
    // for longer than that pause.
    void corruptCardDuringTheStillPause()
    {
        startWithCardRead();
        QVERIFY(m_app->control({"click", "btn_menu_Capture"}));
        QVERIFY(waitState("eStateLive", 5000));
        // A picture once shown in the browser is what an editor save would copy.
        QVERIFY(m_app->control({"click", "btn_menu_Thumbnails"}));
        QVERIFY(waitState("eStatePlaybackThumbnailsSelectable", 10000));
        QTRY_VERIFY_WITH_TIMEOUT(!visible("displayPlane"), 5000);
        QVERIFY(m_app->control({"select", "listW_ThumbnailViewer", "KOLV0001.jpg"}));
        QVERIFY(waitState("eStatePlaybackSnapshot", 5000));
        QVERIFY(m_app->control({"click", "btn_menu_ThumbnailBack"}));
        QVERIFY(waitState("eStatePlaybackThumbnailsSelectable", 5000));
        QVERIFY(m_app->control({"click", "btn_menu_ThumbnailBack"}));
        QVERIFY(waitState("eStateLive", 5000));

        QVERIFY(m_app->control({"click", "btn_menu_Capture"}));
        QVERIFY(waitState("eStateCaptureWindowEntry", 5000));
        QVERIFY(m_unit->unit().card("corrupt"));
        QTRY_COMPARE_WITH_TIMEOUT(dialog(), QStringLiteral("ConfirmationBox"), 5000);
        QTest::qWait(1500);
        QCOMPARE(state(), QStringLiteral("eStateSDCardCorrupt"));
        answerBox("confirmation_corrupt_sdcard.png");
        QVERIFY(waitState("eStateLive", 5000));
        QTRY_VERIFY_WITH_TIMEOUT(enabled("frm_LiveMenuButtons_Left"), 3000);
        QVERIFY(!visible("gv_MainView"));
        QVERIFY(!visible("frm_ThumbnailImageEditButtons"));
        const QStringList pictures = QDir(folder()).entryList({"*.jpg"}, QDir::Files, QDir::Name);
        QCOMPARE(pictures, QStringList({"KOLV0001.jpg", "KOLV0002.jpg"}));
    }

    void cardInsertedOnTheToolsPageReturnsThere()
    {
        startWithCardRead();
        QVERIFY(m_app->control({"click", "btn_menu_Tools"}));
        QVERIFY(waitState("eStateToolsMenu", 3000));
        QVERIFY(readFile(m_unit->path("/home/root/kolva4_app/eventlog.csv")).contains(",5,Enter tools menu\n"));
        QVERIFY(m_unit->unit().card("remove"));
        QTRY_VERIFY_WITH_TIMEOUT(!enabled("btn_menu_Capture"), 5000);
        QCOMPARE(state(), QStringLiteral("eStateToolsMenu"));
        QVERIFY(m_unit->unit().card("insert"));
        QTRY_VERIFY_WITH_TIMEOUT(enabled("btn_menu_Capture"), 5000);
        QCOMPARE(state(), QStringLiteral("eStateToolsMenu"));
    }

    void usbHostTakesTheScreenUntilItGoes()
    {
        startWithCardRead();
        QVERIFY(m_unit->unit().usb("attach"));
        QVERIFY(waitState("eStateUsbActive", 6000));
        QCOMPARE(iconOf("labelInputVideo"), kGraphics + "usb_connected_bg.png");
        QVERIFY(visible("labelInputVideo"));
        QVERIFY(!visible("frm_LiveMenuButtons_Left"));
        QVERIFY(!visible("lbl_CurrentFilenameandPath"));
        QVERIFY(m_unit->unit().usb("detach"));
        QVERIFY(waitState("eStateLive", 6000));
        QVERIFY(visible("frm_LiveMenuButtons_Left"));
        QVERIFY(visible("btn_menu_Capture"));
        QCOMPARE(pipelinesBuiltUntilQuit(), QStringLiteral("0 0"));
    }

    // Videos are copied to a computer right after they were recorded.
    void usbHostAfterARecording()
    {
        startRecording();
        QVERIFY(m_app->control({"click", "btn_menu_Capture"}));
        QVERIFY(waitState("eStateLive", 10000));
        QTRY_VERIFY_WITH_TIMEOUT(m_unit->commandsLog().last().startsWith("modprobe g_mass_storage"), 5000);
        QVERIFY(m_unit->unit().usb("attach"));
        QVERIFY(waitState("eStateUsbActive", 6000));
        QVERIFY(m_unit->unit().usb("detach"));
        QVERIFY(waitState("eStateLive", 6000));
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
        const QString folderText = textOf("lbl_CurrentFilenameandPath");
        QVERIFY(m_app->control({"click", "btn_menu_zoom_plus"}));
        if (screen == "eStateToolsMenu") {
            QVERIFY(m_app->control({"click", "btn_menu_Tools"}));
        } else {
            QVERIFY(m_app->control({"click", "btn_menu_Capture"}));
            QVERIFY(waitState("eStateLive", 5000));
            QVERIFY(m_app->control({"click", "btn_menu_Thumbnails"}));
            QVERIFY(waitState("eStatePlaybackThumbnailsSelectable", 10000));
            QTRY_VERIFY_WITH_TIMEOUT(!visible("displayPlane"), 5000);
            QVERIFY(m_app->control({"select", "listW_ThumbnailViewer", "KOLV0001.jpg"}));
            if (screen == "eStatePlaybackEditImage") {
                QVERIFY(waitState("eStatePlaybackSnapshot", 5000));
                QVERIFY(m_app->control({"click", "btn_menu_ThumbnailEditImage"}));
            }
        }
        QVERIFY(waitState(qPrintable(screen), 5000));

        QVERIFY(m_unit->unit().usb("attach"));
        QVERIFY(waitState("eStateUsbActive", 6000));
        QVERIFY(m_unit->unit().usb("detach"));
        QVERIFY(waitState("eStateLive", 6000));
        for (const char* name : {"frm_LiveMenuButtons_Left", "lbl_CableLength", "lbl_CableLengthIndicator", "lbl_BatteryIndicator",
                                 "lbl_LEDLevel", "lbl_ZoomLevel", "lbl_WiFiIndicator", "lbl_CurrentFilenameandPath"})
            QVERIFY2(visible(name), name);
        QCOMPARE(textOf("lbl_CurrentFilenameandPath"), folderText);
        for (const char* name : {"gv_MainView", "frm_ThumbnailImageEditButtons", "frm_ThumbnailMenuButtons_left",
                                 "frm_ToolsMenuButtons", "labelInputVideo"})
            QVERIFY2(!visible(name), name);
        QVERIFY(widget("labelInputVideo").endsWith("geometry=80,24,720,576"));
        // The new camera pipeline was cropped to the zoom step shown (1.1x).
        QCOMPARE(textOf("lbl_ZoomLevel"), QStringLiteral("1.1x"));
        m_app->control({"quit"});
        QVERIFY(m_app->waitForExit());
        const QByteArray said = output();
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
        gst_SendVideoInputPipelineEOS(true);
        QTRY_VERIFY(!g_gst_Pipeline.pipeline);
        g_gst_VideoPipelineMode = eGstreamerState(mode);

        QVERIFY(QMetaObject::invokeMethod(&window, "on_btn_menu_BackButton_clicked"));
        QCOMPARE(window.mainState(), eStateLive);
        QVERIFY(readFile(events).endsWith(",6,Exit tools menu\n"));
        QVERIFY(!shown(window, "frm_ToolsMenuButtons"));
        QVERIFY(!shown(window, "btn_menu_BackButton"));
        QVERIFY(!shown(window, "labelInputVideo"));
        for (const char* name : {"frm_LiveMenuButtons_Left", "btn_menu_Tools", "btn_menu_Thumbnails", "lbl_CableLength",
                                 "lbl_DamageCatelogText"})
            QVERIFY2(shown(window, name), name);
        QVERIFY(g_gst_Pipeline.pipeline);
        GstElement* built = gst_bin_get_by_name(GST_BIN(g_gst_Pipeline.pipeline.get()), element.constData());
        QVERIFY(built);
        gst_object_unref(built);
        g_gst_VideoPipelineMode = eGSTStateLiveVideo;
        gst_VideoInputPipeline(0);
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
            QVERIFY(g_gst_Pipeline.videocrop);
        }
        if (to == eStatePlaybackMoviePaused) {
            QVERIFY(!shown(window, "gv_MainView"));
            QVERIFY(shown(window, "frm_ThumbnailMenuButtons_left"));
        }
        QVERIFY(readFile(m_windowUnit->path("/home/root/kolva4_app/eventlog.csv")).endsWith(",15,Thumbnail Back button clicked\n"));
    }

    void backFromAVideoWaitsWithTheBusyIcon()
    {
        openInProcessWindow();
        MainWindow& window = *m_window;
        window.ChangeMainState(eStatePlaybackMoviePlaying);
        QVERIFY(QMetaObject::invokeMethod(&window, "on_btn_menu_ThumbnailBack_clicked"));
        QCOMPARE(window.mainState(), eStatePlaybackMoviePlaying);
        QVERIFY(shown(window, "lbl_BusyIcon"));
        QTRY_COMPARE_WITH_TIMEOUT(window.mainState(), eStatePlaybackThumbnailsSelectable, 8000);
    }

    // The periodic check finds a USB host during the pause after a still
    // picture: the pause ends behind the USB screen without a state of its own.
    void usbHostDuringTheStillPause()
    {
        openInProcessWindow();
        MainWindow& window = *m_window;
        params::getInstance()->getParams()->CaptureMode = eStillImageCapture;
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
        QVERIFY(!changes.wait(1500));
        QCOMPARE(window.mainState(), eStateUsbActive);
        QVERIFY(!shown(window, "gv_MainView"));
        QCOMPARE(folder.entryList({"*.jpg"}, QDir::Files).size(), before.size() + 1);

        QVERIFY(m_windowUnit->unit().usb("detach"));
        window.ChangeMainState(eStateUsbDisconnected);
        QCOMPARE(window.mainState(), eStateLive);
        QVERIFY(left->isEnabled());
        QVERIFY(shown(window, "btn_menu_Capture"));
    }

    void cleanupTestCase() { m_window.reset(); m_windowUnit.reset(); }

private:
    // One window for the in-process cases: the settings and pipelines are the process's own.
    void openInProcessWindow()
    {
        if (!m_window) {
            m_windowUnit = std::make_unique<SimFixture>();
            m_window = std::make_unique<MainWindow>();
            m_window->init();
            m_window->show();
            // The periodic check reads the card once, soon after start.
            QTRY_VERIFY_WITH_TIMEOUT(m_window->findChild<QWidget*>("btn_menu_Capture")->isEnabled(), 5000);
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
