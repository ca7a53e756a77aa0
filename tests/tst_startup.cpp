// Start-up of the real application on a simulated unit, driven as a person
// would through kolva4-sim's control socket.

#include "tests/support/probe.h"
#include "tests/support/runningunit.h"
#include "tests/support/simfixture.h"
#include "unitsecrets.h"

#include <QFile>
#include <QtTest>

namespace {

// Takes what stands between "wpa_passphrase=" and the end of that line: "wpa_passphrase=abc\n"
// gives "abc". The result is empty when the key is missing, so a comparison with a real passphrase
// then fails.
QString passphraseIn(const QByteArray& hostapd)
{
    const qsizetype at = hostapd.indexOf("wpa_passphrase=");
    if (at < 0)
        return {};
    const qsizetype start = at + qsizetype(strlen("wpa_passphrase="));
    return QString::fromUtf8(hostapd.mid(start, hostapd.indexOf('\n', start) - start));
}

// A short write counts as failure, not only a failed open. The file closes as it goes out of
// scope, so the bytes are on disk before a caller starts the application.
bool writeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(contents) == contents.size();
}

}  // namespace

// Each case builds its own unit, so what one start writes cannot reach another case. The files a
// case needs are changed before start(). The application is declared after the unit and is
// therefore destroyed first, while the unit's root still exists.
class TestStartup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startsIntoLiveViewWithTheCardButtonsDisabled()
    {
        SimFixture unit;
        RunningUnit app(unit.root(), KOLVA4_BINARY);
        QVERIFY2(app.start(), app.output().constData());
        QCOMPARE(app.ask({"state"}), QStringLiteral("eStateLive 0"));
        QCOMPARE(app.widget("MainWindow").geometry, QRect(0, 0, 800, 600));
        for (const char* name : {"btn_menu_Capture", "btn_menu_CaptureModeSelect", "btn_menu_Thumbnails",
                                 "btn_menu_FolderOptions", "btn_tools_Format_Media"}) {
            // A widget that is not found fails here too; otherwise a renamed button could pass as
            // disabled.
            const WidgetView widget = app.widget(name);
            QVERIFY2(widget.found && !widget.enabled, name);
        }
        const WidgetView tools = app.widget("btn_menu_Tools");
        QVERIFY(tools.visible && tools.enabled);
        for (const char* name : {"frm_ToolsMenuButtons", "lbl_BusyIcon"}) {
            const WidgetView widget = app.widget(name);
            QVERIFY2(widget.found && !widget.visible, name);
        }
        QCOMPARE(app.iconOf("lbl_WiFiIndicator"), QStringLiteral(":/MyGraphicResources/graphics/ind_WIFI_active.png"));
        QCOMPARE(app.textOf("lbl_LEDLevel"), QStringLiteral("0/10"));
        QString refused;
        // The click has to be refused, and for the right reason: the text in `refused` must name
        // the disabled state.
        QVERIFY(!app.control({"click", "btn_menu_Capture"}, &refused));
        QVERIFY2(refused.contains("disabled"), qPrintable(refused));

        const QByteArray events = readFile(unit.path("/home/root/kolva4_app/eventlog.csv"));
        // endsWith makes the boot entry the last row of the log, complete with its newline.
        QVERIFY2(events.endsWith(",1,System boot\n"), events.constData());
        // The commands of the start-up, in its order.
        const QStringList commands = unit.commandsLog();
        const qsizetype amixer = commands.indexOf("amixer set Headphone 127");
        const qsizetype uname = commands.indexOf("uname -a");
        const qsizetype script = commands.indexOf("hotspot.sh");
        // indexOf gives -1 for a missing command. With amixer at 0 or later, the two "greater
        // than" checks also prove that uname and the script were found.
        QVERIFY2(amixer >= 0 && uname > amixer && script > uname, qPrintable(commands.join(" | ")));
        // value() gives an empty string past the end of the list, so a missing ifconfig fails the
        // comparison instead of stopping the test.
        QCOMPARE(commands.value(script + 1), QStringLiteral("ifconfig"));
    }

    void theScreenStartsAsBrightAsItWasLeft()
    {
        SimFixture unit;
        const QString backlight = unit.path("/sys/class/backlight/backlight_lcdgrp.26/brightness");
        QFile level(backlight);
        QVERIFY(level.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The level on the unit (7) differs from the saved setting (3), so the 3 read at the end
        // can't be a leftover.
        level.write("7");
        level.close();
        QFile settings(unit.path("/home/root/kolva4_app/globlsystemsettings_default.xml"));
        QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
        settings.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<systemsettings>\n<settings>"
                       "<LCDBacklightValue>3</LCDBacklightValue></settings>\n</systemsettings>\n");
        settings.close();
        RunningUnit app(unit.root(), KOLVA4_BINARY);
        QVERIFY2(app.start(), app.output().constData());
        QCOMPARE(readFile(backlight), QByteArray("3"));
    }

    void startsWithoutACamera()
    {
        SimFixture unit;
        // The signal goes before the application starts, so the start itself has to reach live
        // view without it.
        QVERIFY(unit.unit().signal("off"));
        QVERIFY(unit.unit().setBoard("lock", 0));
        RunningUnit app(unit.root(), KOLVA4_BINARY);
        QVERIFY2(app.start(), app.output().constData());
        QCOMPARE(app.ask({"state"}), QStringLiteral("eStateLive 0"));
    }

    void factoryPassphraseIsReplacedOnce()
    {
        SimFixture unit;
        const QString hostapd = unit.path("/etc/hostapd.conf");
        // Checks the premise: without the factory passphrase at the outset, the replacement below
        // would prove nothing.
        QCOMPARE(passphraseIn(readFile(hostapd)), unitsecrets::factoryWifiPassphrase());
        QString own;
        {
            // The inner block ends the first application before a second one starts on the same
            // root.
            RunningUnit app(unit.root(), KOLVA4_BINARY);
            QVERIFY2(app.start(), app.output().constData());
            own = passphraseIn(readFile(hostapd));
            QCOMPARE(own, unitsecrets::wifiPassphrasePrefix() + ":3B:5F");
            // ":3B:5F" takes 6 of the 11 characters, which leaves 5 for the prefix.
            QCOMPARE(own.size(), 11);
            QVERIFY(!app.output().contains(own.toUtf8()));
        }
        // The whole file is kept, so the second start may not alter any other line either.
        const QByteArray afterFirstStart = readFile(hostapd);
        RunningUnit again(unit.root(), KOLVA4_BINARY);
        QVERIFY2(again.start(), again.output().constData());
        QCOMPARE(readFile(hostapd), afterFirstStart);
    }

    // Without wlan0 the unit's hardware address is unknown: the factory
    // passphrase stays, and the first start that finds wlan0 replaces it.
    void factoryPassphraseWaitsForWlan0()
    {
        SimFixture unit;
        const QString hostapd = unit.path("/etc/hostapd.conf");
        const QString wifiMode = unit.path("/sim/wifi/mode");
        QVERIFY(writeFile(wifiMode, "absent\n"));
        {
            RunningUnit app(unit.root(), KOLVA4_BINARY);
            QVERIFY2(app.start(), app.output().constData());
            QCOMPARE(passphraseIn(readFile(hostapd)), unitsecrets::factoryWifiPassphrase());
            QCOMPARE(app.iconOf("lbl_WiFiIndicator"), QStringLiteral(":/MyGraphicResources/graphics/ind_WIFI_inactive.png"));
        }
        // The interface was still absent after the first run, so that whole run went without it.
        QCOMPARE(readFile(wifiMode), QByteArray("absent\n"));
        QVERIFY(writeFile(wifiMode, "ap\n"));
        RunningUnit app(unit.root(), KOLVA4_BINARY);
        QVERIFY2(app.start(), app.output().constData());
        const QString own = passphraseIn(readFile(hostapd));
        QCOMPARE(own, unitsecrets::wifiPassphrasePrefix() + ":3B:5F");
        QVERIFY(!app.output().contains(own.toUtf8()));
    }

    void ownPassphraseIsLeftAlone()
    {
        SimFixture unit;
        const QString hostapd = unit.path("/etc/hostapd.conf");
        QByteArray conf = readFile(hostapd);
        conf.replace(unitsecrets::factoryWifiPassphrase().toUtf8(), "site-chosen-42");
        QFile file(hostapd);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(conf);
        file.close();
        RunningUnit app(unit.root(), KOLVA4_BINARY);
        QVERIFY2(app.start(), app.output().constData());
        // Compares every byte, not just the passphrase.
        QCOMPARE(readFile(hostapd), conf);
    }

    // Leaving the event loop stops the camera before anything it draws into goes
    // (GStreamer's criticals are fatal here).
    void quitEndsCleanly()
    {
        SimFixture unit;
        RunningUnit app(unit.root(), KOLVA4_BINARY);
        QVERIFY2(app.start(), app.output().constData());
        QVERIFY(app.control({"quit"}));
        QVERIFY(app.waitForExit());
        // Read after the exit, so that messages from the shutdown are included.
        const QByteArray said = app.output();
        QVERIFY2(app.exitCode() == 0, said.constData());
        QVERIFY2(!said.contains("CRITICAL"), said.constData());
    }

    void powerKeySwitchesTheUnitOff()
    {
        SimFixture unit;
        RunningUnit app(unit.root(), KOLVA4_BINARY);
        QVERIFY2(app.start(), app.output().constData());
        // The unit may switch off before it answers.
        app.control({"key", "PowerOff"}, nullptr, 5000);
        // The answer to the key is not checked; the exit, the log row and the last command decide.
        QVERIFY(app.waitForExit());
        QVERIFY(readFile(unit.path("/home/root/kolva4_app/eventlog.csv")).endsWith(",2,Shutdown power switch pressed\n"));
        QCOMPARE(unit.commandsLog().last(), QStringLiteral("poweroff"));
    }
};

// No GUI application is needed in this process: the widgets live in the started binary and are
// queried from outside.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
