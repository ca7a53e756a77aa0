// Capture on a running unit as an operator in the field meets it: hardware
// that fails or comes and goes between presses, and what then lands in the
// pictures, the videos and the logs on the card.

#include "tests/support/probe.h"
#include "tests/support/runningunit.h"
#include "tests/support/simfixture.h"
#include "tests/support/timescale.h"

#include <QDate>
#include <QFileInfo>
#include <QtTest>

#include <memory>

class TestFieldCapture : public QObject {
    Q_OBJECT

    std::unique_ptr<SimFixture> m_unit;
    std::unique_ptr<RunningUnit> m_app;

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
        if (!m_app->startWithCardRead())
            QFAIL(m_app->output().constData());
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
        QTRY_COMPARE_WITH_TIMEOUT(m_app->textOf("lbl_CableLength"), QStringLiteral("12.34 m"), scaledMs(3000));
        QVERIFY(m_app->click("btn_menu_CaptureModeSelect"));
        QVERIFY(m_app->click("btn_menu_Capture"));
        QVERIFY(m_app->waitState("eStateLiveSavingMovie", 3000));
        QVERIFY(m_unit->unit().boardFail("on"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->textOf("lbl_CableLength"), QStringLiteral("-!-"), scaledMs(5000));
        QVERIFY(m_app->click("btn_menu_Capture"));
        QVERIFY(m_app->waitState("eStateLive", 10000));
        QVERIFY(m_app->click("btn_menu_CaptureModeSelect"));
        QVERIFY(m_app->click("btn_menu_Capture"));
        // The picture's line is the log's third and last.
        QTRY_COMPARE_WITH_TIMEOUT(textLog().trimmed().count('\n'), qsizetype(2), scaledMs(3000));
        QVERIFY(QFileInfo::exists(folder() + "/KOLV0002.jpg"));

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
        QVERIFY(m_app->click("btn_menu_CaptureModeSelect"));
        QVERIFY(m_app->click("btn_menu_Capture"));
        QVERIFY(m_app->waitState("eStateLiveSavingMovie", 3000));
        QVERIFY(m_app->click("btn_DamageCatelog"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->dialog(), QStringLiteral("DamageCatelog"), scaledMs(5000));
        QVERIFY(m_unit->unit().card("remove"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->dialog(), QStringLiteral("ConfirmationBox"), scaledMs(5000));
        QVERIFY(m_app->click("btn_Confirm"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->dialog(), QStringLiteral("DamageCatelog"), scaledMs(5000));
        QVERIFY(m_app->click("btn_DamageCatelog_Cancel"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->dialog(), QStringLiteral("none"), scaledMs(5000));
        QCOMPARE(m_app->ask({"state"}), QStringLiteral("eStateLive 0"));
        for (const char* name : {"btn_menu_Capture", "btn_menu_Thumbnails"})
            QVERIFY2(!m_app->enabled(name), name);
        for (const char* name : {"btn_menu_LED_plus", "btn_menu_zoom_plus", "btn_menu_Tools"})
            QVERIFY2(m_app->enabled(name), name);
    }
};

QTEST_GUILESS_MAIN(TestFieldCapture)
#include "tst_fieldcapture.moc"
