// Wi-Fi: mode and addresses read from the simulated wlan0, the hotspot's network
// name and passphrase in the access point's configuration, and switching modes.

#include "settings/params.h"
#include "tests/support/debugmessages.h"
#include "tests/support/outsidesentinel.h"
#include "tests/support/simfixture.h"
#include "unitsecrets.h"

#include <QFile>
#include <QtTest>

namespace {

// The path as the unit sees it. The tests pass it through SimFixture::path() to reach the file
// inside the simulated unit.
const QString kHostapdConf = QStringLiteral("/etc/hostapd.conf");

// Replaces the whole file. A failed QVERIFY returns from this helper, not from the calling test,
// which goes on and is reported as failed. The file is closed on return, so the contents are on
// disk before the next call reads them.
void writeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

// A file that can't be opened gives the same empty array as an empty file, so a test that cares
// about absence asks QFile::exists() instead.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sets what the simulated wlan0 reports next. The words used here are ap, client, down and absent.
void setMode(SimFixture& unit, const QByteArray& mode)
{
    writeFile(unit.root() + "/sim/wifi/mode", mode + "\n");
}

}  // namespace

// Each test builds its own SimFixture, but the params singleton and its settings live through the
// whole run. Values left by one test are still there in the next, so a test first seeds or reads
// again the fields it checks.
class TestWifi : public QObject {
    Q_OBJECT

    params* m_params = nullptr;
    // Points into the params object and is set once in initTestCase(); the tests both seed and
    // check fields through it.
    _GlobalSystemSettings* s = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        // Made before load(), which reads the Wi-Fi state from the unit. This fixture ends with
        // the function, while the loaded settings stay for the tests that follow.
        SimFixture unit;
        m_params = params::getInstance();
        m_params->load();
        s = m_params->getParams();
        // Loading has read the simulated unit: hotspot with the factory passphrase.
        QCOMPARE(s->bWIFIHotSpotActive, quint8(1));
        QCOMPARE(s->WIFIipAddr, unit.unit().hotspotAddress());
        QCOMPARE(s->WIFIHotSpotPW, unitsecrets::factoryWifiPassphrase());
    }

    void statusOfTheSimulatedInterface_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<int>("hotspot");
        QTest::addColumn<QString>("address");  // which of the unit's addresses: hotspot, client or none
        QTest::addColumn<QString>("joined");
        QTest::addColumn<QStringList>("commands");
        // "before" is the value the test seeds: in hotspot mode the joined network is left as it
        // was, and iw isn't run. Without a hotspot iw is asked, and its answer replaces the seed,
        // with an empty name when nothing is joined.
        QTest::newRow("access point") << QByteArray("ap") << 1 << "hotspot" << "before"
                                      << QStringList{"ifconfig"};
        QTest::newRow("client") << QByteArray("client") << 0 << "client" << "Site-Office"
                                << QStringList{"ifconfig", "iw wlan0 link"};
        QTest::newRow("up without address") << QByteArray("down") << 0 << "none" << ""
                                            << QStringList{"ifconfig", "iw wlan0 link"};
    }
    void statusOfTheSimulatedInterface()
    {
        QFETCH(QByteArray, mode);
        QFETCH(int, hotspot);
        QFETCH(QString, address);
        QFETCH(QString, joined);
        QFETCH(QStringList, commands);
        SimFixture unit;
        setMode(unit, mode);
        // The seed tells a field left alone from one that was cleared. The hardware address starts
        // empty, so the value checked below must have been read in this call.
        s->WIFIConnectedSSID = "before";
        s->WIFImacAddress.clear();
        m_params->GetWifiStatus();
        QCOMPARE(int(s->bWIFIHotSpotActive), hotspot);
        const QString expected = address == "hotspot" ? unit.unit().hotspotAddress()
                                 : address == "client" ? unit.unit().clientAddress()
                                                       : QString();
        // Catches a fixture address that is empty, or a misspelt word in the address column: both
        // would end as an empty expectation and let a failed read pass.
        QCOMPARE(expected.isEmpty(), address == "none");
        QCOMPARE(s->WIFIipAddr, expected);
        QCOMPARE(s->WIFImacAddress, QStringLiteral("00:1E:C0:8A:3B:5F"));
        QCOMPARE(s->WIFIConnectedSSID, joined);
        QCOMPARE(s->WIFIHotSpotSSID, QStringLiteral("KOLVA4-UNIT"));
        QCOMPARE(unit.commandsLog(), commands);
    }

    // With wlan0 gone, the address and hotspot flag are cleared, but the hardware address last
    // known stays. The seeded hotspot address makes a stale one visible.
    void noWlanKeepsTheHardwareAddress()
    {
        SimFixture unit;
        setMode(unit, "absent");
        s->WIFImacAddress = "02:00:00:00:00:99";
        s->WIFIipAddr = unit.unit().hotspotAddress();
        m_params->GetWifiStatus();
        QCOMPARE(s->WIFIipAddr, QString());
        QCOMPARE(s->bWIFIHotSpotActive, quint8(0));
        QCOMPARE(s->WIFImacAddress, QStringLiteral("02:00:00:00:00:99"));
    }

    // Interfaces as other kernels print them, through an ifconfig of the test's own.
    void addressDecidesTheMode_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<int>("hotspot");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("mac");
        const QByteArray lo = "lo        Link encap:Local Loopback  \n          inet addr:127.0.0.1  Mask:255.0.0.0\n\n";
        const auto wlan = [](const QByteArray& addr) {
            return "wlan0     Link encap:Ethernet  HWaddr 00:11:22:33:44:55  \n          inet addr:" + addr
                + "  Bcast:0.0.0.0  Mask:255.255.255.0\n";
        };
        QTest::newRow("192.168.5.1") << lo + wlan("192.168.5.1") << 1 << "192.168.5.1" << "00:11:22:33:44:55";
        QTest::newRow("10.0.15.10 contains 5.1") << lo + wlan("10.0.15.10") << 1 << "10.0.15.10"
                                                 << "00:11:22:33:44:55";
        QTest::newRow("192.168.15.20 does not") << lo + wlan("192.168.15.20") << 0 << "192.168.15.20"
                                                << "00:11:22:33:44:55";
        QTest::newRow("10.0.0.7") << lo + wlan("10.0.0.7") << 0 << "10.0.0.7" << "00:11:22:33:44:55";
        // With wlan0 as the very first text of the output, the result is that of a missing
        // interface: no address, no hotspot, and the seeded hardware address kept.
        QTest::newRow("wlan0 at the very start") << wlan("192.168.5.1") + lo << 0 << "" << "kept";
        QTest::newRow("no address line") << lo + "wlan0     Link encap:Ethernet  HWaddr 00:11:22:33:44:55  \n"
                                         << 0 << "" << "00:11:22:33:44:55";
    }
    void addressDecidesTheMode()
    {
        QFETCH(QByteArray, output);
        QFETCH(int, hotspot);
        QFETCH(QString, address);
        QFETCH(QString, mac);
        SimFixture unit;
        writeFile(unit.root() + "/sim/ifconfig.out", output);
        // The script finds its output relative to its own place, so it works wherever the
        // fixture's root is. writeFile() sets no permissions; the script depends on the executable
        // bit of the bin/ifconfig already there.
        writeFile(unit.root() + "/bin/ifconfig", "#!/bin/sh\ncat \"$(dirname \"$0\")/../sim/ifconfig.out\"\n");
        s->WIFImacAddress = "kept";
        m_params->GetWifiStatus();
        QCOMPARE(int(s->bWIFIHotSpotActive), hotspot);
        QCOMPARE(s->WIFIipAddr, address);
        QCOMPARE(s->WIFImacAddress, mac);
    }

    // The first "ssid=" in the text gives the name, even as the end of a longer key:
    // ignore_broadcast_ssid=0 stands before ssid=Hidden-Unit, so the name read is 0.
    void firstSsidKeyCounts()
    {
        SimFixture unit;
        writeFile(unit.path(kHostapdConf), "interface=wlan0\nignore_broadcast_ssid=0\nssid=Hidden-Unit\n");
        m_params->GetWifiStatus();
        QCOMPARE(s->WIFIHotSpotSSID, QStringLiteral("0"));
    }

    void passphraseIsReplacedOnlyInItsValue()
    {
        SimFixture unit;
        const QByteArray factory = unitsecrets::factoryWifiPassphrase().toUtf8();
        // The factory passphrase is also part of the network name here. Replacing that text
        // throughout the file would rename the network as well, which the comparison below would
        // show.
        writeFile(unit.path(kHostapdConf), "interface=wlan0\nssid=Cam-" + factory + "\nwpa=2\nwpa_passphrase="
                                               + factory + "\nwpa_key_mgmt=WPA-PSK\n");
        m_params->GetWIFIHotspotPW();
        QCOMPARE(s->WIFIHotSpotPW, QString::fromUtf8(factory));

        m_params->SetWIFIHotspotPW(s->WIFIHotSpotPW, "kv4apA:3B:5F");
        QCOMPARE(readFile(unit.path(kHostapdConf)), "interface=wlan0\nssid=Cam-" + factory
                                                        + "\nwpa=2\nwpa_passphrase=kv4apA:3B:5F\nwpa_key_mgmt=WPA-PSK\n");
        QCOMPARE(s->WIFIHotSpotPW, QStringLiteral("kv4apA:3B:5F"));
        // No temporary file may stay beside the configuration, as it would hold the passphrase
        // too.
        QVERIFY(!QFile::exists(unit.path(kHostapdConf) + ".tmp"));
    }

    // The access point starts only with 8 to 63 printable characters: any
    // other passphrase is refused, the configuration stays as it was, and the
    // refusal does not tell the passphrase.
    void passphraseHasEightToSixtyThreeCharacters_data()
    {
        QTest::addColumn<QByteArray>("passphrase");
        QTest::addColumn<bool>("written");
        QTest::newRow("the prefix alone") << unitsecrets::wifiPassphrasePrefix().toUtf8() << false;
        QTest::newRow("7 characters") << QByteArray("Qx7-Qx7") << false;
        QTest::newRow("8 characters") << QByteArray("Qx7-Qx7-") << true;
        QTest::newRow("63 characters") << QByteArray(63, 'Q') << true;
        QTest::newRow("64 characters") << QByteArray(64, 'Q') << false;
        // At 14 characters the length is within range, so the line break alone is the reason to
        // refuse. Written out, it would start a second configuration line, wpa=0.
        QTest::newRow("with a line break") << QByteArray("Qx7-Qx7-\nwpa=0") << false;
        // Nine characters, or ten bytes in UTF-8, so this too is refused for its content and not
        // for its length.
        QTest::newRow("beyond ASCII") << QByteArray("Qx7-\xc3\xa4-Qx7") << false;
    }
    void passphraseHasEightToSixtyThreeCharacters()
    {
        QFETCH(QByteArray, passphrase);
        QFETCH(bool, written);
        SimFixture unit;
        const QByteArray before = readFile(unit.path(kHostapdConf));
        // An earlier row may have left its own passphrase in the shared settings. Reading again
        // gives SetWIFIHotspotPW() the old value that this fresh configuration holds.
        m_params->GetWIFIHotspotPW();
        DebugMessages messages;
        m_params->SetWIFIHotspotPW(s->WIFIHotSpotPW, QString::fromUtf8(passphrase));
        const QByteArray factory = unitsecrets::factoryWifiPassphrase().toUtf8();
        // A refused row expects the file byte for byte as before; an accepted one differs in the
        // passphrase line alone.
        QByteArray expected = before;
        if (written)
            expected.replace("wpa_passphrase=" + factory + '\n', "wpa_passphrase=" + passphrase + '\n');
        QCOMPARE(readFile(unit.path(kHostapdConf)), expected);
        QCOMPARE(s->WIFIHotSpotPW.toUtf8(), written ? passphrase : factory);
        // Checked for accepted passphrases as well: neither outcome may print one.
        QVERIFY(!messages.text().toUtf8().contains(passphrase));
    }

    // A configuration that is a link out of the unit is read, but the new
    // passphrase goes into a file of the unit's own in the link's place.
    void linkedConfigurationIsReplacedNotWrittenThrough()
    {
        SimFixture unit;
        const QByteArray factory = unitsecrets::factoryWifiPassphrase().toUtf8();
        const QByteArray configuration = "interface=wlan0\nwpa_passphrase=" + factory + "\n";
        OutsideSentinel outside(configuration);
        QVERIFY(outside.isValid());
        QVERIFY(OutsideSentinel::plantLink(unit.path(kHostapdConf), outside.target(true)));
        m_params->GetWIFIHotspotPW();

        m_params->SetWIFIHotspotPW(s->WIFIHotSpotPW, "kv4apA:3B:5F");
        QVERIFY(outside.untouched());
        QVERIFY(OutsideSentinel::isRegularFile(unit.path(kHostapdConf)));
        // The other lines come from the file behind the link, so the content was read through it
        // before the link was replaced.
        QCOMPARE(readFile(unit.path(kHostapdConf)), QByteArray("interface=wlan0\nwpa_passphrase=kv4apA:3B:5F\n"));
        QCOMPARE(s->WIFIHotSpotPW, QStringLiteral("kv4apA:3B:5F"));
    }

    // The old passphrase passed in matches the stored one, so the missing file is what stops the
    // change. Neither call may create the file or touch the setting.
    void missingConfigurationChangesNothing()
    {
        SimFixture unit;
        QVERIFY(QFile::remove(unit.path(kHostapdConf)));
        s->WIFIHotSpotPW = "unchanged";
        m_params->SetWIFIHotspotPW("unchanged", "other");
        m_params->GetWIFIHotspotPW();
        QCOMPARE(s->WIFIHotSpotPW, QStringLiteral("unchanged"));
        QVERIFY(!QFile::exists(unit.path(kHostapdConf)));
    }

    void configureRunsTheScriptOfTheStoredMode_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<QByteArray>("modeBefore");
        QTest::addColumn<int>("found");
        QTest::addColumn<QStringList>("commands");
        // The unit starts in the mode opposite to the stored one, so the mode found at the end
        // shows that the script switched it. The status commands come after the script, since they
        // must see its result.
        QTest::newRow("hotspot") << 1 << QByteArray("client") << 1 << QStringList{"hotspot.sh", "ifconfig"};
        QTest::newRow("client") << 0 << QByteArray("ap") << 0
                                << QStringList{"infra.sh", "ifconfig", "iw wlan0 link"};
    }
    void configureRunsTheScriptOfTheStoredMode()
    {
        QFETCH(int, stored);
        QFETCH(QByteArray, modeBefore);
        QFETCH(int, found);
        QFETCH(QStringList, commands);
        SimFixture unit;
        setMode(unit, modeBefore);
        s->bWIFIHotSpotActive = quint8(stored);
        m_params->configureWifi();
        QCOMPARE(int(s->bWIFIHotSpotActive), found);
        QCOMPARE(unit.commandsLog(), commands);
        // Configuring applies the stored mode without saving the settings; toggleWifiMode() is the
        // one expected to save.
        QVERIFY(!QFile::exists(unit.path("/home/root/kolva4_app/globlsystemsettings_default.xml")));
    }

    void toggleSavesTheModeFound_data()
    {
        QTest::addColumn<QByteArray>("modeBefore");
        QTest::addColumn<bool>("accessPointFails");
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("found");
        QTest::newRow("hotspot off") << QByteArray("ap") << false << "infra.sh" << 0;
        QTest::newRow("hotspot on") << QByteArray("client") << false << "hotspot.sh" << 1;
        // The hotspot script runs, but the unit doesn't become an access point. The flag and the
        // saved file must then say 0, the mode found, not the 1 that was asked for.
        QTest::newRow("hotspot fails to come up") << QByteArray("client") << true << "hotspot.sh" << 0;
    }
    void toggleSavesTheModeFound()
    {
        QFETCH(QByteArray, modeBefore);
        QFETCH(bool, accessPointFails);
        QFETCH(QString, script);
        QFETCH(int, found);
        SimFixture unit;
        setMode(unit, modeBefore);
        if (accessPointFails)
            writeFile(unit.root() + "/sim/wifi/ap-fails", "");
        // Brings the shared flag in line with this unit, since the toggle starts from it. The log
        // is cleared afterwards, or its first entry would be this call's ifconfig instead of the
        // toggle's script.
        m_params->GetWifiStatus();
        unit.clearCommandsLog();
        m_params->toggleWifiMode();
        // value(0) gives an empty string for an empty log, so a toggle that ran nothing fails the
        // comparison instead of reading past the end.
        QCOMPARE(unit.commandsLog().value(0), script);
        QCOMPARE(int(s->bWIFIHotSpotActive), found);
        const QByteArray saved = readFile(unit.path("/home/root/kolva4_app/globlsystemsettings_default.xml"));
        QVERIFY2(saved.contains("<bWIFIHotSpotActive>" + QByteArray::number(found) + "</bWIFIHotSpotActive>"),
                 saved.constData());
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc include below is required because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestWifi)
#include "tst_wifi.moc"
