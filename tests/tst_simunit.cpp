// The simulated unit, through the paths the application uses: stand-ins run by
// the command runner, the register file read over the SMBus transport, the
// card's free space, card events in the kernel's message file, and the
// kolva4-sim tool itself.

#include "hardware/i2c.h"
#include "platform/cardspace.h"
#include "platform/commandrunner.h"
#include "platform/profile.h"
#include "sim/controlprotocol.h"
#include "tests/support/simfixture.h"
#include "unitsecrets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// The card's path as the application knows it. Functions standing for the application, cardSpace
// and runCommand, get it unchanged, and the commands log shows it in this form; a test that
// touches the files itself must map it into the root with unit.path() first.
const QString kCard = QStringLiteral("/media/mmcblk1p1");

// A file that can't be opened gives the same empty array as an empty file. Where emptiness is the
// expected content, the caller has to check that the file exists as well, as factoryUnit does.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the content of a file and reports success only if every byte was taken. It creates the
// file but not the folders above it, so tests that write below a new folder call mkpath first.
bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// The 16 bytes of the register file of a new unit. Two-byte values stand high byte first: bytes 2
// and 3, 03 B6, are the battery reading 950, and bytes 11 and 12, 01 90, the temperature 400.
// boardSetWritesTheRegisters_data gives the offsets of the registers that can be set.
QByteArray factoryRegisters()
{
    return QByteArray::fromHex("006103B6000002000000010190000000");
}

// Asks the host's own du, so the card figures are checked against an independent count. It runs
// through QProcess and an absolute path, not through the command runner, and so leaves no line in
// the unit's commands log. du prints the number, a tab and the folder; if it prints nothing, the
// result is 0.
qint64 hostDiskUsageKb(const QString& folder)
{
    QProcess du;
    du.start(QStringLiteral("/usr/bin/du"), {QStringLiteral("-sk"), folder});
    du.waitForFinished();
    return QString::fromUtf8(du.readAllStandardOutput()).section(QLatin1Char('\t'), 0, 0).toLongLong();
}

// The kernel lines appended to the message file after `offset`, without their
// syslog prefix; a line not in syslog form is returned whole.
QStringList kernelTextsAfter(const SimFixture& unit, qint64 offset)
{
    // The day may be padded with a space, and so may the seconds since boot. Exactly one space is
    // consumed after the closing bracket, so a text with a leading space of its own, such as "
    // mmcblk1: p1", keeps it. "Dec 18 12:46:23 kolva4 kernel: [    1.000000] booted" gives
    // "booted".
    static const QRegularExpression syslogLine(QStringLiteral(
        "^[A-Z][a-z]{2} [ 1-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9] kolva4 kernel: \\[ *[0-9]+\\.[0-9]{6}\\] (.*)$"));
    QStringList texts;
    // The cut is made on the raw bytes, before decoding, because the offset comes from
    // messagesSize, which counts bytes. Cutting the decoded string would go wrong as soon as an
    // earlier line held a character of several bytes.
    const QString appended = QString::fromUtf8(readFile(unit.path("/var/log/messages")).mid(offset));
    for (const QString& line : appended.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = syslogLine.match(line);
        // Keeping a line that doesn't match makes a malformed entry show up in the comparison of
        // the lists instead of vanishing from it.
        texts << (match.hasMatch() ? match.captured(1) : line);
    }
    return texts;
}

// Taken before an event, this is the offset that kernelTextsAfter needs to return just what the
// event appended.
qint64 messagesSize(const SimFixture& unit)
{
    return QFileInfo(unit.path("/var/log/messages")).size();
}

// The texts are compared as a list, so their order counts, and the leading space of the last one
// belongs to the kernel's text.
const QStringList kInsertTexts = {
    "mmc1: new high speed SDHC card at address 0007",
    "mmcblk1: mmc1:0007 SD08G 7.28 GiB",
    " mmcblk1: p1",
};
// A corrupt card logs the insertion first and the file system errors after it, even if it was in
// the slot already. The list is built from kInsertTexts, so it must stay below it: objects in one
// file are initialised in the order of their definitions.
const QStringList kCorruptTexts = kInsertTexts
    + QStringList{"FAT-fs (mmcblk1p1): error, fat_free_clusters: invalid cluster chain",
                  "FAT-fs (mmcblk1p1): Filesystem has been set read-only"};

// What one run of the tool left behind. An exit code of -1 stands for a run that didn't exit
// normally, such as a crash, and no test expects it.
struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the tool to its end and collects what it printed. KOLVA_SIM_ROOT is overwritten on each
// run, with an empty value by default, so a root set in the shell that runs the tests can't reach
// the tool; the "no root" case of toolFails depends on that. The call blocks, so a test that must
// answer the tool while it runs can't use it.
ToolRun runTool(const QStringList& arguments, const QString& rootFromEnvironment = {})
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("KOLVA_SIM_ROOT", rootFromEnvironment);
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral(KOLVA_SIM_TOOL), arguments);
    tool.waitForFinished(60000);
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
            QString::fromLocal8Bit(tool.readAllStandardOutput()),
            QString::fromLocal8Bit(tool.readAllStandardError())};
}

}  // namespace

// Qt Test runs each slot once, or once per row if a slot of the same name ending in _data fills a
// table. A test that needs a unit builds a fresh one, so no state passes from test to test. Most
// then work from both sides: unit.unit() or the tool changes the simulated hardware, and the
// application's functions, such as cardSpace, runCommand and i2c_read, must see the change, or the
// other way round. Files below the root and the commands log show what happened in between.
class TestSimUnit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void factoryUnit_data()
    {
        QTest::addColumn<QString>("devicePath");
        QTest::addColumn<QByteArray>("content");
        // The whole file is compared byte for byte, so the order of the settings and the final
        // line feed count. The passphrase comes from unitsecrets, so that it isn't repeated here.
        QTest::newRow("hostapd.conf") << "/etc/hostapd.conf"
                                      << QByteArray("interface=wlan0\ndriver=nl80211\nssid=KOLVA4-UNIT\n"
                                                    "hw_mode=g\nchannel=6\nmacaddr_acl=0\nauth_algs=1\n"
                                                    "ignore_broadcast_ssid=0\nwpa=2\nwpa_passphrase="
                                                    + unitsecrets::factoryWifiPassphrase().toUtf8()
                                                    + "\nwpa_key_mgmt=WPA-PSK\nrsn_pairwise=CCMP\n");
        QTest::newRow("backlight") << "/sys/class/backlight/backlight_lcdgrp.26/brightness" << QByteArray("7");
        QTest::newRow("lamp") << "/sys/class/backlight/extledcontrol.27/brightness" << QByteArray("0");
        QTest::newRow("decoder select")
            << "/sys/devices/soc0/soc.1/2100000.aips-bus/21a8000.i2c/i2c-2/2-0020/adv7180_reg" << QByteArray();
        QTest::newRow("decoder status")
            << "/sys/devices/soc0/soc.1/2100000.aips-bus/21a8000.i2c/i2c-2/2-0020/adv7180_reg.10"
            << QByteArray("0x01");
        QTest::newRow("usb state") << "/sys/class/extcon/ci_hdrc.0/state"
                                   << QByteArray("USB-HOST=0\nDOCK=0\nJIG=0\nUSB=0\n");
        QTest::newRow("register file") << "/dev/i2c-4" << factoryRegisters();
        QTest::newRow("kernel messages") << "/var/log/messages" << QByteArray();
        // The size in KiB agrees with the size in the kernel's insertion text: 7634944 / 1024 /
        // 1024 is about 7.28 GiB.
        QTest::newRow("card size") << "/sim/card/size-kb" << QByteArray("7634944");
        QTest::newRow("wifi mode") << "/sim/wifi/mode" << QByteArray("ap");
        QTest::newRow("wifi address") << "/sim/wifi/mac" << QByteArray("00:1E:C0:8A:3B:5F");
        QTest::newRow("joined network") << "/sim/wifi/network" << QByteArray("Site-Office");
    }
    void factoryUnit()
    {
        QFETCH(QString, devicePath);
        QFETCH(QByteArray, content);
        SimFixture unit;
        QVERIFY(unit.isValid());
        // Some rows expect an empty file, and readFile gives empty content for a missing one too,
        // so existence is checked on its own.
        QVERIFY(QFileInfo(unit.path(devicePath)).isFile());
        QCOMPARE(readFile(unit.path(devicePath)), content);
    }

    void factoryFolders()
    {
        SimFixture unit;
        for (const char* folder : {"/media/mmcblk1p1/DCIM", "/home/root/kolva4_app/damagecatelog", "/var/log",
                                   "/sim/usb", "/sim/audio", "/sim/board", "/run"})
            QVERIFY2(QFileInfo(unit.path(folder)).isDir(), folder);
        // A new unit has neither a free-space figure that overrides the computed one nor a pending
        // bus fault. Both states are files, and their absence is the normal case.
        QVERIFY(!QFileInfo::exists(unit.root() + "/sim/card/avail-kb"));
        QVERIFY(!QFileInfo::exists(unit.root() + "/sim/board/fail"));
    }

    void factoryRegistersOverTheBus_data()
    {
        QTest::addColumn<int>("reg");
        QTest::addColumn<int>("value");
        QTest::newRow("firmware") << int(twiFWVersion) << 0x61;
        // A reading takes two registers, each holding one byte: 950 is 3 * 256 + 182, so the high
        // register gives 3 and the low one 182. The temperature 400 splits into 1 and 144 in the
        // same way.
        QTest::newRow("battery high") << int(twiBatteryReadingHighByte) << 950 / 256;
        QTest::newRow("battery low") << int(twiBatteryReadingLowByte) << 950 % 256;
        QTest::newRow("algorithm") << int(twiMeterCountAlgorithm) << 2;
        QTest::newRow("equaliser lock") << int(twiEqualizerLock) << 1;
        QTest::newRow("temperature high") << int(twiBatteryTempHighByte) << 400 / 256;
        QTest::newRow("temperature low") << int(twiBatteryTempLowByte) << 400 % 256;
        QTest::newRow("60 m reel") << int(twiCable60Meter) << 0;
    }
    void factoryRegistersOverTheBus()
    {
        QFETCH(int, reg);
        QFETCH(int, value);
        SimFixture unit;
        QCOMPARE(i2c_read(kEncoderBoardAddress, reg), value);
    }

    void initKeepsStateAndRenewsProgram()
    {
        SimFixture unit;
        QTemporaryDir outside;
        const QString outsideFile = outside.filePath("precious");
        QVERIFY(writeFile(outsideFile, "outside the unit"));

        QVERIFY(QDir().mkpath(unit.path("/media/mmcblk1p1/DCIM/100KOLVA")));
        QVERIFY(writeFile(unit.path("/media/mmcblk1p1/DCIM/100KOLVA/pic.jpg"), "picture"));
        QVERIFY(unit.unit().setBoard("cable", 77));
        QVERIFY(writeFile(unit.path("/home/root/kolva4_app/settings.xml"), "<settings/>"));
        QVERIFY(writeFile(unit.path("/etc/hostapd.conf"), "ssid=Own\nwpa_passphrase=changed\n"));
        QVERIFY(writeFile(unit.path("/sim/wifi/mode"), "client"));
        QVERIFY(writeFile(unit.path("/sim/wifi/ap-address"), "127.9.5.123"));
        QVERIFY(writeFile(unit.path("/sim/wifi/client-address"), "127.9.6.7"));
        QVERIFY(unit.unit().card("full"));
        // Written by the test itself, so that the log is known to hold exactly one line when init
        // runs.
        QVERIFY(writeFile(unit.path("/var/log/commands.log"), "sync\n"));
        const QByteArray messages = "Dec 18 12:46:23 kolva4 kernel: [    1.000000] booted\n";
        QVERIFY(writeFile(unit.path("/var/log/messages"), messages));
        QVERIFY(writeFile(unit.path("/bin/umount"), "#!/bin/sh\nexit 3\n"));
        QVERIFY(QFile::remove(unit.path("/bin/iw")));
        // The program is replaced by a link that leads out of the unit. If init wrote through the
        // link, the file outside would be overwritten; the checks below want the link itself
        // replaced by a regular program and the target unchanged.
        QVERIFY(QFile::link(outsideFile, unit.path("/bin/iw")));
        QVERIFY(QFile::remove(unit.path("/bin/tar")));

        QString error;
        QVERIFY2(unit.unit().init(&error), qPrintable(error));

        QCOMPARE(readFile(unit.path("/media/mmcblk1p1/DCIM/100KOLVA/pic.jpg")), QByteArray("picture"));
        int cable = 0;
        QVERIFY(unit.unit().board("cable", &cable));
        QCOMPARE(cable, 77);
        QCOMPARE(readFile(unit.path("/home/root/kolva4_app/settings.xml")), QByteArray("<settings/>"));
        QCOMPARE(readFile(unit.path("/etc/hostapd.conf")), QByteArray("ssid=Own\nwpa_passphrase=changed\n"));
        QCOMPARE(readFile(unit.path("/sim/wifi/mode")), QByteArray("client"));
        QCOMPARE(unit.unit().hotspotAddress(), QStringLiteral("127.9.5.123"));
        QCOMPARE(unit.unit().clientAddress(), QStringLiteral("127.9.6.7"));
        QCOMPARE(readFile(unit.path("/var/log/messages")), messages);
        QCOMPARE(unit.commandsLog(), QStringList{"sync"});
        // The card was set to "full" before init, and 5120 KiB is the figure for that state. The
        // question must come before the umount on the next line, after which the card would report
        // no space at all.
        QCOMPARE(platform::cardSpace(kCard).availableKb, quint64(5120));
        QCOMPARE(platform::runCommand("umount", {kCard}).exitCode, 0);
        QCOMPARE(readFile(outsideFile), QByteArray("outside the unit"));
        QVERIFY(!QFileInfo(unit.path("/bin/iw")).isSymLink());
        QCOMPARE(platform::runCommand("iw", {"wlan0", "link"}).exitCode, 0);
        QVERIFY(QFileInfo(unit.path("/bin/tar")).isExecutable());
    }

    // init makes the unit's stand-in signing key once; the application of this
    // unit, and only in the simulation profile, trusts its public half.
    void initMakesAStandInSigningKeyOnce()
    {
        SimFixture unit;
        SimFixture other;
        const QString keyFile = unit.unit().signingKeyFile();
        const QByteArray key = readFile(keyFile);
        const QByteArray publicKey = readFile(unit.path("/sim/upgrade/signing.pub")).trimmed();
        // The key is 64 hexadecimal digits, which is 32 bytes, followed by one line feed. The
        // public half is trimmed when read, so its pattern has no line feed.
        QVERIFY(QRegularExpression("^[0-9a-f]{64}\n$").match(QString::fromLatin1(key)).hasMatch());
        QVERIFY(QRegularExpression("^[0-9a-f]{64}$").match(QString::fromLatin1(publicKey)).hasMatch());
        const auto othersMay = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
            | QFile::WriteOther | QFile::ExeOther;
        // No permission bit for the group or for others may be set on the private key; the owner's
        // bits aren't checked.
        QVERIFY(!(QFileInfo(keyFile).permissions() & othersMay));
        QVERIFY(readFile(other.unit().signingKeyFile()) != key);

        QString error;
        QVERIFY2(unit.unit().init(&error), qPrintable(error));
        QCOMPARE(readFile(keyFile), key);
        // Two units exist in this test, so the root in use is named explicitly before the keys are
        // asked for. Switching to the unit profile must come last, as it turns the application's
        // functions away from the simulation.
        platform::useSimulationRoot(unit.root());
        QCOMPARE(platform::standInUpgradeKeys(), QStringList{QString::fromLatin1(publicKey)});
        platform::useUnitProfile();
        QCOMPARE(platform::standInUpgradeKeys(), QStringList());
    }

    void signRefusesWhatItCannotSign_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        // An exit code of 2 means the call itself was incomplete, 1 that it was understood but
        // failed on the files. "@package" and "@root" are filled in by the test, because the paths
        // don't exist until its unit is built.
        QTest::newRow("no package") << QStringList{"sign"} << 2 << "usage: sign PACKAGE [KEYFILE]";
        QTest::newRow("no key and no unit") << QStringList{"sign", "@package"} << 2 << "sign needs a KEYFILE";
        // The package is passed as its own key file: it can be read, but its text is no key.
        QTest::newRow("a key file that is none")
            << QStringList{"sign", "@package", "@package"} << 1 << "holds no key";
        QTest::newRow("no such package") << QStringList{"--root", "@root", "sign", "@root/absent.tar"} << 1
                                         << "cannot read";
    }
    void signRefusesWhatItCannotSign()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        SimFixture unit;
        const QString package = unit.path("/media/mmcblk1p1/DCIM/KOLVA4UPDT0504.tar");
        QVERIFY(writeFile(package, "package"));
        arguments.replaceInStrings("@package", package);
        arguments.replaceInStrings("@root", unit.root());
        const ToolRun run = runTool(arguments);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        // A refused call must not leave a signature file beside the package.
        QVERIFY(!QFileInfo::exists(package + ".sig"));
    }

    // A removed card is a folder moved out of the slot, so an init that simply created missing
    // folders would put a DCIM into an empty slot. The card's content has to stay where the
    // removal put it.
    void initLeavesAnEmptySlotEmpty()
    {
        SimFixture unit;
        QVERIFY(unit.unit().card("remove"));
        QVERIFY(unit.unit().init());
        // Hidden entries are included, since a leftover dot file would also mean that the slot
        // isn't empty.
        QVERIFY(QDir(unit.path(kCard)).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        QVERIFY(QFileInfo(unit.root() + "/sim/card/removed/DCIM").isDir());
    }

    void cardSpaceFollowsTheSlot_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<bool>("mounted");
        // The available space expected in KiB, or -1 if it's to be computed as the card's size
        // minus what is used. A full card has a fixed figure of 5120 that doesn't depend on its
        // files.
        QTest::addColumn<qint64>("availableOverride");
        QTest::newRow("mounted") << QStringList{} << true << qint64(-1);
        QTest::newRow("full") << QStringList{"card full"} << true << qint64(5120);
        QTest::newRow("space again") << QStringList{"card full", "card space"} << true << qint64(-1);
        QTest::newRow("unmounted") << QStringList{"umount"} << false << qint64(-1);
        QTest::newRow("removed") << QStringList{"card remove"} << false << qint64(-1);
        QTest::newRow("inserted again") << QStringList{"umount", "card remove", "card insert"} << true
                                        << qint64(-1);
    }
    void cardSpaceFollowsTheSlot()
    {
        QFETCH(QStringList, events);
        QFETCH(bool, mounted);
        QFETCH(qint64, availableOverride);
        SimFixture unit;
        // 300 KiB on the card make the used figure differ from that of an empty card, so a usage
        // of zero can't pass for a right answer.
        QVERIFY(writeFile(unit.path("/media/mmcblk1p1/DCIM/video.avi"), QByteArray(300 * 1024, 'v')));
        // Asked once before the events, so that the answer after them has to follow a change and
        // isn't simply the first one given.
        QVERIFY(platform::cardSpace(kCard).mounted);
        for (const QString& event : events) {
            // Unmounting goes through the command runner, as the application does it; the other
            // events are changes to the hardware. For "card full", section(' ', 1) drops the first
            // word and passes "full".
            if (event == "umount")
                QCOMPARE(platform::runCommand("umount", {kCard}).exitCode, 0);
            else
                QVERIFY(unit.unit().card(event.section(' ', 1)));
        }

        const platform::CardSpace space = platform::cardSpace(kCard);
        QCOMPARE(space.mounted, mounted);
        if (!mounted) {
            // The figures are unsigned, so their sum is zero exactly when each of them is zero.
            QCOMPARE(space.sizeKb + space.usedKb + space.availableKb, quint64(0));
            return;
        }
        const qint64 used = hostDiskUsageKb(unit.path(kCard));
        QVERIFY(used >= 300);
        QCOMPARE(space.sizeKb, quint64(7634944));
        QCOMPARE(qint64(space.usedKb), used);
        // With 304 KiB in use, for example, 7634944 - 304 = 7634640 KiB must be free, unless the
        // row names a fixed figure.
        QCOMPARE(qint64(space.availableKb), availableOverride >= 0 ? availableOverride : 7634944 - used);
        // The figures are the card's own, asked of no command.
        QCOMPARE(unit.commandsLog(), events.contains("umount") ? QStringList{"umount " + kCard} : QStringList{});
    }

    // The card's use is followed between questions, not walked at each: after
    // every kind of change the figure is du's again.
    void cardSpaceFollowsChangesOnTheCard_data()
    {
        // Each step is a verb, a path below the card and an amount, separated by spaces, so paths
        // can't contain any. The steps in "before" are done ahead of the first question, those in
        // "changes" between the first and the last. "write DCIM/a.avi 300" writes 300 KiB.
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("changes");
        QTest::newRow("file added") << QStringList{} << QStringList{"write DCIM/a.avi 300"};
        QTest::newRow("file grows") << QStringList{"write DCIM/a.avi 300"} << QStringList{"append DCIM/a.avi 500"};
        QTest::newRow("file shrinks") << QStringList{"write DCIM/a.avi 800"} << QStringList{"truncate DCIM/a.avi 8"};
        QTest::newRow("file deleted") << QStringList{"write DCIM/a.avi 300"} << QStringList{"remove DCIM/a.avi"};
        QTest::newRow("file of a folder grows") << QStringList{"mkdir DCIM/x", "write DCIM/x/b.jpg 100"}
                                                << QStringList{"append DCIM/x/b.jpg 300"};
        // The folder's own blocks count in du's figure too, and they grow when many long names are
        // added.
        QTest::newRow("folder grows with its names") << QStringList{"mkdir DCIM/x"} << QStringList{"fill DCIM/x 300"};
        QTest::newRow("folder added with a file") << QStringList{}
                                                  << QStringList{"mkdir DCIM/x", "write DCIM/x/b.jpg 200"};
        QTest::newRow("folder deleted with its file")
            << QStringList{"mkdir DCIM/x", "write DCIM/x/b.jpg 200"} << QStringList{"rmtree DCIM/x"};
        // The "ask" in the middle has the move taken in before the file grows. The growth then has
        // to be noticed under the new path, although the folder was first seen under the old one.
        QTest::newRow("file of a moved folder grows") << QStringList{"mkdir DCIM/x", "write DCIM/x/b.jpg 100"}
                                                      << QStringList{"move DCIM/x DCIM/y", "ask", "append DCIM/y/b.jpg 400"};
        // The rename replaces a file that was already counted. The old file's blocks must drop out
        // of the figure, and the later append to the same name has to be credited to the new file.
        QTest::newRow("file written beside and renamed into place")
            << QStringList{"write DCIM/KOLV0001.jpg 100"}
            << QStringList{"write DCIM/.part 300", "move DCIM/.part DCIM/KOLV0001.jpg", "append DCIM/KOLV0001.jpg 100"};
        // The "ask" falls while the slot is empty. Once the card is back, a write to a file it
        // carried must still be noticed.
        QTest::newRow("card out and in again, then written")
            << QStringList{"write DCIM/a.avi 300"}
            << QStringList{"card remove", "ask", "card insert", "append DCIM/a.avi 300"};
    }
    void cardSpaceFollowsChangesOnTheCard()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, changes);
        SimFixture unit;
        const QString card = unit.path(kCard) + '/';
        // Carries out the steps in order and stops at the first that fails, returning false. A new
        // verb needs its own branch below.
        const auto apply = [&](const QStringList& steps) {
            for (const QString& step : steps) {
                const QStringList words = step.split(' ');
                const QString verb = words.at(0);
                // "ask" has no second word, so value() is used, which gives an empty string where
                // at() would be out of range. For "card" the second word is an action, and the
                // path formed from it isn't used.
                const QString path = words.value(1).isEmpty() ? QString() : card + words.at(1);
                const qint64 amount = words.value(2).toLongLong();  // KiB, or files to fill in
                QFile file(path);
                // Starts as false, so an unknown or misspelt verb fails the test instead of being
                // skipped without notice.
                bool done = false;
                if (verb == "write")
                    done = writeFile(path, QByteArray(amount * 1024, 'w'));
                else if (verb == "append")
                    done = file.open(QIODevice::Append) && file.write(QByteArray(amount * 1024, 'a')) == amount * 1024;
                else if (verb == "truncate")
                    done = file.resize(amount * 1024);
                else if (verb == "remove")
                    done = file.remove();
                else if (verb == "fill") {  // names long enough to grow the folder's own blocks
                    done = true;
                    // The loop ends at the first file that can't be written, and done then carries
                    // the failure out.
                    for (qint64 i = 0; i < amount && done; ++i)
                        done = writeFile(path + QString("/KOLV%1_a_long_name_of_a_marked_up_picture.jpg").arg(i), "x");
                } else if (verb == "mkdir")
                    done = QDir().mkdir(path);
                else if (verb == "rmtree")
                    done = QDir(path).removeRecursively();
                else if (verb == "move")  // over what is there, as rename(2) does
                    done = std::rename(QFile::encodeName(path).constData(),
                                       QFile::encodeName(card + words.at(2)).constData()) == 0;
                else if (verb == "card")
                    done = unit.unit().card(words.at(1));
                else if (verb == "ask") {  // the changes so far are taken in
                    platform::cardSpace(kCard);
                    done = true;
                }
                if (!done)
                    return false;
            }
            return true;
        };
        QVERIFY(apply(before));
        // This answer is the baseline. Without it the question after the changes would be the
        // first one, and would show nothing about whether changes are followed.
        const platform::CardSpace first = platform::cardSpace(kCard);
        QCOMPARE(qint64(first.usedKb), hostDiskUsageKb(card));
        QVERIFY(apply(changes));

        const platform::CardSpace space = platform::cardSpace(kCard);
        QVERIFY(space.mounted);
        // du is run again after the changes, so the expected figure includes whatever the host's
        // file system allots for them and no block size is assumed here.
        const qint64 used = hostDiskUsageKb(card);
        QCOMPARE(qint64(space.usedKb), used);
        QCOMPARE(qint64(space.availableKb), 7634944 - used);
        QVERIFY(unit.commandsLog().isEmpty());
    }

    void ifconfigShowsWlan0_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("address");  // which of the unit's addresses: hotspot, client or none
        QTest::newRow("access point") << QByteArray("ap") << true << "hotspot";
        QTest::newRow("client") << QByteArray("client") << true << "client";
        QTest::newRow("down") << QByteArray("down") << true << "none";
        // The interface is missing altogether here, whereas in the "down" row it is listed but has
        // no address.
        QTest::newRow("absent") << QByteArray("absent") << false << "none";
    }
    void ifconfigShowsWlan0()
    {
        QFETCH(QByteArray, mode);
        QFETCH(bool, present);
        QFETCH(QString, address);
        SimFixture unit;
        const QString expected = address == "hotspot" ? unit.unit().hotspotAddress()
                                 : address == "client" ? unit.unit().clientAddress()
                                                       : QString();
        // Guards the expectation itself: if the unit returned an empty address, the check further
        // down would accept a wlan0 without one.
        QCOMPARE(expected.isEmpty(), address == "none");
        QVERIFY(writeFile(unit.root() + "/sim/wifi/mode", mode + "\n"));
        const platform::CommandResult ifconfig = platform::runCommand("ifconfig");
        QCOMPARE(ifconfig.exitCode, 0);
        const QString text = QString::fromUtf8(ifconfig.standardOutput);
        QVERIFY(text.startsWith("eth0      Link encap:Ethernet"));
        QVERIFY(text.contains("\nlo        Link encap:Local Loopback"));
        const qsizetype wlan0 = text.indexOf("wlan0");
        if (!present) {
            QCOMPARE(wlan0, -1);
            return;
        }
        QVERIFY(wlan0 > 0);
        // 7 is the length of "HWaddr ". The search starts at wlan0, because eth0 comes earlier in
        // the output and its hardware address would otherwise be found.
        const qsizetype hwaddr = text.indexOf("HWaddr ", wlan0) + 7;
        QCOMPARE(text.mid(hwaddr, text.indexOf(' ', hwaddr) - hwaddr), QStringLiteral("00:1E:C0:8A:3B:5F"));
        const qsizetype inet = text.indexOf("inet addr:", hwaddr);
        QCOMPARE(inet < 0 ? QString() : text.mid(inet + 10, text.indexOf(' ', inet + 10) - inet - 10), expected);
        if (!expected.isEmpty())
            QVERIFY(text.contains("inet addr:" + expected + "  Bcast:" + expected.section('.', 0, 2)
                                  + ".255  Mask:255.255.255.0\n"));
    }

    // Units side by side stream on addresses of their own, all loopback ones
    // outside the host's 127.0.x.x: the access point's contains "5.1", as the
    // application recognises the hotspot, the client's never does.
    void everyUnitHasAddressesOfItsOwn()
    {
        QTemporaryDir parent;
        // The second part can't start with 0, which rules out 127.0.x.x. The pattern alone would
        // let numbers up to 999 through, so the ranges are checked below; the last part must be 1
        // to 254, leaving out the network and broadcast addresses.
        const QRegularExpression loopback(
            QStringLiteral("^127\\.([1-9][0-9]{0,2})\\.([0-9]{1,3})\\.([1-9][0-9]{0,2})$"));
        QSet<QString> seen;
        for (int n = 0; n < 12; ++n) {
            // Built directly instead of through SimFixture, so that many units lie side by side in
            // one parent folder. The space in the folder name makes init work with such a path as
            // well.
            sim::SimulatedUnit unit(parent.filePath(QStringLiteral("unit %1").arg(n)));
            QString error;
            QVERIFY2(unit.init(&error), qPrintable(error));
            const QString hotspot = unit.hotspotAddress();
            const QString client = unit.clientAddress();
            QVERIFY2(hotspot.contains("5.1"), qPrintable(hotspot));
            QVERIFY2(!client.contains("5.1"), qPrintable(client));
            for (const QString& address : {hotspot, client}) {
                const QRegularExpressionMatch parts = loopback.match(address);
                QVERIFY2(parts.hasMatch(), qPrintable(address));
                QVERIFY2(parts.captured(1).toInt() <= 255 && parts.captured(2).toInt() <= 255
                             && parts.captured(3).toInt() <= 254,
                         qPrintable(address));
                // Hotspot and client addresses share one set, so the 24 addresses of the 12 units
                // must differ from one another, including the two of a single unit.
                QVERIFY2(!seen.contains(address), qPrintable(address));
                seen.insert(address);
            }
        }
    }

    void iwReportsTheLink_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QByteArray>("output");
        QTest::newRow("client") << QByteArray("client")
                                << QByteArray("Connected to 02:00:00:00:01:00 (on wlan0)\n\tSSID: Site-Office\n"
                                              "\tfreq: 2437\n");
        // The exit code is 0 here too, so a caller can tell a missing link from a present one by
        // the text alone.
        QTest::newRow("access point") << QByteArray("ap") << QByteArray("Not connected.\n");
        QTest::newRow("down") << QByteArray("down") << QByteArray("Not connected.\n");
    }
    void iwReportsTheLink()
    {
        QFETCH(QByteArray, mode);
        QFETCH(QByteArray, output);
        SimFixture unit;
        QVERIFY(writeFile(unit.root() + "/sim/wifi/mode", mode));
        const platform::CommandResult iw = platform::runCommand("iw", {"wlan0", "link"});
        QCOMPARE(iw.exitCode, 0);
        QCOMPARE(iw.standardOutput, output);
        QCOMPARE(unit.commandsLog(), QStringList{"iw wlan0 link"});
    }

    void modeScriptsSwitchWifi_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("accessPointFails");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("hotspot") << QByteArray("client") << "hotspot.sh" << false << 0 << QByteArray("ap");
        // A failed start of the access point must leave the previous mode in place, so the unit
        // stays a client and the script reports 1.
        QTest::newRow("hotspot fails") << QByteArray("client") << "hotspot.sh" << true << 1
                                       << QByteArray("client");
        QTest::newRow("client") << QByteArray("ap") << "infra.sh" << false << 0 << QByteArray("client");
    }
    void modeScriptsSwitchWifi()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, script);
        QFETCH(bool, accessPointFails);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, after);
        SimFixture unit;
        QVERIFY(writeFile(unit.root() + "/sim/wifi/mode", before));
        // The presence of this file makes the hotspot script fail; its content is empty.
        if (accessPointFails)
            QVERIFY(writeFile(unit.root() + "/sim/wifi/ap-fails", {}));
        const platform::CommandResult run = platform::runCommand("/home/root/kolva4_app/" + script);
        QVERIFY(run.started);
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(readFile(unit.root() + "/sim/wifi/mode").trimmed(), after);
        // The script is started by its full path on the unit, but is logged under its file name. A
        // failed run is logged as well.
        QCOMPARE(unit.commandsLog(), QStringList{script});
    }

    // The gadget's file stands for the loaded module: loading creates it with the module's
    // parameters, joined by a space, and unloading deletes it. A second unload therefore has
    // nothing to remove and must fail, as must loading a module other than this one.
    void massStorageGadgetState()
    {
        SimFixture unit;
        const QString gadget = unit.root() + "/sim/usb/g_mass_storage";
        const QStringList load = {"g_mass_storage", "file=/dev/mmcblk1p1", "removable=y"};
        QCOMPARE(platform::runCommand("modprobe", load).exitCode, 0);
        QCOMPARE(readFile(gadget), QByteArray("file=/dev/mmcblk1p1 removable=y"));
        QCOMPARE(platform::runCommand("rmmod", {"g_mass_storage"}).exitCode, 0);
        QVERIFY(!QFileInfo::exists(gadget));
        QVERIFY(platform::runCommand("rmmod", {"g_mass_storage"}).exitCode != 0);
        QVERIFY(platform::runCommand("modprobe", {"snd_dummy"}).exitCode != 0);
        // The two refused calls are in the log as well, so it records what was attempted, not just
        // what succeeded.
        QCOMPARE(unit.commandsLog(),
                 (QStringList{"modprobe g_mass_storage file=/dev/mmcblk1p1 removable=y", "rmmod g_mass_storage",
                              "rmmod g_mass_storage", "modprobe snd_dummy"}));
    }

    void standInsRecordTheirCall_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("logLine");
        QTest::addColumn<QByteArray>("outputStart");
        QTest::newRow("amixer") << "amixer" << QStringList{"set", "Headphone", "127"}
                                << "amixer set Headphone 127" << QByteArray();
        // The quotation marks are part of the argument, because no shell is there to strip them,
        // and they reach the log unchanged.
        QTest::newRow("date") << "date" << QStringList{"+%F", "--s=\"2015-03-09 14:05:00\""}
                              << "date +%F --s=\"2015-03-09 14:05:00\"" << QByteArray();
        QTest::newRow("hwclock") << "hwclock" << QStringList{"--systohc"} << "hwclock --systohc" << QByteArray();
        // With no process ID file, poweroff has nothing to end and still succeeds. With a file
        // that names a foreign process it fails, as poweroffSparesOtherProcesses shows.
        QTest::newRow("poweroff without application") << "poweroff" << QStringList{} << "poweroff" << QByteArray();
        QTest::newRow("sync") << "sync" << QStringList{} << "sync" << QByteArray();
        QTest::newRow("uname") << "uname" << QStringList{"-s"} << "uname -s" << QByteArray("Linux\n");
        QTest::newRow("tar") << "tar" << QStringList{"--version"} << "tar --version" << QByteArray("tar (GNU tar)");
        QTest::newRow("avconv") << "avconv" << QStringList{"-version"} << "avconv -version"
                                << QByteArray("ffmpeg version");
        // Each call must take one line, since the log is read back line by line. The line feed
        // inside an argument is therefore logged as a space.
        QTest::newRow("argument with a line feed") << "tar" << QStringList{"--version", "two\nlines"}
                                                   << "tar --version two lines" << QByteArray("tar (GNU tar)");
    }
    void standInsRecordTheirCall()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(QString, logLine);
        QFETCH(QByteArray, outputStart);
        SimFixture unit;
        const platform::CommandResult run = platform::runCommand(program, arguments);
        QVERIFY(run.started);
        QCOMPARE(run.exitCode, 0);
        // Just the start is compared, as the rest of a version text depends on the host. Rows with
        // an empty start say nothing about the output.
        QVERIFY2(run.standardOutput.startsWith(outputStart), run.standardOutput.constData());
        QCOMPARE(unit.commandsLog(), QStringList{logLine});
    }

    void poweroffEndsTheApplication()
    {
        SimFixture unit;
        QTemporaryDir programs;
        const QString application = programs.filePath("kolva4");
        // A copy of sleep under the application's name gives a harmless process that passes for
        // the application. It would run for 300 seconds, so an early end can be put down to
        // poweroff.
        QVERIFY(QFile::copy("/bin/sleep", application));
        QProcess running;
        running.start(application, {"300"});
        QVERIFY(running.waitForStarted());
        QVERIFY(writeFile(unit.root() + "/run/kolva4.pid", QByteArray::number(running.processId())));
        QCOMPARE(platform::runCommand("poweroff").exitCode, 0);
        QVERIFY(running.waitForFinished(10000));
        // On Unix, QProcess reports a process ended by a signal as CrashExit, so this shows that
        // it was signalled and didn't run to its end.
        QCOMPARE(running.exitStatus(), QProcess::CrashExit);
        QCOMPARE(unit.commandsLog(), QStringList{"poweroff"});
    }

    void poweroffSparesOtherProcesses()
    {
        SimFixture unit;
        // The file names the test itself, which isn't the application. If poweroff trusted the
        // number without checking the process, it would end this test run.
        QVERIFY(writeFile(unit.root() + "/run/kolva4.pid", QByteArray::number(::getpid())));
        const platform::CommandResult run = platform::runCommand("poweroff");
        QVERIFY(run.started);
        QCOMPARE(run.exitCode, 1);
        // To kill(2), 0 means the caller's whole process group and no single process, so it has to
        // be refused as well.
        QVERIFY(writeFile(unit.root() + "/run/kolva4.pid", "0"));
        QCOMPARE(platform::runCommand("poweroff").exitCode, 1);
    }

    // A card that refuses writes is the application's file-size limit at 0,
    // back at its ceiling once the card accepts them; no other process is limited.
    void aRefusingCardLimitsTheApplicationsWrites()
    {
        SimFixture unit;
        QTemporaryDir programs;
        const QString application = programs.filePath("kolva4");
        QVERIFY(QFile::copy("/bin/sleep", application));
        QProcess running;
        running.start(application, {"300"});
        QVERIFY(running.waitForStarted());
        // With a null pointer for the new limit, prlimit reads the limit of the given process and
        // changes nothing.
        const auto fileSizeLimit = [](pid_t pid) {
            rlimit limit{};
            return ::prlimit(pid, RLIMIT_FSIZE, nullptr, &limit) == 0 ? limit : rlimit{};
        };
        const rlimit before = fileSizeLimit(running.processId());
        QVERIFY(writeFile(unit.root() + "/run/kolva4.pid", QByteArray::number(running.processId())));
        QVERIFY(unit.unit().card("refuse"));
        QCOMPARE(fileSizeLimit(running.processId()).rlim_cur, rlim_t(0));
        // Just the soft limit may drop. An unprivileged process can't raise a hard limit again, so
        // lowering that one would make the refusal permanent.
        QCOMPARE(fileSizeLimit(running.processId()).rlim_max, before.rlim_max);
        QVERIFY(unit.unit().card("accept"));
        // Accepting raises the soft limit to the hard one. It doesn't restore an earlier value, so
        // a lower soft limit set beforehand would not come back.
        QCOMPARE(fileSizeLimit(running.processId()).rlim_cur, before.rlim_max);
        running.kill();
        QVERIFY(running.waitForFinished());

        const rlimit own = fileSizeLimit(::getpid());
        QString error;
        // From here on no application runs: first the file names the test itself, then there is no
        // file. Both must be refused with the same reason, and the test's own limit must not
        // change.
        QVERIFY(writeFile(unit.root() + "/run/kolva4.pid", QByteArray::number(::getpid())));
        QVERIFY(!unit.unit().card("refuse", &error));
        QVERIFY2(error.contains("no application runs"), qPrintable(error));
        QCOMPARE(fileSizeLimit(::getpid()).rlim_cur, own.rlim_cur);
        QVERIFY(QFile::remove(unit.root() + "/run/kolva4.pid"));
        QVERIFY(!unit.unit().card("refuse", &error));
        QVERIFY2(error.contains("no application runs"), qPrintable(error));
    }

    void commandsOutsideTheUnitAreNotRun_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no stand-in") << "reboot" << QStringList{};
        QTest::newRow("host program by name") << "touch" << QStringList{"MARKER"};
        QTest::newRow("host program by path") << "/usr/bin/touch" << QStringList{"MARKER"};
        // The unit holds no shell of its own under /bin, and the host's must not be used in its
        // place even though the same path exists there.
        QTest::newRow("host shell by path") << "/bin/sh" << QStringList{"-c", "touch MARKER"};
    }
    void commandsOutsideTheUnitAreNotRun()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        SimFixture unit;
        QTemporaryDir outside;
        const QString marker = outside.filePath("ran");
        // The marker lies outside the unit, at a path known only now. Had the host's touch run,
        // the file would exist.
        arguments.replaceInStrings("MARKER", marker);
        // Must exist before the command is run, since it collects what is written to stderr from
        // then on.
        StderrCapture err;
        const platform::CommandResult run = platform::runCommand(program, arguments);
        // A command that isn't run counts as not started, which is different from one that ran and
        // failed.
        QVERIFY(!run.started);
        QVERIFY(!QFileInfo::exists(marker));
        QVERIFY(unit.commandsLog().isEmpty());
        QVERIFY2(err.text().contains("no stand-in"), qPrintable(err.text()));
    }

    void boardSetWritesTheRegisters_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QByteArray>("bytes");
        // A 16-bit value is stored high byte first: 1234 is 0x04D2, so 04 goes to offset 4 and D2
        // to offset 5.
        QTest::newRow("cable") << "cable" << 1234 << 4 << QByteArray("\x04\xD2");
        QTest::newRow("raw") << "raw" << 0xBEEF << 8 << QByteArray("\xBE\xEF");
        QTest::newRow("battery") << "battery" << 830 << 2 << QByteArray("\x03\x3E");
        // Negative values are stored in two's complement: -5 is 65536 - 5 = 65531, or 0xFFFB.
        QTest::newRow("negative temperature") << "temp" << -5 << 11 << QByteArray("\xFF\xFB");
        QTest::newRow("supply") << "supply" << 1 << 14 << QByteArray("\x01");
        // The length must be given here. Without it the constructor would stop at the zero byte
        // and make an empty array, and the row would then expect no change at all.
        QTest::newRow("lock") << "lock" << 0 << 10 << QByteArray("\x00", 1);
        QTest::newRow("reel") << "reel60" << 1 << 13 << QByteArray("\x01");
        QTest::newRow("firmware") << "fw" << 0x52 << 1 << QByteArray("\x52");
    }
    void boardSetWritesTheRegisters()
    {
        QFETCH(QString, name);
        QFETCH(int, value);
        QFETCH(int, offset);
        QFETCH(QByteArray, bytes);
        SimFixture unit;
        QVERIFY(unit.unit().setBoard(name, value));
        QByteArray expected = factoryRegisters();
        // The replacement is as long as what it replaces, so the other bytes keep their factory
        // values, and comparing the whole file also shows that no neighbouring register was
        // touched.
        expected.replace(offset, bytes.size(), bytes);
        QCOMPARE(readFile(unit.path("/dev/i2c-4")), expected);
        // The bytes are cast to unsigned for the comparison: where char is signed, 0xD2 would
        // otherwise become -46, while the bus returns 210.
        for (int i = 0; i < bytes.size(); ++i)
            QCOMPARE(i2c_read(kEncoderBoardAddress, offset + i), int(quint8(bytes.at(i))));
        int readBack = 0;
        QVERIFY(unit.unit().board(name, &readBack));
        // 16-bit registers read back as signed numbers, so one set from 0x8000 upwards returns
        // negative: 0xBEEF is 48879 and comes back as 48879 - 65536 = -16657.
        QCOMPARE(readBack, value >= 0x8000 ? value - 0x10000 : value);
    }

    // The other direction: the application writes over the bus and the simulator reads it. This
    // register can be read through board(), but setBoard refuses it, as boardRejectsBadRequests
    // shows.
    void boardReadsWhatTheApplicationWrote()
    {
        SimFixture unit;
        QCOMPARE(i2c_write(kEncoderBoardAddress, twiMeterCountAlgorithm, 1), 0);
        int algorithm = -1;
        QVERIFY(unit.unit().board("algorithm", &algorithm));
        QCOMPARE(algorithm, 1);
    }

    void boardRejectsBadRequests_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("value");
        QTest::newRow("algorithm is the application's") << "algorithm" << 1;
        QTest::newRow("unknown register") << "speed" << 1;
        // A 16-bit register takes signed and unsigned spellings, so the first values refused are
        // 65536 above and -32769 below. For a single byte they are 256 and -129.
        QTest::newRow("16 bits overflow") << "cable" << 65536;
        QTest::newRow("16 bits underflow") << "temp" << -32769;
        QTest::newRow("byte overflow") << "fw" << 256;
        QTest::newRow("byte underflow") << "supply" << -129;
    }
    void boardRejectsBadRequests()
    {
        QFETCH(QString, name);
        QFETCH(int, value);
        SimFixture unit;
        QString error;
        QVERIFY(!unit.unit().setBoard(name, value, &error));
        QVERIFY(error.contains(name));
        // A refused request must leave the whole register file as it was, with no partly written
        // value.
        QCOMPARE(readFile(unit.path("/dev/i2c-4")), factoryRegisters());
    }

    void boardFaultsMeetTheRetries_data()
    {
        QTest::addColumn<QStringList>("specs");
        QTest::addColumn<QList<int>>("reads");
        QTest::newRow("two faults, third attempt reads") << QStringList{"2"} << QList<int>{0x61, 0x61};
        QTest::newRow("three faults exhaust one read") << QStringList{"3"} << QList<int>{-128, 0x61};
        // One read makes up to three attempts and returns -128 if each of them fails. Of five
        // faults, the first read uses up three and fails; the second uses up two and succeeds on
        // its third attempt; the third meets none.
        QTest::newRow("five faults span two reads") << QStringList{"5"} << QList<int>{-128, 0x61, 0x61};
        QTest::newRow("on fails every read") << QStringList{"on"} << QList<int>{-128, -128};
        QTest::newRow("off clears on") << QStringList{"on", "off"} << QList<int>{0x61};
        QTest::newRow("off without faults") << QStringList{"off"} << QList<int>{0x61};
    }
    void boardFaultsMeetTheRetries()
    {
        QFETCH(QStringList, specs);
        QFETCH(QList<int>, reads);
        SimFixture unit;
        // The specs are applied one after the other, so a later "off" cancels an earlier "on".
        for (const QString& spec : specs)
            QVERIFY(unit.unit().boardFail(spec));
        for (const int expected : reads)
            QCOMPARE(i2c_read(kEncoderBoardAddress, twiFWVersion), expected);
    }

    void boardFailRejectsNonsense_data()
    {
        QTest::addColumn<QString>("spec");
        // No faults at all is spelled "off", so a count has to be at least 1. A refused spec must
        // not create the fault file either.
        QTest::newRow("zero") << "0";
        QTest::newRow("negative") << "-2";
        QTest::newRow("word") << "sometimes";
    }
    void boardFailRejectsNonsense()
    {
        QFETCH(QString, spec);
        SimFixture unit;
        QVERIFY(!unit.unit().boardFail(spec));
        QVERIFY(!QFileInfo::exists(unit.root() + "/sim/board/fail"));
    }

    void cardEventsMoveTheCardAndLogTheKernel_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("inSlot");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("remove") << QStringList{} << "remove" << false << QStringList{"mmc1: card 0007 removed"};
        QTest::newRow("insert") << QStringList{"remove"} << "insert" << true << kInsertTexts;
        QTest::newRow("corrupt in the slot") << QStringList{} << "corrupt" << true << kCorruptTexts;
        // On an empty slot, "corrupt" inserts the card as well, so the card ends up in the slot
        // whichever way the row starts.
        QTest::newRow("corrupt on insertion") << QStringList{"remove"} << "corrupt" << true << kCorruptTexts;
    }
    void cardEventsMoveTheCardAndLogTheKernel()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, action);
        QFETCH(bool, inSlot);
        QFETCH(QStringList, texts);
        SimFixture unit;
        const QString picture = "/DCIM/100KOLVA/18122024/pic.jpg";
        // The thumbnail lies in a hidden folder, so the test also notices if dot entries are left
        // behind when the card moves.
        const QString thumbnail = "/DCIM/100KOLVA/18122024/.thumbs/vid.jpg";
        QVERIFY(QDir().mkpath(unit.path(kCard + "/DCIM/100KOLVA/18122024/.thumbs")));
        QVERIFY(writeFile(unit.path(kCard + picture), "picture"));
        QVERIFY(writeFile(unit.path(kCard + thumbnail), "thumbnail"));
        for (const QString& event : before)
            QVERIFY(unit.unit().card(event));
        // Measured after the preparing events, so that the kernel lines they logged don't count as
        // lines of the action under test.
        const qint64 offset = messagesSize(unit);

        QString error;
        QVERIFY2(unit.unit().card(action, &error), qPrintable(error));

        QCOMPARE(kernelTextsAfter(unit, offset), texts);
        // The card's content is in one of two places, the slot or the folder for removed cards. An
        // event has to move it whole: both files must be in the one place and no DCIM may remain
        // in the other.
        const QString carried = inSlot ? unit.path(kCard) : unit.root() + "/sim/card/removed";
        const QString empty = inSlot ? unit.root() + "/sim/card/removed" : unit.path(kCard);
        QCOMPARE(readFile(carried + picture), QByteArray("picture"));
        QCOMPARE(readFile(carried + thumbnail), QByteArray("thumbnail"));
        QVERIFY(!QFileInfo::exists(empty + "/DCIM"));
        QCOMPARE(platform::cardSpace(kCard).sizeKb, inSlot ? quint64(7634944) : quint64(0));
    }

    void impossibleCardEventsChangeNothing_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("action");
        QTest::newRow("insert into a full slot") << QStringList{} << "insert";
        QTest::newRow("remove from an empty slot") << QStringList{"remove"} << "remove";
        QTest::newRow("unknown action") << QStringList{} << "eject";
    }
    void impossibleCardEventsChangeNothing()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, action);
        SimFixture unit;
        for (const QString& event : before)
            QVERIFY(unit.unit().card(event));
        // Both snapshots are taken after the preparing events, so they describe the state that the
        // refused action has to preserve.
        const QByteArray messages = readFile(unit.path("/var/log/messages"));
        const bool mounted = platform::cardSpace(kCard).mounted;
        QString error;
        QVERIFY(!unit.unit().card(action, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(readFile(unit.path("/var/log/messages")), messages);
        QCOMPARE(platform::cardSpace(kCard).mounted, mounted);
    }

    void usbCableSetsTheHostFlag()
    {
        SimFixture unit;
        const QString state = unit.path("/sys/class/extcon/ci_hdrc.0/state");
        QVERIFY(unit.unit().usb("attach"));
        // Byte 28 is the digit of the last line, "USB=0": the three lines before it take 11 + 7 +
        // 6 = 24 bytes, and "USB=" takes four more. The digit of "USB-HOST=" is byte 9 and isn't
        // looked at here.
        QCOMPARE(readFile(state).at(28), '1');
        QVERIFY(unit.unit().usb("detach"));
        QCOMPARE(readFile(state).at(28), '0');
        QVERIFY(!unit.unit().usb("plug"));
    }

    void videoSignal_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("lockBit");
        QTest::newRow("off") << "off" << 0;
        QTest::newRow("on") << "on" << 1;
    }
    void videoSignal()
    {
        QFETCH(QString, action);
        QFETCH(int, lockBit);
        SimFixture unit;
        // The opposite state is set first, so that the action under test has to change something
        // even if a new unit is already in the wanted state.
        QVERIFY(unit.unit().signal(action == "on" ? "off" : "on"));
        QVERIFY(unit.unit().signal(action));
        const QByteArray status =
            readFile(unit.path("/sys/devices/soc0/soc.1/2100000.aips-bus/21a8000.i2c/i2c-2/2-0020/adv7180_reg.10"));
        bool ok = false;
        // Base 0 lets toInt accept the "0x" prefix. A failed conversion also returns 0, which
        // would pass for "off", so ok is checked as well.
        QCOMPARE(status.toInt(&ok, 0) & 1, lockBit);
        QVERIFY(ok);
        QCOMPARE(readFile(unit.root() + "/sim/video/signal"), QByteArray::number(lockBit));
    }

    // Unplugged, the camera source is pointed at a capture device that is
    // nowhere, inside the root; plugged, it has none and shows its test picture.
    void cameraUnplugAndPlug()
    {
        SimFixture unit;
        const QString deviceFile = unit.root() + "/sim/video/device";
        QVERIFY(unit.unit().camera("unplug"));
        const QString device = QFile::decodeName(readFile(deviceFile));
        QVERIFY2(device.startsWith(unit.root() + "/dev/"), qPrintable(device));
        QVERIFY(!QFileInfo::exists(device));
        // Repeating an action is accepted here and changes nothing, unlike inserting a card into a
        // full slot, which is refused.
        QVERIFY(unit.unit().camera("unplug"));
        QVERIFY(unit.unit().camera("plug"));
        QVERIFY(!QFileInfo::exists(deviceFile));
        QVERIFY(unit.unit().camera("plug"));
        QString error;
        // An unknown action must fail with a text that names the known ones, and must not create
        // the device file.
        QVERIFY(!unit.unit().camera("on", &error));
        QVERIFY2(error.contains("unplug, plug"), qPrintable(error));
        QVERIFY(!QFileInfo::exists(deviceFile));
    }

    void controlRequestRoundTrip_data()
    {
        QTest::addColumn<QStringList>("request");
        QTest::newRow("verb alone") << QStringList{"state"};
        QTest::newRow("text with quotes and line feed") << QStringList{"type", "a \"b\"\nc\\d"};
        QTest::newRow("non-ASCII") << QStringList{"select", "treeView", "Schäden Öl"};
    }
    void controlRequestRoundTrip()
    {
        QFETCH(QStringList, request);
        const QByteArray line = sim::encodeControlRequest(request);
        // The line feed marks the end of a request on the socket, so one inside an argument has to
        // be escaped. An unescaped one would split the request in two for a reader that takes it
        // line by line.
        QCOMPARE(line.count('\n'), 1);
        QVERIFY(line.endsWith('\n'));
        QStringList decoded;
        QVERIFY(sim::decodeControlRequest(line, &decoded));
        QCOMPARE(decoded, request);

        sim::ControlReply reply;
        // The reply is sent through the same round trip, with a text that holds a line feed
        // wherever the request has several words.
        QVERIFY(sim::decodeControlReply(sim::encodeControlReply({true, request.join('\n')}), &reply));
        QVERIFY(reply.ok);
        QCOMPARE(reply.text, request.join('\n'));
    }

    void controlRequestRejectsMalformedLines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("not JSON") << QByteArray("click buttonMenu\n");
        QTest::newRow("object") << QByteArray("{\"verb\":\"state\"}\n");
        QTest::newRow("empty array") << QByteArray("[]\n");
        // The request must be an array that isn't empty and holds strings alone, so coordinates
        // have to be sent as text too.
        QTest::newRow("number in the array") << QByteArray("[\"tap\",10,20]\n");
    }
    void controlRequestRejectsMalformedLines()
    {
        QFETCH(QByteArray, line);
        QStringList request{"untouched"};
        QString error;
        QVERIFY(!sim::decodeControlRequest(line, &request, &error));
        QVERIFY(!error.isEmpty());
        // A refused line must leave the caller's list untouched, with no words decoded before the
        // error was found.
        QCOMPARE(request, QStringList{"untouched"});
        sim::ControlReply reply;
        QVERIFY(!sim::decodeControlReply(line, &reply));
    }

    void silentApplicationTimesOut()
    {
        SimFixture unit;
        // The server listens but doesn't take the connection or reply, as a hung application
        // would. The connection can still be made, so it's the wait for the answer that runs out,
        // after 300 ms; the reason comes back in the reply text.
        QLocalServer server;
        QVERIFY(server.listen(sim::controlSocketPath(unit.root())));
        QString reply;
        QVERIFY(!sim::sendControlRequest(unit.root(), {"state"}, &reply, 300));
        QVERIFY2(reply.contains("did not answer within 300 ms"), qPrintable(reply));
    }

    void toolInitLaysOutAUnit()
    {
        QTemporaryDir parent;
        const QString root = parent.filePath("unit");
        const ToolRun first = runTool({"init", root});
        QCOMPARE(first.exitCode, 0);
        QCOMPARE(first.out, root + "\n");
        QVERIFY(QFileInfo(root + "/bin/umount").isExecutable());
        QVERIFY(QFileInfo(root + "/home/root/kolva4_app/hotspot.sh").isExecutable());
        QVERIFY(writeFile(root + "/media/mmcblk1p1/DCIM/pic.jpg", "picture"));
        // The second run gets its root from the environment instead of an argument, and must keep
        // the picture that was put on the card in between.
        QCOMPARE(runTool({"init"}, root).exitCode, 0);
        QCOMPARE(readFile(root + "/media/mmcblk1p1/DCIM/pic.jpg"), QByteArray("picture"));
    }

    void toolChangesTheHardware_data()
    {
        // Each call is a process of its own, so a value set by one call can reach the next just
        // through the files below the root.
        QTest::addColumn<QList<QStringList>>("calls");
        QTest::addColumn<QString>("lastAnswer");
        QTest::newRow("cable") << QList<QStringList>{{"board", "set", "cable", "1234"}, {"board", "get", "cable"}}
                               << "1234";
        QTest::newRow("negative hex temperature")
            << QList<QStringList>{{"board", "set", "temp", "-0x10"}, {"board", "get", "temp"}} << "-16";
        // A leading zero doesn't mean octal: "010" is 10, not 8. Hexadecimal needs the prefix
        // "0x", after the sign if there is one, so "-0x10" is -16.
        QTest::newRow("leading zero is decimal")
            << QList<QStringList>{{"board", "set", "fw", "010"}, {"board", "get", "fw"}} << "10";
        QTest::newRow("card") << QList<QStringList>{{"card", "remove"}, {"card", "insert"}} << "ok";
        QTest::newRow("faults") << QList<QStringList>{{"board", "fail", "on"}, {"board", "fail", "off"}} << "ok";
        QTest::newRow("usb and signal") << QList<QStringList>{{"usb", "attach"}, {"signal", "off"}} << "ok";
        QTest::newRow("camera") << QList<QStringList>{{"camera", "unplug"}, {"camera", "plug"}} << "ok";
    }
    void toolChangesTheHardware()
    {
        QFETCH(QList<QStringList>, calls);
        QFETCH(QString, lastAnswer);
        SimFixture unit;
        ToolRun run;
        for (const QStringList& call : calls) {
            run = runTool(QStringList{"--root", unit.root()} + call);
            QVERIFY2(run.exitCode == 0, qPrintable(run.err));
            // Success prints exactly one line, either the value asked for or "ok", so a script can
            // read the answer without parsing.
            QCOMPARE(run.out.count('\n'), 1);
        }
        QCOMPARE(run.out, lastAnswer + "\n");
    }

    void toolFails_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("rootFromEnvironment");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("reason");
        // An exit code of 2 means the command line could not be understood: an unknown verb, a
        // missing argument, a word for a number, no root. With 1 the call was well formed, but the
        // unit or the application could not carry it out, as with 70000 for a 16-bit register.
        QTest::newRow("unknown verb") << QStringList{"frobnicate"} << true << 2 << "unknown verb";
        QTest::newRow("no application") << QStringList{"click", "buttonMenu"} << true << 1
                                        << "no application is running";
        QTest::newRow("wrong arity") << QStringList{"tap", "10"} << true << 2 << "tap X Y";
        QTest::newRow("not a number") << QStringList{"board", "set", "cable", "twelve"} << true << 2
                                      << "not a number";
        QTest::newRow("out of range") << QStringList{"board", "set", "cable", "70000"} << true << 1 << "65535";
        QTest::newRow("no root") << QStringList{"state"} << false << 2 << "KOLVA_SIM_ROOT";
        QTest::newRow("unknown camera action") << QStringList{"camera", "off"} << true << 1 << "unplug, plug";
    }
    void toolFails()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, rootFromEnvironment);
        QFETCH(int, exitCode);
        QFETCH(QString, reason);
        SimFixture unit;
        const ToolRun run = runTool(arguments, rootFromEnvironment ? unit.root() : QString());
        QCOMPARE(run.exitCode, exitCode);
        // The reason goes to stderr and stdout stays empty, so a script can't mistake an error for
        // an answer.
        QVERIFY(run.out.isEmpty());
        QVERIFY2(run.err.contains(reason), qPrintable(run.err));
    }

    void toolRefusesAFolderThatIsNoUnit()
    {
        QTemporaryDir folder;
        const ToolRun run = runTool({"--root", folder.path(), "usb", "attach"});
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.err.contains("not a simulated unit"));
        // The folder must still be empty: a mistyped root may not be turned into half a unit by
        // the files that the action would write.
        QVERIFY(QDir(folder.path()).isEmpty());
    }

    void toolTalksToTheApplication_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("text");
        QTest::newRow("state") << QStringList{"state"} << true << "eStateLive 0";
        QTest::newRow("wait-state") << QStringList{"wait-state", "eStateLive", "500"} << true << "eStateLive 0";
        QTest::newRow("type with spaces") << QStringList{"type", "pipe 3"} << true << "typed";
        QTest::newRow("refused") << QStringList{"click", "buttonMenu"} << false
                                 << "no visible, enabled widget buttonMenu";
    }
    // The test plays the application: it listens on the unit's socket, starts the tool without
    // waiting for it, and answers in the same thread. runTool would wait for the tool to end while
    // the tool waits for this answer.
    void toolTalksToTheApplication()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, ok);
        QFETCH(QString, text);
        SimFixture unit;
        QLocalServer application;
        QVERIFY(application.listen(sim::controlSocketPath(unit.root())));
        QProcess tool;
        tool.start(QStringLiteral(KOLVA_SIM_TOOL), QStringList{"--root", unit.root()} + arguments);

        QVERIFY(application.waitForNewConnection(30000));
        QLocalSocket* connection = application.nextPendingConnection();
        // A request may arrive in pieces, so reading waits until the line feed that ends it has
        // come in.
        while (!connection->canReadLine())
            QVERIFY(connection->waitForReadyRead(30000));
        QStringList request;
        QVERIFY(sim::decodeControlRequest(connection->readLine(), &request));
        // The words reach the application just as they were typed, without the --root option,
        // which the tool keeps for itself.
        QCOMPARE(request, arguments);
        connection->write(sim::encodeControlReply({ok, text}));
        QVERIFY(connection->waitForBytesWritten(30000));

        QVERIFY(tool.waitForFinished(30000));
        // A refusal by the application gives exit code 1, and its text goes to stderr behind the
        // tool's name; an accepted request prints the text on stdout.
        QCOMPARE(tool.exitCode(), ok ? 0 : 1);
        QCOMPARE(QString::fromUtf8(ok ? tool.readAllStandardOutput() : tool.readAllStandardError()),
                 ok ? text + "\n" : "kolva4-sim: " + text + "\n");
    }
};

// No test needs a window, so the main function sets up a QCoreApplication and the tests run
// without a display. The moc file is included below because the class with Q_OBJECT is defined in
// this source file and not in a header.
QTEST_GUILESS_MAIN(TestSimUnit)
#include "tst_simunit.moc"
