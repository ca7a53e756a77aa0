// The periodic system check on a main window of a simulated unit: the cable
// length from the board, the failure limit, the expiry of a damage
// description, the battery evaluation of both firmware generations with its
// indicator and critical shutdown, and the USB host watch. The check's timer is
// stopped, so the test makes every call itself.

#include "mainwindow/mainwindow.h"
#include "media/gst_videoinput.h"
#include "hardware/battery.h"
#include "settings/params.h"
#include "storage/dcim.h"
#include "sim/simunit.h"
#include "tests/support/debugmessages.h"
#include "tests/support/probe.h"
#include "tests/support/runningunit.h"
#include "tests/support/simfixture.h"
#include "tests/support/timescale.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// The window evaluates the battery, and notices a USB host, on one systemCheck() call in sixteen.
// The helpers below count modulo this number, so it has to equal the window's own period or every
// test that relies on the phase fails.
constexpr int kSlowCheckEvery = 16;

// Both sides of a comparison go through ARGB32, because two QImages with the same pixels but
// different formats can compare as unequal.
QImage picture(const QString& name)
{
    return QImage(QStringLiteral(":/MyGraphicResources/graphics/") + name).convertToFormat(QImage::Format_ARGB32);
}

// Compares the whole pixmap pixel by pixel, so it matches only a label that holds the picture
// unscaled. The label is dereferenced and has to exist.
bool shows(const QLabel* label, const QString& name)
{
    return label->pixmap().toImage().convertToFormat(QImage::Format_ARGB32) == picture(name);
}

// Share of the pixels of `area` in `screen` that show `shown` (within a small
// tolerance for the screen's colour depth).
double shareShowing(const QImage& screen, const QRect& area, const QImage& shown)
{
    // Pixel (x, y) of the area is held against pixel (x, y) of the picture. The picture must
    // therefore be unscaled and at least as large as the area, and the area must lie inside the
    // screen and not be empty.
    int alike = 0;
    for (int y = 0; y < area.height(); ++y) {
        for (int x = 0; x < area.width(); ++x) {
            const QColor a = screen.pixelColor(area.x() + x, area.y() + y);
            const QColor b = shown.pixelColor(x, y);
            // All three channels have to be close: a difference of 11 still counts as alike, 12
            // does not. A channel cut to five bits loses at most 7 levels and so passes.
            if (qAbs(a.red() - b.red()) < 12 && qAbs(a.green() - b.green()) < 12 && qAbs(a.blue() - b.blue()) < 12)
                ++alike;
        }
    }
    // The cast comes before the division, since dividing integers would give 0 for anything short
    // of a full match. For an area of 720 by 576, which is 414720 pixels, a share above 0.95 means
    // that fewer than 20736 pixels differ.
    return double(alike) / (area.width() * area.height());
}

}  // namespace

// All tests share one window and one simulated unit, and Qt Test runs them in the order of their
// declaration. The window's state and the count of calls since the last battery evaluation carry
// over from test to test, so a test that calls systemCheck() must go through check() or the
// helpers built on it. Tests that leave the window in a critical or failed state stand near the
// end for that reason.
class TestSystemCheck : public QObject {
    Q_OBJECT

    std::unique_ptr<SimFixture> m_unit;
    // Declared after the unit, so that it is also destroyed before the unit it runs on.
    std::unique_ptr<MainWindow> m_window;
    // Borrowed from the params singleton and valid from initTestCase() on. Tests write through it,
    // and the window follows the new values at its next check.
    _GlobalSystemSettings* s = nullptr;
    // Calls made since the last one that evaluated the battery.
    int m_sinceSlowCheck = 0;

    // Searches all descendants by object name and gives null for a name that is not there; the
    // callers use the result unchecked.
    QLabel* label(const char* name) { return m_window->findChild<QLabel*>(name); }
    QString cableText() { return label("lbl_CableLength")->text(); }

    // The direct connection runs the slot before invokeMethod() returns, so a test can look at the
    // labels right after the call.
    void check()
    {
        QMetaObject::invokeMethod(m_window.get(), "systemCheck", Qt::DirectConnection);
        // Zero means that the next call evaluates the battery. That call takes the count to 1, and
        // fifteen more bring it from 1 through 15 back to 0.
        m_sinceSlowCheck = (m_sinceSlowCheck + 1) % kSlowCheckEvery;
    }
    // Calls until the next call is one that evaluates the battery.
    void checkUpToSlowCheck()
    {
        // Makes no call when the count is already 0 and fifteen when it is 1. These calls read the
        // board too, so a fault switched on beforehand is met by each of them.
        while (m_sinceSlowCheck != 0)
            check();
    }
    // Makes between one and sixteen calls, the last of which evaluates the battery. Values set on
    // the board before it are in place for that evaluation whatever the phase was.
    void slowCheck()
    {
        checkUpToSlowCheck();
        check();
    }
    // A refused value is recorded as a failure, but QVERIFY returns only from this helper, and the
    // calling test goes on.
    void setBoard(const char* name, int value) { QVERIFY(m_unit->unit().setBoard(name, value)); }
    // With the card offered, a host plugged in takes it on the next slow
    // check and gives it back when it goes.
    void hostTakesTheCardAndGivesItBack()
    {
        // The state after the host has gone is left to the caller, because it depends on what the
        // window did before: one caller expects live view, the other only that the USB state has
        // ended. The offer of the card is not withdrawn here, so a test that needs it withdrawn
        // does that itself.
        m_window->ActivateMSDC(true);
        QVERIFY(m_window->cardOfferedOverUsb());
        QVERIFY(m_unit->unit().usb("attach"));
        slowCheck();
        QCOMPARE(m_window->mainState(), eStateUsbActive);
        QVERIFY(m_unit->unit().usb("detach"));
        slowCheck();
    }
    // The shutdown timer is recognised by its properties: single shot, 3000 ms and running. If the
    // window's delay changes, this number has to follow, or the tests that expect no shutdown
    // would pass without checking anything.
    bool shutdownPending()
    {
        for (const QTimer* timer : m_window->findChildren<QTimer*>()) {
            if (timer->isSingleShot() && timer->interval() == 3000 && timer->isActive())
                return true;
        }
        return false;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The unit has to stand before the window is built, since the window's own calls look for
        // the card on it.
        m_unit = std::make_unique<SimFixture>();
        QVERIFY(m_unit->isValid());
        m_window = std::make_unique<MainWindow>();
        m_window->init();
        s = params::getInstance()->getParams();
        // The timer's own calls find the card at the sixth one; from then on
        // only the test calls.
        QTRY_VERIFY_WITH_TIMEOUT(SDCardInfo.inserted, scaledMs(5000));
        // The card is read a second after it is found; then live view is back.
        QTRY_COMPARE_WITH_TIMEOUT(m_window->mainState(), eStateLive, scaledMs(5000));
        // The check's timer is told apart by its interval of 200 ms, and other timers run on. Were
        // it missed, its calls would not be counted by check() and the phase would drift under the
        // tests.
        for (QTimer* timer : m_window->findChildren<QTimer*>()) {
            if (timer->interval() == 200)
                timer->stop();
        }
        m_window->camera().stop();

        // Find the phase of the sixteen calls: the call that shows the changed
        // battery is the one that evaluates it.
        setBoard("battery", 700);
        // Sixteen calls contain one evaluation whatever the phase. The loop makes at most
        // seventeen, so a count of 17 tells that the picture never came. It relies on the
        // indicator not showing the 20 picture beforehand, as the first match is taken for the
        // evaluating call.
        int calls = 0;
        while (!shows(label("lbl_BatteryIndicator"), "ind_Battery20.png") && calls <= kSlowCheckEvery) {
            QMetaObject::invokeMethod(m_window.get(), "systemCheck", Qt::DirectConnection);
            ++calls;
        }
        QVERIFY(calls <= kSlowCheckEvery);
        // The last call of the loop was the evaluating one, so the count stands where check()
        // would have left it: fifteen plain calls follow before the next evaluation.
        m_sinceSlowCheck = 1;
    }
    void cleanupTestCase()
    {
        // The window goes first because it still works on the simulated unit.
        m_window.reset();
        m_unit.reset();
    }
    // Runs before each test function and each data row. It sets a healthy board: 950 reads as a
    // full battery, 400 is cooler than the warning range, and no supply is connected. It makes no
    // check, so labels keep their old content until the test's first call, and neither the cable
    // reading nor the phase is reset.
    void init()
    {
        setBoard("fw", 0x61);
        setBoard("battery", 950);
        setBoard("temp", 400);
        setBoard("supply", 0);
        // The window's battery scale follows this setting. Tests for the older firmware change it
        // alone and leave the simulated board's own byte at 0x61.
        s->EncoderBoardFWVersionByte = 0x61;
        m_window->cable().resetAt(0);
        s->UnitofMeasure = eMeter;
        m_window->cable().showRawCounts(false);
    }

    // One count is a centimetre, and the offset is subtracted before the conversion. The count
    // covers the full unsigned 16 bits, while the length shown may be negative.
    void cableLength_data()
    {
        QTest::addColumn<int>("reading");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("unit");
        QTest::addColumn<bool>("raw");
        QTest::addColumn<QString>("shown");
        QTest::newRow("metres") << 1234 << 0 << int(eMeter) << false << "12.34 m";
        // 12.34 m times 3.28084 is 40.486, shown as 40.49. A factor rounded to 3.28 would give
        // 40.48 and fail here.
        QTest::newRow("feet") << 1234 << 0 << int(eFeet) << false << "40.49 ft";
        QTest::newRow("raw counts") << 1234 << 0 << int(eMeter) << true << "1234 cnt";
        QTest::newRow("half a metre") << 50 << 0 << int(eMeter) << false << "0.50 m";
        // 30 - 50 is -20 counts, thus -0.20 m. The difference must be taken as a signed number, as
        // an unsigned 16-bit one would wrap to 65516.
        QTest::newRow("below the offset") << 30 << 50 << int(eMeter) << false << "-0.20 m";
        // Raw counts take precedence over the unit: the setting is feet, but the text ends in cnt.
        // The offset still applies.
        QTest::newRow("raw below the offset") << 30 << 50 << int(eFeet) << true << "-20 cnt";
        QTest::newRow("no cable out") << 0 << 0 << int(eMeter) << false << "0.00 m";
        QTest::newRow("highest signed count") << 32767 << 0 << int(eMeter) << false << "327.67 m";
        // The first count that a signed 16-bit variable cannot hold. It would turn into -32768
        // there and show as a negative length.
        QTest::newRow("top bit set") << 32768 << 0 << int(eMeter) << false << "327.68 m";
        QTest::newRow("60000 in metres") << 60000 << 0 << int(eMeter) << false << "600.00 m";
        QTest::newRow("highest count") << 65535 << 0 << int(eMeter) << false << "655.35 m";
        QTest::newRow("raw top bit set") << 60000 << 0 << int(eMeter) << true << "60000 cnt";
    }
    void cableLength()
    {
        QFETCH(int, reading);
        QFETCH(int, offset);
        QFETCH(int, unit);
        QFETCH(bool, raw);
        QFETCH(QString, shown);
        // The raw count has registers of its own: the other one holds a decoy.
        setBoard(raw ? "raw" : "cable", reading);
        // If the window read the wrong registers, the text would be built from 999, which leads to
        // none of the expected lengths.
        setBoard(raw ? "cable" : "raw", 999);
        m_window->cable().resetAt(quint16(offset));
        s->UnitofMeasure = quint8(unit);
        m_window->cable().showRawCounts(raw);
        // The cable is read on each call, so one check is enough and the phase does not matter.
        check();
        QCOMPARE(cableText(), shown);
        QCOMPARE(m_window->camera().cableLength(), shown);
        // The count stays free of the offset: in the row with reading 30 and offset 50 the label
        // shows -0.20 m while count() gives 30.
        QCOMPARE(int(m_window->cable().count()), reading);
    }

    // The description goes once the cable is ten counts or more from where it was chosen, in
    // either direction. The last three rows cross 32768, where signed 16-bit arithmetic would go
    // wrong: 32774 would become -32762, and a move of nine counts would look like one of 65527.
    void damageDescriptionExpires_data()
    {
        QTest::addColumn<int>("chosen");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("stays");
        QTest::newRow("nine below") << 500 << 491 << true;
        QTest::newRow("nine above") << 500 << 509 << true;
        QTest::newRow("ten below") << 500 << 490 << false;
        QTest::newRow("ten above") << 500 << 510 << false;
        QTest::newRow("nine above, past 32767") << 32765 << 32774 << true;
        QTest::newRow("ten above, past 32767") << 32765 << 32775 << false;
        QTest::newRow("nine below, back under 32768") << 32770 << 32761 << true;
    }
    void damageDescriptionExpires()
    {
        QFETCH(int, chosen);
        QFETCH(int, count);
        QFETCH(bool, stays);
        // Chosen where the cable stands at `chosen`.
        setBoard("cable", chosen);
        // This check brings the window's count to the chosen place first, because describeDamage()
        // ties the text to the count known at that moment.
        check();
        m_window->describeDamage(QStringLiteral("Crack"));
        QCOMPARE(m_window->damageDescriptionPlace(), std::optional<quint16>(quint16(chosen)));
        setBoard("cable", count);
        check();
        // The stored place, the label and the camera's own text have to go or stay together.
        QCOMPARE(m_window->damageDescriptionPlace().has_value(), stays);
        QCOMPARE(label("lbl_DamageCatelogText")->text(), stays ? QStringLiteral("Crack") : QString());
        QCOMPARE(m_window->camera().damageDescription(), stays ? QStringLiteral("Crack") : QString());
    }

    // The rows sit on and next to the limits of each status. Temperature readings fall as the
    // battery gets warmer: 400 is normal, 193 already a warning and 83 critical. Negative readings
    // stand for a failed read.
    void batteryStatus_data()
    {
        QTest::addColumn<int>("firmware");
        QTest::addColumn<int>("battery");
        QTest::addColumn<int>("temperature");
        QTest::addColumn<int>("supply");
        QTest::addColumn<int>("status");
        QTest::newRow("6.1 full") << 0x61 << 913 << 400 << 0 << int(eBattery100);
        QTest::newRow("6.1 at 912") << 0x61 << 912 << 400 << 0 << int(eBattery80);
        QTest::newRow("6.1 at 849") << 0x61 << 849 << 400 << 0 << int(eBattery60);
        QTest::newRow("6.1 at 830") << 0x61 << 830 << 400 << 0 << int(eBattery60);
        QTest::newRow("6.1 at 822") << 0x61 << 822 << 400 << 0 << int(eBattery40);
        QTest::newRow("6.1 at 798") << 0x61 << 798 << 400 << 0 << int(eBattery20);
        QTest::newRow("6.1 at 650") << 0x61 << 650 << 400 << 0 << int(eBattery20);
        QTest::newRow("6.1 at 649") << 0x61 << 649 << 400 << 0 << int(eBatteryEmpty);
        QTest::newRow("6.1 battery failed") << 0x61 << -5 << 400 << 0 << int(eBatteryError);
        // A charge of 830 alone would give 60 percent, but the temperature is judged before the
        // charge.
        QTest::newRow("warm before charge") << 0x60 << 830 << 150 << 0 << int(eBatteryTemperatureWarning);
        QTest::newRow("warm at 193") << 0x60 << 950 << 193 << 0 << int(eBatteryTemperatureWarning);
        QTest::newRow("hot at 83") << 0x60 << 950 << 83 << 0 << int(eBatteryCriticalTemperature);
        QTest::newRow("temperature failed") << 0x60 << 950 << -1 << 0 << int(eBatteryError);
        // A charge of 100 is far below the 650 needed to avoid an empty battery, yet the supply
        // decides. Only the value 1 counts as connected: the next row has 2 and is judged by its
        // charge.
        QTest::newRow("external supply") << 0x60 << 100 << 300 << 1 << int(eBatteryExternalSupply);
        QTest::newRow("supply other than 1") << 0x60 << 950 << 300 << 2 << int(eBattery100);
        // The older firmware reports on another scale, where 3081 is the lowest reading that is
        // not empty.
        QTest::newRow("5.2 at 3681") << 0x52 << 3681 << 0 << 0 << int(eBattery100);
        QTest::newRow("5.2 at 3581") << 0x52 << 3581 << 0 << 0 << int(eBattery80);
        QTest::newRow("5.2 at 3325") << 0x52 << 3325 << 0 << 0 << int(eBattery60);
        QTest::newRow("5.2 at 3300") << 0x52 << 3300 << 0 << 0 << int(eBattery40);
        QTest::newRow("5.2 at 3081") << 0x52 << 3081 << 0 << 0 << int(eBattery20);
        QTest::newRow("5.2 at 3080") << 0x52 << 3080 << 0 << 0 << int(eBatteryEmpty);
        QTest::newRow("5.2 battery failed") << 0x52 << -300 << 0 << 0 << int(eBatteryError);
        // A temperature of 10 and a supply of 1 would each change the result on firmware 6; here
        // neither is considered.
        QTest::newRow("5.f ignores the temperature") << 0x5f << 3700 << 10 << 1 << int(eBattery100);
    }
    void batteryStatus()
    {
        QFETCH(int, firmware);
        QFETCH(int, battery);
        QFETCH(int, temperature);
        QFETCH(int, supply);
        QFETCH(int, status);
        s->EncoderBoardFWVersionByte = quint8(firmware);
        setBoard("battery", battery);
        setBoard("temp", temperature);
        setBoard("supply", supply);
        // Asks the battery code directly, without the window, so no call is counted and the phase
        // stays as it is. The firmware generation comes from the argument.
        const BatteryReading reading = readBattery(quint8(firmware));
        QCOMPARE(int(reading.status), status);
        // The reading is handed on as it came, sign included, so a failed one arrives as -5 or
        // -300 beside the error status.
        QCOMPARE(int(reading.adc), battery);
    }

    // No row holds an empty or critically hot battery, as the test also demands that no shutdown
    // is pending. Those cases belong to criticalShutdown().
    void batteryIndicator_data()
    {
        QTest::addColumn<int>("firmware");
        QTest::addColumn<int>("battery");
        QTest::addColumn<int>("temperature");
        QTest::addColumn<int>("supply");
        QTest::addColumn<QString>("shown");
        QTest::newRow("6.1 full") << 0x61 << 950 << 400 << 0 << "ind_Battery100.png";
        QTest::newRow("6.1 80") << 0x61 << 900 << 400 << 0 << "ind_Battery80.png";
        QTest::newRow("6.1 60") << 0x61 << 830 << 400 << 0 << "ind_Battery60.png";
        QTest::newRow("6.1 40") << 0x61 << 810 << 400 << 0 << "ind_Battery40.png";
        QTest::newRow("6.1 20") << 0x61 << 700 << 400 << 0 << "ind_Battery20.png";
        QTest::newRow("6.1 plugged in") << 0x61 << 700 << 400 << 1 << "ind_BatteryPluggedIn.png";
        QTest::newRow("6.1 warm") << 0x61 << 950 << 150 << 0 << "ind_BatteryTemperature.png";
        QTest::newRow("6.1 failed reading") << 0x61 << -1 << 400 << 0 << "ind_BatteryError.png";
        QTest::newRow("5.2 full") << 0x52 << 3700 << 0 << 0 << "ind_Battery100.png";
        QTest::newRow("5.2 40") << 0x52 << 3300 << 0 << 0 << "ind_Battery40.png";
        QTest::newRow("5.2 20") << 0x52 << 3100 << 0 << 0 << "ind_Battery20.png";
    }
    void batteryIndicator()
    {
        QFETCH(int, firmware);
        QFETCH(int, battery);
        QFETCH(int, temperature);
        QFETCH(int, supply);
        QFETCH(QString, shown);
        s->EncoderBoardFWVersionByte = quint8(firmware);
        setBoard("battery", battery);
        setBoard("temp", temperature);
        setBoard("supply", supply);
        slowCheck();
        QVERIFY2(shows(label("lbl_BatteryIndicator"), shown), qPrintable(shown));
        // This can be asked only while no critical reading has been evaluated yet, which is why
        // criticalShutdown(), whose timer is left armed, is declared later.
        QVERIFY(!shutdownPending());
        QVERIFY(!shows(label("labelInputVideo"), "critical_battery_bg.png"));
    }

    // Between two evaluations the indicator keeps what the last one found.
    void batteryIsReadOnlyEverySixteenthCall()
    {
        // Puts the window right after an evaluation with a full battery. The fifteen calls of the
        // loop must then keep the old picture although the board already reports 700, and the
        // sixteenth brings the new one.
        slowCheck();
        QVERIFY(shows(label("lbl_BatteryIndicator"), "ind_Battery100.png"));
        setBoard("battery", 700);
        for (int call = 1; call < kSlowCheckEvery; ++call)
            check();
        QVERIFY(shows(label("lbl_BatteryIndicator"), "ind_Battery100.png"));
        check();
        QVERIFY(shows(label("lbl_BatteryIndicator"), "ind_Battery20.png"));
    }

    // A board that does not answer while the battery is evaluated gives the
    // error picture and leaves the unit running.
    void failedBatteryReadingNeverShutsDown()
    {
        // The phase is reached before the board fails, so exactly one call meets the fault. With
        // the fault on earlier, up to fifteen calls would fail as well and could pass the limit of
        // ten that turns the length into "-!-".
        checkUpToSlowCheck();
        QVERIFY(m_unit->unit().boardFail("on"));
        check();
        // Switched off before the checks, so that a failing one does not leave a silent board to
        // the tests that follow.
        QVERIFY(m_unit->unit().boardFail("off"));
        QVERIFY(shows(label("lbl_BatteryIndicator"), "ind_BatteryError.png"));
        QVERIFY(!shutdownPending());
        QVERIFY(!shows(label("labelInputVideo"), "critical_battery_bg.png"));
        QVERIFY(m_window->findChild<QWidget*>("frm_LiveMenuButtons_Left")->isVisibleTo(m_window.get()));
        // A good reading clears the failed one from the count.
        check();
    }

    // The state is compared with the one found at the start, so the test holds whatever the tests
    // before it left. The host is detached before the comparison, because a failure there would
    // otherwise leave it plugged in.
    void usbHostNeedsTheCardOffered()
    {
        const eMainStates before = m_window->mainState();
        m_window->ActivateMSDC(false);
        QVERIFY(m_unit->unit().usb("attach"));
        slowCheck();
        QVERIFY(m_unit->unit().usb("detach"));
        QCOMPARE(m_window->mainState(), before);
    }

    // A failed camera shows its picture once and leaves the heartbeat alone:
    // the battery is still evaluated on its call.
    void pipelineFailure()
    {
        // The view has to run first, as the error is posted on the bus by an element of the live
        // pipeline.
        CameraPipeline& camera = m_window->camera();
        camera.showView();
        const GstPointer<GstElement> sink = camera.pipeline().child("appsink");
        QVERIFY(sink);
        // The message takes a copy of the error, so the test still owns its own and frees it. The
        // message itself passes to gst_element_post_message() and must not be released here.
        GError* error = g_error_new_literal(GST_STREAM_ERROR, GST_STREAM_ERROR_FAILED, "injected fault");
        gst_element_post_message(sink.get(), gst_message_new_error(GST_OBJECT(sink.get()), error, "posted by the test"));
        g_error_free(error);
        QTRY_COMPARE_WITH_TIMEOUT(m_window->mainState(), eStateVideoInputPipelineFailure, scaledMs(5000));
        QVERIFY(!camera.isRunning());
        checkUpToSlowCheck();
        setBoard("battery", 700);
        check();
        QVERIFY(shows(label("lbl_BatteryIndicator"), "ind_Battery20.png"));
        // The check neither restores live view nor replaces the failure while it goes on watching
        // the battery.
        QCOMPARE(m_window->mainState(), eStateVideoInputPipelineFailure);
        // A USB host is still noticed.
        hostTakesTheCardAndGivesItBack();
        QVERIFY(m_window->mainState() != eStateUsbActive);
    }

    // The limit is ten failed readings in a row. Nine stay below it, and one good reading starts
    // the count again: without that, the second nine would make eighteen and the label would show
    // "-!-".
    void nineFailedReadingsThenAGoodOne()
    {
        setBoard("cable", 1234);
        QVERIFY(m_unit->unit().boardFail("on"));
        for (int call = 0; call < 9; ++call)
            check();
        QVERIFY(m_unit->unit().boardFail("off"));
        setBoard("cable", 4321);
        check();
        QCOMPARE(cableText(), QStringLiteral("43.21 m"));
        // The count started again: nine more failures keep the length.
        QVERIFY(m_unit->unit().boardFail("on"));
        for (int call = 0; call < 9; ++call)
            check();
        QVERIFY(m_unit->unit().boardFail("off"));
        // Compared before the next check, so the text is the one kept through the nine failures.
        // The good call after it clears the count for the next test.
        QCOMPARE(cableText(), QStringLiteral("43.21 m"));
        check();
    }

    // 600 is below the 650 at which the battery counts as empty, and 60 is beyond the critical
    // temperature. The last column only tells whether the spoken sentence is expected at all.
    void criticalShutdown_data()
    {
        QTest::addColumn<int>("battery");
        QTest::addColumn<int>("temperature");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("said");
        QTest::newRow("empty battery") << 600 << 400 << "critical_battery_bg.png" << "";
        QTest::newRow("hot battery") << 950 << 60 << "critical_battery_temperature_bg.png"
                                     << "Battery Temperature too HOT. Shutting Down...";
    }
    void criticalShutdown()
    {
        QFETCH(int, battery);
        QFETCH(int, temperature);
        QFETCH(QString, shown);
        QFETCH(QString, said);
        setBoard("battery", battery);
        setBoard("temp", temperature);
        // Has to exist before the evaluating call, in which the message is written.
        DebugMessages messages;
        slowCheck();
        QVERIFY(shows(label("labelInputVideo"), shown));
        // isVisibleTo() answers as if the window itself were shown, so the result does not depend
        // on the window being on a screen.
        QVERIFY(label("labelInputVideo")->isVisibleTo(m_window.get()));
        for (const char* hidden : {"frm_LiveMenuButtons_Left", "frm_ThumbnailViewer", "frm_ToolsMenuButtons",
                                   "frm_VideoLengthIndicator", "btn_DamageCatelog", "lbl_CurrentFilenameandPath"})
            QVERIFY2(!m_window->findChild<QWidget*>(hidden)->isVisibleTo(m_window.get()), hidden);
        QVERIFY(shutdownPending());
        QCOMPARE(messages.text().contains("Battery Temperature too HOT. Shutting Down..."), !said.isEmpty());
    }

    // What the operator sees on a running unit: the warning covers the live
    // picture until the unit switches itself off.
    void criticalWarningIsSeenOverTheLivePicture_data()
    {
        QTest::addColumn<int>("battery");
        QTest::addColumn<int>("temperature");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("logged");
        QTest::newRow("empty battery") << 600 << 400 << "critical_battery_bg.png" << "Shutdown battery empty";
        QTest::newRow("hot battery") << 950 << 60 << "critical_battery_temperature_bg.png"
                                     << "Shutdown battery temperature critical";
    }
    // The event log tells why the unit went off.
    void criticalWarningIsSeenOverTheLivePicture()
    {
        QFETCH(int, battery);
        QFETCH(int, temperature);
        QFETCH(QString, shown);
        QFETCH(QString, logged);
        QTemporaryDir dir;
        sim::SimulatedUnit unit(dir.path());
        QString error;
        QVERIFY2(unit.init(&error), qPrintable(error));
        QVERIFY(unit.setBoard("fw", 0x61));
        RunningUnit app(unit.root(), KOLVA4_BINARY);
        QVERIFY2(app.start(), app.output().constData());
        // The card is found a second after start; the live picture runs by then.
        QTRY_VERIFY_WITH_TIMEOUT(app.enabled("btn_menu_Capture"), scaledMs(10000));
        // The application polls between these two calls, so it may see one value without the
        // other. Each row has only one value out of range, hence the wrong warning cannot appear
        // in between.
        QVERIFY(unit.setBoard("temp", temperature));
        QVERIFY(unit.setBoard("battery", battery));
        // An evaluation comes every sixteen calls of 200 ms, thus every 3.2 s, and the wait of 5 s
        // covers a full period.
        QTRY_VERIFY_WITH_TIMEOUT(app.iconOf("labelInputVideo").endsWith(QLatin1Char('/') + shown), scaledMs(5000));
        const QString shot = unit.root() + "/warning.png";
        // The unit switches itself off 3 s after the warning, so the screenshot has to follow at
        // once.
        QVERIFY(app.act({"screenshot", shot}));
        const QImage screen(shot);
        QVERIFY(!screen.isNull());
        // The live picture takes 720 by 576 pixels and ends at the right and bottom edge of an 800
        // by 600 screen. The share leaves room for small things drawn over it.
        const double share = shareShowing(screen, QRect(80, 24, 720, 576), picture(shown));
        QVERIFY2(share > 0.95, qPrintable(QString::number(share)));
        QVERIFY(app.waitForExit(6000));
        // Read only after the application has ended, when the reason must be the last line of the
        // log.
        const QByteArray events = readFile(unit.path("/home/root/kolva4_app/eventlog.csv"));
        QVERIFY2(events.endsWith(",2," + logged.toUtf8() + "\n"), events.right(200).constData());
    }

    // What the operator sees on a running unit: a count past 32767 is a
    // length like any other; only a board that stops answering shows "-!-".
    void cableCountsOnTheLiveScreen()
    {
        QTemporaryDir dir;
        sim::SimulatedUnit unit(dir.path());
        QString error;
        QVERIFY2(unit.init(&error), qPrintable(error));
        QVERIFY(unit.setBoard("cable", 60000));
        RunningUnit app(unit.root(), KOLVA4_BINARY);
        QVERIFY2(app.start(), app.output().constData());
        QTRY_COMPARE_WITH_TIMEOUT(app.textOf("lbl_CableLength"), QStringLiteral("600.00 m"), scaledMs(5000));
        // With all sixteen bits set this count equals -1 as a signed number, so it must not be
        // mistaken for a failed reading.
        QVERIFY(unit.setBoard("cable", 65535));
        QTRY_COMPARE_WITH_TIMEOUT(app.textOf("lbl_CableLength"), QStringLiteral("655.35 m"), scaledMs(5000));
        // Ten failed calls at 200 ms take about two seconds, well within the wait.
        QVERIFY(unit.boardFail("on"));
        QTRY_COMPARE_WITH_TIMEOUT(app.textOf("lbl_CableLength"), QStringLiteral("-!-"), scaledMs(5000));
    }

    // Last: the window no longer polls the board afterwards.
    // Ten failed readings show "-!-"; the board is asked on, its first answer
    // brings the length back, and the battery is watched throughout.
    void tenFailedReadingsShowTheFailureUntilTheBoardAnswers()
    {
        s->EncoderBoardFWVersionByte = 0x61;
        setBoard("battery", 950);
        setBoard("temp", 400);
        // Leaves the count at 1, so none of the ten failing calls that follow evaluates the
        // battery.
        slowCheck();
        QVERIFY(shows(label("lbl_BatteryIndicator"), "ind_Battery100.png"));
        QVERIFY(m_unit->unit().boardFail("on"));
        for (int call = 0; call < 10; ++call)
            check();
        QCOMPARE(cableText(), QStringLiteral("-!-"));
        QCOMPARE(m_window->camera().cableLength(), QStringLiteral("-!-"));
        // Still failing, the battery is still read: a failed reading shows as such.
        for (int call = 0; call < kSlowCheckEvery; ++call)
            check();
        // Sixteen calls in a row contain one evaluation wherever they start, so the loop needs no
        // alignment.
        QVERIFY(shows(label("lbl_BatteryIndicator"), "ind_BatteryError.png"));
        // A host that plugs in meanwhile gets the card to itself.
        hostTakesTheCardAndGivesItBack();
        QCOMPARE(m_window->mainState(), eStateLive);
        QVERIFY(m_unit->unit().boardFail("off"));
        setBoard("cable", 1234);
        // One good answer is enough to replace "-!-", however many readings failed before.
        check();
        QCOMPARE(cableText(), QStringLiteral("12.34 m"));
        QCOMPARE(m_window->camera().cableLength(), QStringLiteral("12.34 m"));
        setBoard("battery", 700);
        for (int call = 0; call < kSlowCheckEvery; ++call)
            check();
        QVERIFY(shows(label("lbl_BatteryIndicator"), "ind_Battery20.png"));
    }
};

int main(int argc, char** argv)
{
    // The window is made of widgets and needs a QApplication that is created before it and
    // outlives it.
    QApplication application(argc, argv);
    TestSystemCheck test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_systemcheck.moc"
