// The live screen of the real application on a simulated unit, driven as a
// person would: the card found after start-up, the cable length, the battery
// indicator and the critical shutdown, the USB host, zoom and lamp.

#include "tests/support/probe.h"
#include "tests/support/runningunit.h"
#include "tests/support/simfixture.h"
#include "tests/support/systemchecks.h"
#include "tests/support/timescale.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

namespace {

// Both constants are paths the tests join to something else: this one goes through unit.path() so
// that it lies inside the simulated unit's own tree, and kGraphics is put in front of an icon's
// file name.
const QString kLampFile = QStringLiteral("/sys/class/backlight/extledcontrol.27/brightness");
const QString kGraphics = QStringLiteral(":/MyGraphicResources/graphics/");

}  // namespace

// Each test builds its own SimFixture and then a RunningUnit on that fixture's root, so no state
// passes from one test to the next. The fixture must be declared first: locals are destroyed in
// reverse order, so the application goes before the tree it runs on. Whatever the unit should show
// at start-up has to be set between the two declarations.
class TestLiveControls : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cardFoundAboutASecondAfterStart()
    {
        SimFixture unit;
        RunningUnit app(unit.root(), KOLVA4_BINARY);
        QVERIFY2(app.start(), app.output().constData());
        // The Capture button is the sign that the card has been found. The checks after it look
        // once without waiting, so the other buttons, the day's folder and its page must be ready
        // by then.
        QTRY_VERIFY_WITH_TIMEOUT(app.enabled("btn_menu_Capture"), scaledMs(5000));
        for (const char* name : {"btn_menu_Thumbnails", "btn_menu_CaptureModeSelect", "btn_menu_FolderOptions"})
            QVERIFY2(app.enabled(name), name);
        QCOMPARE(app.ask({"state"}), QStringLiteral("eStateLive 0"));
        const QString today = QDate::currentDate().toString(QStringLiteral("ddMMyyyy"));
        // The date names both the folder and the page inside it: on 5 March 2024 this would be
        // 05032024/05032024.html.
        const QString folder = unit.path(QStringLiteral("/media/mmcblk1p1/DCIM/100KOLVA/") + today);
        QVERIFY2(QFile::exists(folder + QLatin1Char('/') + today + QStringLiteral(".html")), qPrintable(folder));
    }

    void noCardAtStart()
    {
        SimFixture unit;
        // The card goes before the application starts, so the application meets an empty slot at
        // start-up instead of a removal while running.
        QVERIFY(unit.unit().card("remove"));
        RunningUnit app(unit.root(), KOLVA4_BINARY);
        QVERIFY2(app.start(), app.output().constData());
        // The card-removed screen withdraws the card from USB and blanks the capacity.
        QTRY_VERIFY_WITH_TIMEOUT(unit.commandsLog().contains(QStringLiteral("rmmod g_mass_storage")), scaledMs(5000));
        QTRY_COMPARE_WITH_TIMEOUT(app.textOf("lbl_menu_Format_Media_Capacity"), QStringLiteral("----"), scaledMs(5000));
        // Checked only after the two waits above, because a button that is merely not enabled yet
        // would pass too early.
        for (const char* name : {"btn_menu_Capture", "btn_menu_Thumbnails", "btn_menu_CaptureModeSelect"})
            QVERIFY2(!app.enabled(name), name);
        QCOMPARE(app.ask({"state"}), QStringLiteral("eStateLive 0"));
    }

    void cableLength()
    {
        SimFixture unit;
        // The board's value is in hundredths of a metre: 1234 is shown as 12.34 m.
        QVERIFY(unit.unit().setBoard("cable", 1234));
        RunningUnit app(unit.root(), KOLVA4_BINARY);
        QVERIFY2(app.start(), app.output().constData());
        QTRY_COMPARE_WITH_TIMEOUT(app.textOf("lbl_CableLength"), QStringLiteral("12.34 m"), scaledMs(5000));
        // A length under one metre keeps its leading zero and both decimals, so 50 becomes 0.50 m.
        QVERIFY(unit.unit().setBoard("cable", 50));
        QTRY_COMPARE_WITH_TIMEOUT(app.textOf("lbl_CableLength"), QStringLiteral("0.50 m"), scaledMs(5000));
        // With the board failing, the label must give up the last good length, 0.50 m, and show
        // the error mark.
        QVERIFY(unit.unit().boardFail("on"));
        QTRY_COMPARE_WITH_TIMEOUT(app.textOf("lbl_CableLength"), QStringLiteral("-!-"), scaledMs(5000));
    }

    void rawCountsWithTheMarkerFile()
    {
        SimFixture unit;
        // The marker is created before the start and left empty, so its presence alone has to
        // switch the label to raw counts.
        QFile marker(unit.path("/media/mmcblk1p1/DCIM/__RAWENCODER__"));
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();
        // The two values differ so that the label tells which one was used: the raw count gives
        // 1234 cnt, while the cable value would give 0.77 m.
        QVERIFY(unit.unit().setBoard("raw", 1234));
        QVERIFY(unit.unit().setBoard("cable", 77));
        RunningUnit app(unit.root(), KOLVA4_BINARY);
        QVERIFY2(app.start(), app.output().constData());
        QTRY_COMPARE_WITH_TIMEOUT(app.textOf("lbl_CableLength"), QStringLiteral("1234 cnt"), scaledMs(5000));
    }

    void batteryIndicator_data()
    {
        // Each row gives a firmware number, then two battery readings with the icon expected for
        // each. The scale depends on the firmware: 830 is already the 60 icon on 6.1, while 3300
        // is only the 40 icon on 5.2. One row falls and the other rises, so the indicator is
        // followed in both directions.
        QTest::addColumn<int>("firmware");
        QTest::addColumn<int>("first");
        QTest::addColumn<QString>("firstShown");
        QTest::addColumn<int>("second");
        QTest::addColumn<QString>("secondShown");
        QTest::newRow("firmware 6.1") << 0x61 << 830 << "ind_Battery60.png" << 700 << "ind_Battery20.png";
        QTest::newRow("firmware 5.2") << 0x52 << 3300 << "ind_Battery40.png" << 3700 << "ind_Battery100.png";
    }
    void batteryIndicator()
    {
        QFETCH(int, firmware);
        QFETCH(int, first);
        QFETCH(QString, firstShown);
        QFETCH(int, second);
        QFETCH(QString, secondShown);
        SimFixture unit;
        // The firmware is set before the start, so the application has the right scale from its
        // first battery reading.
        QVERIFY(unit.unit().setBoard("fw", firmware));
        QVERIFY(unit.unit().setBoard("battery", first));
        RunningUnit app(unit.root(), KOLVA4_BINARY);
        QVERIFY2(app.start(), app.output().constData());
        QTRY_COMPARE_WITH_TIMEOUT(app.iconOf("lbl_BatteryIndicator"), kGraphics + firstShown, scaledMs(5000));
        QVERIFY(unit.unit().setBoard("battery", second));
        QTRY_COMPARE_WITH_TIMEOUT(app.iconOf("lbl_BatteryIndicator"), kGraphics + secondShown, scaledMs(5000));
    }

    void emptyBatterySwitchesOffThreeSecondsLater()
    {
        SimFixture unit;
        RunningUnit app(unit.root(), KOLVA4_BINARY);
        QVERIFY2(app.start(), app.output().constData());
        // Waiting for the full icon first makes sure the warning comes from the drop to 600 and
        // not from start-up.
        QTRY_COMPARE_WITH_TIMEOUT(app.iconOf("lbl_BatteryIndicator"), kGraphics + "ind_Battery100.png", scaledMs(5000));
        // Looks until the warning is up. The warning comes after the battery
        // is set and after the last look that did not find it, so the unit's
        // three seconds (a timer within 5 %) run from after then.
        const QString warning = kGraphics + "critical_battery_bg.png";
        // Started before the battery is set, so there is a valid starting point even if the very
        // first look finds the warning.
        QElapsedTimer sinceLastLookWithout;
        sinceLastLookWithout.start();
        QVERIFY(unit.unit().setBoard("battery", 600));
        const bool warned = QTest::qWaitFor(
            [&] {
                // The clock starts before the icon is asked for, since the warning may come up
                // while the answer is on its way. For example, a look begun at 400 ms misses, the
                // warning comes at 410 ms and the unit switches off at 3410 ms: 3010 ms are
                // measured, never less than the real delay.
                QElapsedTimer look;
                look.start();
                if (app.iconOf("labelInputVideo") == warning)
                    return true;
                sinceLastLookWithout = look;
                return false;
            },
            scaledMs(10000));
        QVERIFY2(warned, "no warning");
        QCOMPARE(app.iconOf("lbl_BatteryIndicator"), kGraphics + "ind_BatteryEmpty.png");
        QVERIFY(!app.visible("frm_LiveMenuButtons_Left"));
        // The warning has to stand for a while first: no switch-off command may have been given
        // yet.
        QVERIFY(!unit.commandsLog().contains(QStringLiteral("poweroff")));
        QVERIFY(app.waitForExit(6000));
        // 2850 ms is three seconds less the 5 % by which the timer may be early.
        QVERIFY2(sinceLastLookWithout.elapsed() >= 2850,
                 qPrintable(QString::number(sinceLastLookWithout.elapsed())));
        QCOMPARE(unit.commandsLog().last(), QStringLiteral("poweroff"));
    }

    void usbHostTakesTheCard()
    {
        SimFixture unit;
        RunningUnit app(unit.root(), KOLVA4_BINARY);
        QVERIFY2(app.start(), app.output().constData());
        // Once the card is found it is offered over USB.
        QTRY_VERIFY_WITH_TIMEOUT(unit.commandsLog().join('\n').contains("modprobe g_mass_storage"), scaledMs(5000));
        QVERIFY(unit.unit().usb("attach"));
        // The USB state has not been entered before in this run, so waiting for it by name is
        // enough here.
        QVERIFY(app.waitState("eStateUsbActive", 5000));
        QCOMPARE(app.iconOf("labelInputVideo"), kGraphics + "usb_connected_bg.png");
        QVERIFY(!app.visible("frm_LiveMenuButtons_Left"));
        QVERIFY(unit.unit().usb("detach"));
        QTRY_VERIFY_WITH_TIMEOUT(app.visible("frm_LiveMenuButtons_Left"), scaledMs(5000));
        // Live view was entered at start-up already: the state now is what counts.
        QTRY_COMPARE_WITH_TIMEOUT(app.state(), QStringLiteral("eStateLive"), scaledMs(5000));
    }

    void zoomToTheTopStep()
    {
        SimFixture unit;
        RunningUnit app(unit.root(), KOLVA4_BINARY);
        QVERIFY2(app.start(), app.output().constData());
        for (int press = 0; press < 10; ++press)
            QVERIFY(app.click("btn_menu_zoom_plus"));
        QTRY_COMPARE_WITH_TIMEOUT(app.textOf("lbl_ZoomLevel"), QStringLiteral("2.0x"), scaledMs(5000));
        const QString events = unit.path("/home/root/kolva4_app/eventlog.csv");
        // The log must hold the tenth press before it is copied below; an entry written later
        // would look like one made by the eleventh press.
        QTRY_VERIFY_WITH_TIMEOUT(readFile(events).endsWith(",8,Zoom plus button clicked - 10\n"), scaledMs(5000));
        const QByteArray logged = readFile(events);
        // At the top step another press must change neither the label nor the log.
        QVERIFY(app.click("btn_menu_zoom_plus"));
        QCOMPARE(app.textOf("lbl_ZoomLevel"), QStringLiteral("2.0x"));
        QCOMPARE(readFile(events), logged);
        // The live picture was cropped to the centre 320 x 256, once; what the
        // crop printed is all out when the application has ended.
        QVERIFY(app.control({"quit"}));
        QVERIFY(app.waitForExit());
        const QByteArray said = app.output();
        // Equal margins of 200 at the sides and 160 above and below, around 320 x 256, make up a
        // 720 x 576 picture. A count of one also shows that the eleventh press did not crop again.
        QCOMPARE(said.count("\tTop:160\n\tLeft:200\n"), 1);
    }

    // Live view comes back in a new camera pipeline, which starts uncropped:
    // the picture keeps the zoom the label shows (and a still picture takes).
    void zoomHoldsWhenLiveViewComesBack_data()
    {
        // The two rows are two ways of leaving live view and returning to it.
        QTest::addColumn<bool>("recording");
        QTest::newRow("tools page") << false;
        QTest::newRow("video recording") << true;
    }
    void zoomHoldsWhenLiveViewComesBack()
    {
        QFETCH(bool, recording);
        SimFixture unit;
        RunningUnit app(unit.root(), KOLVA4_BINARY);
        QVERIFY2(app.start(), app.output().constData());
        // The recording row needs the card, so both rows wait until it is found.
        QTRY_VERIFY_WITH_TIMEOUT(app.enabled("btn_menu_Capture"), scaledMs(5000));
        for (int press = 0; press < 10; ++press)
            QVERIFY(app.click("btn_menu_zoom_plus"));
        if (recording) {
            // This press changes Capture from still pictures to video; the next one starts the
            // recording and the last one stops it.
            QVERIFY(app.click("btn_menu_CaptureModeSelect"));
            QVERIFY(app.click("btn_menu_Capture"));
            QVERIFY(app.waitState("eStateLiveSavingMovie", 3000));
            // Lets the recording run for at least a second before it is stopped.
            QTRY_VERIFY_WITH_TIMEOUT(recordingSecondsShown(app) >= 1, scaledMs(3000));
            QVERIFY(app.click("btn_menu_Capture"));
        } else {
            QVERIFY(app.click("btn_menu_Tools"));
            QVERIFY(app.waitState("eStateToolsMenu", 3000));
            QVERIFY(app.click("btn_menu_BackButton"));
        }
        QVERIFY(app.waitState("eStateLive", 10000));
        QCOMPARE(app.textOf("lbl_ZoomLevel"), QStringLiteral("2.0x"));
        QVERIFY(app.control({"quit"}));
        QVERIFY(app.waitForExit());
        const QByteArray said = app.output();
        // The ten presses printed a crop too, so finding one is not enough: the last crop must
        // come after the last pipeline start. With the start at offset 900, a crop at 950 passes
        // and one at 400 fails. With no crop at all the offset is -1, which fails as well.
        const qsizetype lastCrop = said.lastIndexOf("[VideoCrop]");
        QVERIFY2(lastCrop > said.lastIndexOf("[CREATED][PLAYING] mode 0"), said.constData());
        QVERIFY(said.mid(lastCrop).startsWith("[VideoCrop]\n\tTop:160\n\tLeft:200\n"));
    }

    void lampFollowsTheSteps()
    {
        SimFixture unit;
        RunningUnit app(unit.root(), KOLVA4_BINARY);
        QVERIFY2(app.start(), app.output().constData());
        // The factory board reports a 30 m reel: its table drives the lamp.
        QVERIFY(app.click("btn_menu_LED_plus"));
        QVERIFY(app.click("btn_menu_LED_plus"));
        QTRY_COMPARE_WITH_TIMEOUT(app.textOf("lbl_LEDLevel"), QStringLiteral("2/10"), scaledMs(5000));
        // The file holds the table's value for step 2, not the step number. It is read once
        // without waiting, so it must be written by the time the label shows 2/10.
        QCOMPARE(readFile(unit.path(kLampFile)), QByteArray("12"));
        // Without its directory the lamp file cannot be written, so the third press must show ER
        // instead of 3/10.
        QVERIFY(QDir(unit.path("/sys/class/backlight/extledcontrol.27")).removeRecursively());
        QVERIFY(app.click("btn_menu_LED_plus"));
        QTRY_COMPARE_WITH_TIMEOUT(app.textOf("lbl_LEDLevel"), QStringLiteral("ER"), scaledMs(5000));
    }
};

// The test process needs no display of its own, since the screen belongs to the application it
// starts.
QTEST_GUILESS_MAIN(TestLiveControls)
#include "tst_livecontrols.moc"
