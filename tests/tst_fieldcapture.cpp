// Capture on a running unit as an operator in the field meets it: hardware
// that fails or comes and goes between presses, and what then lands in the
// pictures, the videos and the logs on the card.

#include "tests/support/probe.h"
#include "tests/support/runningunit.h"
#include "tests/support/simfixture.h"

#include <QDate>
#include <QFileInfo>
#include <QtTest>

#include <memory>

class TestFieldCapture : public QObject {
    Q_OBJECT

    std::unique_ptr<SimFixture> m_unit;
    std::unique_ptr<RunningUnit> m_app;

    QString widget(const char* name) { return m_app->ask({"widget", name}); }
    bool enabled(const char* name) { return widget(name).contains(" enabled=1 "); }
    QString textOf(const char* name) { return widget(name).section(QStringLiteral("text=\""), 1).section('"', 0, 0); }
    bool click(const char* name) { return m_app->control({"click", name}); }
    bool waitState(const char* state, int ms) { return m_app->control({"wait-state", state, QString::number(ms)}); }

    QString folder() const
    {
        return m_unit->path(QStringLiteral("/media/mmcblk1p1/DCIM/100KOLVA/") + QDate::currentDate().toString("ddMMyyyy"));
    }
    QByteArray textLog() const
    {
        return readFile(folder() + QLatin1Char('/') + QDate::currentDate().toString("ddMMyyyy") + ".txt");
    }

    void startWithCardRead()
    {
        if (!m_app->start())
            QFAIL(m_app->output().constData());
        QTRY_VERIFY_WITH_TIMEOUT(enabled("btn_menu_Capture"), 5000);
    }

private Q_SLOTS:
    void init()
    {
        m_unit = std::make_unique<SimFixture>();
        QVERIFY(m_unit->isValid());
        m_app = std::make_unique<RunningUnit>(m_unit->root(), KOLVA4_BINARY);
    }
    void cleanup()
    {
        m_app.reset();
        m_unit.reset();
    }

    // The board stops answering during a recording: the logs keep the last
    // length read, not what the failed bus transactions made of it.
    void encoderBoardFailsDuringARecording()
    {
        QVERIFY(m_unit->unit().setBoard("cable", 1234));
        startWithCardRead();
        QTRY_COMPARE_WITH_TIMEOUT(textOf("lbl_CableLength"), QStringLiteral("12.34 m"), 3000);
        QVERIFY(click("btn_menu_CaptureModeSelect"));
        QVERIFY(click("btn_menu_Capture"));
        QVERIFY(waitState("eStateLiveSavingMovie", 3000));
        QVERIFY(m_unit->unit().boardFail("on"));
        QTRY_COMPARE_WITH_TIMEOUT(textOf("lbl_CableLength"), QStringLiteral("-!-"), 5000);
        QVERIFY(click("btn_menu_Capture"));
        QVERIFY(waitState("eStateLive", 10000));
        QVERIFY(click("btn_menu_CaptureModeSelect"));
        QVERIFY(click("btn_menu_Capture"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(folder() + "/KOLV0002.jpg"), 3000);

        const QByteArray text = textLog();
        const QList<QByteArray> lines = text.trimmed().split('\n');
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines.at(1).endsWith("  --| KOLV0001.avi") && lines.at(2).endsWith("  [+] KOLV0002.jpg"), text.constData());
        for (const QByteArray& line : lines)
            QVERIFY2(line.startsWith("012.34  "), text.constData());
    }

    // The card is pulled while the damage catalogue is open over a
    // recording: once both notices are closed, live view offers neither
    // capture nor the thumbnails without a card.
    void cardPulledWhileChoosingADescription()
    {
        startWithCardRead();
        QVERIFY(click("btn_menu_CaptureModeSelect"));
        QVERIFY(click("btn_menu_Capture"));
        QVERIFY(waitState("eStateLiveSavingMovie", 3000));
        QVERIFY(click("btn_DamageCatelog"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->ask({"dialog"}), QStringLiteral("DamageCatelog"), 5000);
        QVERIFY(m_unit->unit().card("remove"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->ask({"dialog"}), QStringLiteral("ConfirmationBox"), 5000);
        QVERIFY(click("btn_Confirm"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->ask({"dialog"}), QStringLiteral("DamageCatelog"), 5000);
        QVERIFY(click("btn_DamageCatelog_Cancel"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->ask({"dialog"}), QStringLiteral("none"), 5000);
        QCOMPARE(m_app->ask({"state"}), QStringLiteral("eStateLive 0"));
        for (const char* name : {"btn_menu_Capture", "btn_menu_Thumbnails"})
            QVERIFY2(!enabled(name), name);
        for (const char* name : {"btn_menu_LED_plus", "btn_menu_zoom_plus", "btn_menu_Tools"})
            QVERIFY2(enabled(name), name);
    }
};

QTEST_GUILESS_MAIN(TestFieldCapture)
#include "tst_fieldcapture.moc"
