// The application object: the power key, and touches restarting the auto
// power-off countdown, seen through its event filter for every widget; the
// countdown held while the unit works untouched.

#include "app/debounce.h"
#include "settings/params.h"
#include "tests/support/simfixture.h"

#include <QDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

void touch(QWidget* widget)
{
    QTest::mouseClick(widget, Qt::LeftButton);
}

// A file that cannot be opened reads as empty text, so a check that something is not in the log
// also passes when there is no log yet.
QString fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace

// The tests share the one application object made in main(), and with it the countdown timer and
// the hold. init() therefore puts both back to rest before each test, and a test of the countdown
// chooses its own setting before starting it. Time is checked through the timer's interval and
// remaining time, so no test has to wait ten minutes.
class TestDebounce : public QObject {
    Q_OBJECT

    std::unique_ptr<SimFixture> m_unit;
    // The cast holds because main() creates a debounce as the application.
    debounce* app() const { return static_cast<debounce*>(qApp); }
    _GlobalSystemSettings* settings() const { return params::getInstance()->getParams(); }

private Q_SLOTS:
    void init()
    {
        m_unit = std::make_unique<SimFixture>();
        QVERIFY(m_unit->isValid());
        // Ending a hold left by an earlier test can start the countdown, so the stop has to come
        // after it.
        app()->holdAutoShutdown(false);
        app()->stopAutoShutdownTimer();
    }
    // The old fixture is dropped here because the assignment in init() would otherwise build the
    // new one while the old one still exists.
    void cleanup() { m_unit.reset(); }

    void countdownFollowsTheSetting_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<bool>("running");
        QTest::addColumn<int>("intervalMs");
        QTest::newRow("off") << 0 << false << 0;
        // A choice stands for that many times ten minutes: 2 gives 2 x 10 x 60 x 1000 = 1200000
        // ms. The interval in the "off" row is not compared.
        QTest::newRow("10 minutes") << 1 << true << 600000;
        QTest::newRow("20 minutes") << 2 << true << 1200000;
        QTest::newRow("30 minutes") << 3 << true << 1800000;
    }
    void countdownFollowsTheSetting()
    {
        QFETCH(int, choice);
        QFETCH(bool, running);
        QFETCH(int, intervalMs);
        settings()->AutoShutdownIdx = qint8(choice);
        app()->onInitAutoShutdownTimer();
        QCOMPARE(app()->autoShutdownTimer().isActive(), running);
        if (running)
            QCOMPARE(app()->autoShutdownTimer().interval(), intervalMs);
    }

    void touchRestartsTheCountdown()
    {
        settings()->AutoShutdownIdx = 1;
        app()->onInitAutoShutdownTimer();
        QPushButton button;
        QSignalSpy clicked(&button, &QPushButton::clicked);
        button.show();
        // The test waits until more than 50 ms have run off. Only then can a restart be told from
        // a countdown that simply ran on, by a remaining time above 599950 ms.
        QTRY_VERIFY(app()->autoShutdownTimer().remainingTime() < 600000 - 50);
        touch(&button);
        QVERIFY(app()->autoShutdownTimer().isActive());
        QVERIFY(app()->autoShutdownTimer().remainingTime() > 600000 - 50);
        // The filter never takes the touch from the widget.
        QCOMPARE(clicked.count(), 1);
    }

    void touchesStartNothingWhileOff()
    {
        settings()->AutoShutdownIdx = 0;
        app()->onInitAutoShutdownTimer();
        QPushButton button;
        button.show();
        touch(&button);
        QVERIFY(!app()->autoShutdownTimer().isActive());
    }

    void resetStopsAndRestarts()
    {
        settings()->AutoShutdownIdx = 3;
        app()->onInitAutoShutdownTimer();
        QVERIFY(app()->autoShutdownTimer().isActive());
        settings()->AutoShutdownIdx = 0;
        // The reset reads the setting again: at 0 it stops a running countdown, and at 1 it starts
        // a stopped one with the new length.
        app()->onresetAutoShutdownTimer();
        QVERIFY(!app()->autoShutdownTimer().isActive());
        settings()->AutoShutdownIdx = 1;
        app()->onresetAutoShutdownTimer();
        QVERIFY(app()->autoShutdownTimer().isActive());
        QCOMPARE(app()->autoShutdownTimer().interval(), 600000);
        QVERIFY(app()->autoShutdownTimer().remainingTime() > 600000 - 50);
    }

    // While the unit works untouched the countdown is held: nothing that
    // would start it again does, an expiry switches nothing off, and the
    // release starts it at full length.
    void heldCountdownWaitsForTheRelease_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("nothing") << "nothing";
        QTest::newRow("a touch") << "touch";
        QTest::newRow("a restart") << "reset";
        QTest::newRow("a start") << "init";
        QTest::newRow("an expiry") << "expiry";
    }
    void heldCountdownWaitsForTheRelease()
    {
        QFETCH(QString, meanwhile);
        settings()->AutoShutdownIdx = 1;
        app()->onInitAutoShutdownTimer();
        QPushButton button;
        button.show();
        QTRY_VERIFY(app()->autoShutdownTimer().remainingTime() < 600000 - 50);
        app()->holdAutoShutdown(true);
        QVERIFY(!app()->autoShutdownTimer().isActive());

        if (meanwhile == "touch")
            touch(&button);
        else if (meanwhile == "reset")
            app()->onresetAutoShutdownTimer();
        else if (meanwhile == "init")
            app()->onInitAutoShutdownTimer();
        else if (meanwhile == "expiry")
            QVERIFY(QMetaObject::invokeMethod(app(), "AutoShutDownExpired"));
        QVERIFY(!app()->autoShutdownTimer().isActive());
        // An expiry outside a hold logs a line and runs "poweroff"; during the hold neither may
        // happen.
        QCOMPARE(m_unit->commandsLog(), QStringList());
        QVERIFY(!fileText(m_unit->path("/home/root/kolva4_app/eventlog.csv")).contains("Shutdown timer expired"));

        app()->holdAutoShutdown(false);
        QVERIFY(app()->autoShutdownTimer().isActive());
        QCOMPARE(app()->autoShutdownTimer().interval(), 600000);
        QVERIFY(app()->autoShutdownTimer().remainingTime() > 600000 - 50);
    }

    // The window tells every state change: one that is not the end of a hold
    // leaves a running countdown running on, and a countdown switched off
    // stays off after a hold.
    void onlyTheEndOfAHoldRestarts()
    {
        settings()->AutoShutdownIdx = 1;
        app()->onInitAutoShutdownTimer();
        QTRY_VERIFY(app()->autoShutdownTimer().remainingTime() < 600000 - 50);
        // No hold is in force, so this release must change nothing: the remaining time stays below
        // the mark it had already passed.
        app()->holdAutoShutdown(false);
        // An inactive timer reports -1 as its remaining time, which would pass the next check, so
        // it is first made sure that the timer runs.
        QVERIFY(app()->autoShutdownTimer().isActive());
        QVERIFY(app()->autoShutdownTimer().remainingTime() < 600000 - 50);

        settings()->AutoShutdownIdx = 0;
        app()->onresetAutoShutdownTimer();
        app()->holdAutoShutdown(true);
        app()->holdAutoShutdown(false);
        QVERIFY(!app()->autoShutdownTimer().isActive());
    }

    void powerKeyStartsTheShutdownEvenInADialog()
    {
        QSignalSpy shutdown(app(), &debounce::ProcessSystemShutdown);
        QDialog dialog;
        int keysSeen = 0;
        struct KeyCounter : QObject {
            int* seen;
            explicit KeyCounter(int* s) : seen(s) {}
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::KeyPress)
                    ++*seen;
                return false;
            }
        } counter(&keysSeen);
        // Qt runs the filters of the application before those of the receiving object, so the
        // counter sees just the events that the application lets through.
        dialog.installEventFilter(&counter);
        // exec() blocks until the dialog closes, so the keys are sent from a timer that fires
        // inside the dialog's own event loop.
        QTimer::singleShot(0, &dialog, [&] {
            for (int key : {int(Qt::Key_PowerOff), int(Qt::Key_A)}) {
                QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
                QCoreApplication::sendEvent(&dialog, &press);
            }
            dialog.reject();
        });
        dialog.exec();
        // Two keys were sent and one signal came, so the letter key does not ask for a shutdown.
        // Both keys reached the dialog, so the power key is not swallowed.
        QCOMPARE(shutdown.count(), 1);
        QCOMPARE(keysSeen, 2);
    }

    void expiryLogsAndPowersOff()
    {
        // init() has ended any hold, so this expiry takes effect, unlike the one during a hold.
        QVERIFY(QMetaObject::invokeMethod(app(), "AutoShutDownExpired"));
        QVERIFY(fileText(m_unit->path("/home/root/kolva4_app/eventlog.csv")).endsWith(",3,Shutdown timer expired\n"));
        QCOMPARE(m_unit->commandsLog(), QStringList{"poweroff"});
    }
};

// The test has its own main() because the application object must be a debounce, which the QTest
// macros would not create. The fixture comes first so that the simulated unit is there when the
// application is built and initialised, and it is destroyed after it.
int main(int argc, char** argv)
{
    SimFixture unit;
    debounce application(argc, argv);
    application.init();
    TestDebounce test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_debounce.moc"
