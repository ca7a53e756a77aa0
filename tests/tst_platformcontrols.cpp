// The main window's platform controls on a simulated unit: the kernel-message
// watcher that reports card events, the USB mass-storage gadget, the USB host
// connection and the display backlight.

#include "hardware/hardware.h"
#include "mainwindow/mainwindow.h"
#include "media/gst_videoinput.h"
#include "settings/params.h"
#include "sim/simunit.h"
#include "storage/dcim.h"
#include "storage/kernelmessages.h"
#include "tests/support/debugmessages.h"
#include "tests/support/probe.h"
#include "tests/support/runningunit.h"
#include "tests/support/simfixture.h"
#include "tests/support/timescale.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Lets the enum travel in a QVariant, which the data columns and QFETCH use to carry it.
Q_DECLARE_METATYPE(eMainStates)

namespace {

// The syslog heading put before each text, so the rows hold only the kernel's own words.
const QString kKernelPrefix = QStringLiteral("Dec 18 12:46:23 kolva4 kernel: [  123.456789] ");

// True only when every byte was taken; an empty `content` succeeds too, with 0 equal to 0. The
// caller's mode matters: WriteOnly alone empties the file, Append keeps what is there, and NewOnly
// fails if the file exists.
bool writeFile(const QString& path, const QByteArray& content, QIODevice::OpenMode mode)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | mode) && file.write(content) == content.size();
}

QByteArray kernelLines(const QStringList& texts)
{
    QByteArray lines;
    for (const QString& text : texts)
        lines += (kKernelPrefix + text + QLatin1Char('\n')).toUtf8();
    return lines;
}

}  // namespace

// One simulated unit and one window serve all the tests, so log content, card and window state
// carry over from test to test. Tests of the log therefore start with `settleInLiveView()` and
// then judge by `m_passed`, which the window's state signal fills.
class TestPlatformControls : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The unit has to exist before the window, which is created and initialised against its
        // files.
        m_unit = std::make_unique<SimFixture>();
        QVERIFY(m_unit->isValid());
        m_window = std::make_unique<MainWindow>();
        m_window->init();
        m_messages = m_unit->path(QStringLiteral("/var/log/messages"));
        // The card states return to where they came from, and the corrupt card's
        // notice waits for a touch: the test records the states passed through
        // and closes every notice.
        connect(m_window.get(), &MainWindow::mainStateChanged, this, [this](eMainStates state) { m_passed << state; });
        // A timer can do this even while a modal notice runs its own event loop and holds up the
        // test that raised it.
        connect(&m_noticeCloser, &QTimer::timeout, this, [] {
            if (QWidget* notice = QApplication::activeModalWidget())
                notice->close();
        });
        m_noticeCloser.start(50);
    }

    void cleanupTestCase()
    {
        // The live pipeline that init() started ends before the process does.
        m_window->camera().release();
        // Reverse of the order of creation, so the window never outlives the unit it works on.
        m_window.reset();
        m_unit.reset();
    }

    void kernelMessagesGiveTheCardState_data()
    {
        QTest::addColumn<QStringList>("lines");
        // `eStateLive` in this column means that no state change at all is expected, as the window
        // is already in live view.
        QTest::addColumn<eMainStates>("state");
        // The leading blank belongs to the message: the partition line is matched in the form the
        // kernel prints it.
        const QString partition = QStringLiteral(" mmcblk1: p1");
        const QString removed = QStringLiteral("mmc1: card 0007 removed");
        QTest::newRow("card removed") << QStringList{removed} << eStateSDCardRemoved;
        QTest::newRow("partition announced")
            << QStringList{"mmc1: new high speed SDHC card at address 0007", "mmcblk1: mmc1:0007 SD08G 7.28 GiB",
                           partition}
            << eStateSDCardInserted;
        QTest::newRow("FAT read failed after the partition")
            << QStringList{partition, "FAT-fs (mmcblk1p1): FAT read failed (blocknr 1042)"} << eStateSDCardCorrupt;
        QTest::newRow("mmc1: error after the partition")
            << QStringList{partition, "mmc1: error -110 whilst initialising SD card"}
            << eStateSDCardCorrupt;
        QTest::newRow("bread failed after the partition")
            << QStringList{partition, "FAT-fs (mmcblk1p1): bread failed"} << eStateSDCardCorrupt;
        QTest::newRow("cluster chain error after the partition")
            << QStringList{partition, "FAT-fs (mmcblk1p1): error, fat_free_clusters: invalid cluster chain"}
            << eStateSDCardCorrupt;
        QTest::newRow("read-only after the partition")
            << QStringList{partition, "FAT-fs (mmcblk1p1): Filesystem has been set read-only"} << eStateSDCardCorrupt;
        // The same kind of fault as in the rows above, but with no partition line before it, so it
        // must not be taken for a corrupt card.
        QTest::newRow("fault without an announced card")
            << QStringList{"FAT-fs (mmcblk1p1): FAT read failed"} << eStateLive;
        QTest::newRow("unrelated messages")
            << QStringList{"usb 1-1: new high-speed USB device number 2", "wlan0: associated"} << eStateLive;
        // This row and the next hold the same two lines in opposite order, and each expects the
        // state of its later line.
        QTest::newRow("removed after the announcement") << QStringList{partition, removed} << eStateSDCardRemoved;
        QTest::newRow("announced after the removal") << QStringList{removed, partition} << eStateSDCardInserted;
        // After all the rows before: what was read once is not read again.
        QTest::newRow("nothing new") << QStringList{} << eStateLive;
    }

    void kernelMessagesGiveTheCardState()
    {
        QFETCH(QStringList, lines);
        QFETCH(eMainStates, state);
        settleInLiveView();
        // Appending leaves the earlier lines in place, so each row also relies on reading resuming
        // where the last look stopped.
        QVERIFY(writeFile(m_messages, kernelLines(lines), QIODevice::Append));
        lookAtMessages(m_messages);
        // The list has to be empty for "no change". Otherwise the state need only be among those
        // passed, since the window may already have moved on from it.
        if (state == eStateLive)
            QCOMPARE(m_passed, QList<eMainStates>());
        else
            QVERIFY(m_passed.contains(state));
    }

    void rotatedMessagesFileIsReadFromItsStart()
    {
        settleInLiveView();
        QStringList chatter;
        // Makes the log much longer than its replacement: these lines come to 12690 bytes, the
        // single removal line below to 70. A reader that kept its old position would look past the
        // end of the new content and miss it.
        for (int i = 0; i < 200; ++i)
            chatter << QStringLiteral("wlan0: beacon %1").arg(i);
        QVERIFY(writeFile(m_messages, kernelLines(chatter), QIODevice::Append));
        lookAtMessages(m_messages);
        // The chatter must pass no state, so the removal found later can only come from the
        // rewritten file.
        QCOMPARE(m_passed, QList<eMainStates>());

        // Truncate rewrites the same file in place; the next test covers the other kind of
        // rotation, where the file is renamed and a new one takes its name.
        QVERIFY(writeFile(m_messages, kernelLines({"mmc1: card 0007 removed"}), QIODevice::Truncate));
        lookAtMessages(m_messages);
        QVERIFY(m_passed.contains(eStateSDCardRemoved));
    }

    void watcherFollowsAMessagesFileRotatedAway()
    {
        settleInLiveView();
        QVERIFY(QFile::rename(m_messages, m_messages + ".1"));
        // NewOnly makes sure this is a fresh file and not the renamed one. Nothing calls `look()`
        // from here on: the watcher has to notice by itself, hence the waiting.
        QVERIFY(writeFile(m_messages, kernelLines({"mmc1: card 0007 removed"}), QIODevice::NewOnly));
        QTRY_VERIFY_WITH_TIMEOUT(m_passed.contains(eStateSDCardRemoved), scaledMs(5000));

        // Live view is set by hand, as `settleInLiveView()` would also read the log and so do the
        // watcher's work for it. The second call makes live view the previous state too.
        m_window->ChangeMainState(eStateLive);
        m_window->ChangeMainState(eStateLive);
        // A second line in the new file shows that the watcher keeps following it and did not just
        // read it once.
        QVERIFY(writeFile(m_messages, kernelLines({" mmcblk1: p1"}), QIODevice::Append));
        QTRY_VERIFY_WITH_TIMEOUT(m_passed.contains(eStateSDCardInserted), scaledMs(5000));
    }

    // What the kernel wrote before the start is not read: reading starts at
    // the log's end, or at its start once a log comes.
    void readingStartsAtTheEndOfTheLog()
    {
        QVERIFY(writeFile(m_messages, QByteArray(1234, 'k'), QIODevice::Truncate));
        // Separate readers, apart from the window's own, so that each start position can be seen:
        // 1234 for a log of 1234 bytes, 0 when there is none.
        KernelMessages messages(nullptr);
        messages.start();
        QCOMPARE(messages.readPosition(), quint64(1234));
        QVERIFY(QFile::remove(m_messages));
        KernelMessages withoutLog(nullptr);
        withoutLog.start();
        QCOMPARE(withoutLog.readPosition(), quint64(0));
        // Puts back an empty log, because the tests that follow share it.
        QVERIFY(writeFile(m_messages, QByteArray(), QIODevice::NewOnly));
    }

    void unreadableMessagesFileChangesNothing()
    {
        settleInLiveView();
        // Set up after settling, so it gathers only what the look at the missing file reports.
        DebugMessages errors;
        lookAtMessages(m_unit->path(QStringLiteral("/var/log/no-such-file")));
        QCOMPARE(m_passed, QList<eMainStates>());
        QVERIFY2(errors.text().contains("[ERROR] Opening message log file"), qPrintable(errors.text()));
    }

    void watcherFollowsTheCardOfARunningUnit()
    {
        QTemporaryDir dir;
        sim::SimulatedUnit unit(dir.path());
        QString error;
        QVERIFY2(unit.init(&error), qPrintable(error));
        // This test uses its own unit in its own folder, so the card events here leave the shared
        // `m_unit` alone.
        RunningUnit app(unit.root(), KOLVA4_BINARY);
        QVERIFY2(app.start(), app.output().constData());
        // What the operator sees of each card event: the capture button follows
        // the card, and a corrupt card raises its notice.
        QTRY_VERIFY_WITH_TIMEOUT(app.enabled("btn_menu_Capture"), scaledMs(10000));
        // Each event is sent only after the effect of the one before has shown. The first wait
        // also keeps "not enabled" from passing merely because the window is not up yet.
        QVERIFY2(unit.card("remove", &error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(!app.enabled("btn_menu_Capture"), scaledMs(10000));
        QVERIFY2(unit.card("insert", &error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(app.enabled("btn_menu_Capture"), scaledMs(10000));
        // Comes after the card was inserted again, as a fault counts only for a card that has been
        // announced.
        QVERIFY2(unit.card("corrupt", &error), qPrintable(error));
        QTRY_COMPARE_WITH_TIMEOUT(app.dialog(), QStringLiteral("ConfirmationBox"), scaledMs(10000));
        QVERIFY(app.iconOf("lbl_MainIcon").endsWith("/confirmation_corrupt_sdcard.png"));
        QVERIFY(app.click("btn_Cancel"));
        QTRY_COMPARE_WITH_TIMEOUT(app.dialog(), QStringLiteral("none"), scaledMs(10000));
    }

    void massStorageIsOfferedOnlyWithACard_data()
    {
        QTest::addColumn<bool>("cardIn");
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("installed");
        QTest::newRow("card in the slot")
            << true << QStringLiteral("modprobe g_mass_storage file=/dev/mmcblk1p1 removable=y") << true;
        // Even though the test asks for the gadget to be switched on, an empty slot has to lead to
        // its removal instead.
        QTest::newRow("no card") << false << QStringLiteral("rmmod g_mass_storage") << false;
    }

    void massStorageIsOfferedOnlyWithACard()
    {
        QFETCH(bool, cardIn);
        QFETCH(QString, command);
        QFETCH(bool, installed);
        if (!cardIn)
            QVERIFY(m_unit->unit().card(QStringLiteral("remove")));
        // Has to follow the card change and precede `ActivateMSDC(true)`, so that the offer is
        // decided on the slot as this row set it.
        getSDCardInfo();
        // Emptied so that the log can be compared as a whole: exactly one command may come from
        // the next call.
        m_unit->clearCommandsLog();

        m_window->ActivateMSDC(true);
        QCOMPARE(m_unit->commandsLog(), QStringList{command});
        QCOMPARE(m_window->cardOfferedOverUsb(), installed);
        const QString gadget = m_unit->path(QStringLiteral("/sim/usb/g_mass_storage"));
        QCOMPARE(QFile::exists(gadget), installed);
        if (installed)
            QCOMPARE(readFile(gadget), QByteArray("file=/dev/mmcblk1p1 removable=y"));

        m_window->ActivateMSDC(false);
        // The log still holds the command of the first call, so only its last entry is compared.
        QCOMPARE(m_unit->commandsLog().last(), QStringLiteral("rmmod g_mass_storage"));
        QVERIFY(!m_window->cardOfferedOverUsb());
        QVERIFY(!QFile::exists(gadget));

        // The unit is shared, so the card goes back in for the tests that follow.
        if (!cardIn)
            QVERIFY(m_unit->unit().card(QStringLiteral("insert")));
    }

    void usbHostFlagIsTheTwentyNinthCharacter_data()
    {
        QTest::addColumn<QByteArray>("state");
        QTest::addColumn<bool>("attached");
        // The lines before the last take 11, 7 and 6 characters, 24 in all; "USB=" fills 25 to 28,
        // which puts its digit at 29.
        QTest::newRow("no host") << QByteArray("USB-HOST=0\nDOCK=0\nJIG=0\nUSB=0\n") << false;
        QTest::newRow("host") << QByteArray("USB-HOST=0\nDOCK=0\nJIG=0\nUSB=1\n") << true;
        // The other three flags are set here, so reading any of their digits instead would give
        // the wrong answer.
        QTest::newRow("only the host flag set") << QByteArray("USB-HOST=1\nDOCK=1\nJIG=1\nUSB=0\n") << false;
        // Only six characters: the digit is a 1 but stands fifth, so there is no 29th character
        // and the answer is no host.
        QTest::newRow("shorter file") << QByteArray("USB=1\n") << false;
        QTest::newRow("empty file") << QByteArray() << false;
    }

    void usbHostFlagIsTheTwentyNinthCharacter()
    {
        QFETCH(QByteArray, state);
        QFETCH(bool, attached);
        QVERIFY(writeFile(m_unit->path(QStringLiteral("/sys/class/extcon/ci_hdrc.0/state")), state, QIODevice::Truncate));
        QCOMPARE(USBHostDeviceAttached(), attached);
    }

    void usbHostFollowsTheCable()
    {
        QVERIFY(m_unit->unit().usb(QStringLiteral("attach")));
        QVERIFY(USBHostDeviceAttached());
        QVERIFY(m_unit->unit().usb(QStringLiteral("detach")));
        QVERIFY(!USBHostDeviceAttached());
        // A missing state file has to read as no host, just like a short or empty one.
        QVERIFY(QFile::remove(m_unit->path(QStringLiteral("/sys/class/extcon/ci_hdrc.0/state"))));
        QVERIFY(!USBHostDeviceAttached());
    }

    void backlightFileGetsTheLevel_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("off") << 0 << QByteArray("0");
        QTest::newRow("middle") << 4 << QByteArray("4");
        // The level is written as decimal text: 10 becomes the two characters "10", not the single
        // byte of value 10, which would be a newline.
        QTest::newRow("two digits") << 10 << QByteArray("10");
    }

    void backlightFileGetsTheLevel()
    {
        QFETCH(int, level);
        QFETCH(QByteArray, written);
        SetLCDBrightness(char(level));
        QCOMPARE(readFile(m_unit->path(QStringLiteral("/sys/class/backlight/backlight_lcdgrp.26/brightness"))), written);
    }

private:
    // Makes the window's own reader look at once, so callers can check `m_passed` straight away
    // without waiting for the watcher. If the reader is not found, QVERIFY leaves before the
    // pointer is used.
    void lookAtMessages(const QString& path)
    {
        auto* messages = m_window->findChild<KernelMessages*>();
        QVERIFY(messages);
        messages->look(path);
    }

    // Consumes what the kernel wrote so far and puts the window into live view
    // with live view as its previous state too.
    void settleInLiveView()
    {
        // Comes first, because leftover lines may themselves change the state.
        lookAtMessages(m_messages);
        m_window->ChangeMainState(eStateLive);
        m_window->ChangeMainState(eStateLive);
        // Comes last, because the changes just made are recorded too.
        m_passed.clear();
    }

    // Declared before the window, so it is destroyed after it even when `cleanupTestCase()` has
    // not reset them.
    std::unique_ptr<SimFixture> m_unit;
    std::unique_ptr<MainWindow> m_window;
    QString m_messages;
    // The states signalled since the last clear, in the order they came.
    QList<eMainStates> m_passed;
    QTimer m_noticeCloser;
};

// Supplies the QApplication that the window and the search for modal notices need.
QTEST_MAIN(TestPlatformControls)
#include "tst_platformcontrols.moc"
