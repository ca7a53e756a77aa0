// The tools page as service staff use it on a running unit: tools that change
// the working folder, the card going or coming while a tool is in use, and
// what the live screen and the card show afterwards.

#include "tests/support/probe.h"
#include "tests/support/runningunit.h"
#include "tests/support/simfixture.h"
#include "tests/support/timescale.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QMap>
#include <QProcess>
#include <QtTest>

#include <memory>

namespace {

QString today()
{
    return QDate::currentDate().toString(QStringLiteral("ddMMyyyy"));
}

}  // namespace

class TestToolsJourney : public QObject {
    Q_OBJECT

    std::unique_ptr<SimFixture> m_unit;
    std::unique_ptr<RunningUnit> m_app;

    QString todaysFolder() const { return m_unit->path(QStringLiteral("/media/mmcblk1p1/DCIM/100KOLVA/") + today()); }

    // Every picture of a folder with a digest of its bytes.
    static QMap<QString, QByteArray> pictures(const QString& folder)
    {
        QMap<QString, QByteArray> found;
        for (const QString& name : QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files))
            found.insert(name, QCryptographicHash::hash(readFile(folder + QLatin1Char('/') + name), QCryptographicHash::Sha1));
        return found;
    }

    void start()
    {
        m_unit = std::make_unique<SimFixture>();
        QVERIFY(m_unit->isValid());
        m_app = std::make_unique<RunningUnit>(m_unit->root(), KOLVA4_BINARY);
        QVERIFY2(m_app->startWithCardRead(), m_app->output().constData());
    }
    // One still picture from live view, back in live view afterwards.
    void capture()
    {
        QVERIFY(m_app->click("btn_menu_Capture"));
        QVERIFY(m_app->waitState("eStateCaptureWindowEntry"));
        QVERIFY(m_app->waitState("eStateLive"));
    }
    void openTools()
    {
        QVERIFY(m_app->click("btn_menu_Tools"));
        QVERIFY(m_app->waitState("eStateToolsMenu"));
        QVERIFY(!m_app->visible("displayPlane"));
    }
    void backToLive()
    {
        QVERIFY(m_app->click("btn_menu_BackButton"));
        QVERIFY(m_app->waitState("eStateLive"));
    }
    // Makes the folder `name` below the product folder in the explorer and
    // confirms it as the working folder.
    void chooseNewFolder(const QString& name)
    {
        QVERIFY(m_app->click("btn_menu_FolderOptions"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->dialog(), QStringLiteral("FileExplorer"), scaledMs(5000));
        // The tree reads the card's folders in its own time.
        QTRY_VERIFY_WITH_TIMEOUT(m_app->control({"select", "tView_Folders", "100KOLVA"}), scaledMs(5000));
        QVERIFY(m_app->click("btn_NewFolder"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->dialog(), QStringLiteral("keyboardWidget"), scaledMs(5000));
        QVERIFY(m_app->act({"type", name}));
        QVERIFY(m_app->act({"press-key", "DONE"}));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->dialog(), QStringLiteral("FileExplorer"), scaledMs(5000));
        // A touch on the branch symbol of the product folder, the first row,
        // opens it; the folders below come in their own time too.
        const QPoint branch = m_app->widget("FileExplorer").geometry.topLeft()
            + m_app->widget("tView_Folders").geometry.topLeft() + QPoint(10, 12);
        QVERIFY(m_app->act({"tap", QString::number(branch.x()), QString::number(branch.y())}));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->control({"select", "tView_Folders", name}), scaledMs(5000));
        QVERIFY(m_app->click("btn_Confirm"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->dialog(), QStringLiteral("none"), scaledMs(5000));
        QCOMPARE(m_app->textOf("lbl_CurrentFilenameandPath"), QStringLiteral(".../100KOLVA/") + name);
    }

private Q_SLOTS:
    void cleanup()
    {
        m_app.reset();
        m_unit.reset();
    }

    // A new date and clearing the card make today's folder the working folder
    // again while a folder of the operator's own is chosen; a cancelled date
    // dialog keeps the chosen one. The path line says which, and the next
    // picture gets a number of its own there instead of one in use.
    void toolsThatReturnToTodaysFolder_data()
    {
        QTest::addColumn<QByteArray>("tool");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("chosenStays");
        QTest::newRow("date dialog cancelled") << QByteArray("btn_tools_SetDate") << QByteArray("btn_setdate_cancel") << true;
        QTest::newRow("date dialog confirmed") << QByteArray("btn_tools_SetDate") << QByteArray("btn_setdate_confirm") << false;
        QTest::newRow("card cleared") << QByteArray("btn_tools_Format_Media") << QByteArray("btn_Confirm") << false;
    }
    void toolsThatReturnToTodaysFolder()
    {
        QFETCH(QByteArray, tool);
        QFETCH(QByteArray, answer);
        QFETCH(bool, chosenStays);
        start();
        capture();
        capture();
        openTools();
        chooseNewFolder(QStringLiteral("Job"));
        QVERIFY(m_app->click(tool.constData()));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->dialog() != QLatin1String("none"), scaledMs(5000));
        QVERIFY(m_app->click(answer.constData()));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->dialog(), QStringLiteral("none"), scaledMs(5000));
        backToLive();
        const QString working = chosenStays ? QStringLiteral("Job") : today();
        QCOMPARE(m_app->textOf("lbl_CurrentFilenameandPath"), QStringLiteral(".../100KOLVA/") + working);

        const QString jobFolder = m_unit->path(QStringLiteral("/media/mmcblk1p1/DCIM/100KOLVA/Job"));
        const QString workingFolder = chosenStays ? jobFolder : todaysFolder();
        const QString otherFolder = chosenStays ? todaysFolder() : jobFolder;
        const QMap<QString, QByteArray> before = pictures(workingFolder);
        const QMap<QString, QByteArray> other = pictures(otherFolder);
        capture();
        const QMap<QString, QByteArray> after = pictures(workingFolder);
        QCOMPARE(after.size(), before.size() + 1);
        for (auto picture = before.cbegin(); picture != before.cend(); ++picture)
            QVERIFY2(after.value(picture.key()) == picture.value(), qPrintable(picture.key()));
        QCOMPARE(pictures(otherFolder), other);
    }

    // With the card out the mount point is a folder of the unit's own: the
    // date dialog leaves it empty, and the card goes in again as before.
    void dateDialogWithoutACard()
    {
        start();
        QVERIFY(m_unit->unit().card("remove"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_app->enabled("btn_menu_Capture"), scaledMs(5000));
        openTools();
        QVERIFY(m_app->click("btn_tools_SetDate"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->dialog(), QStringLiteral("setdate"), scaledMs(5000));
        QVERIFY(m_app->click("btn_setdate_cancel"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->dialog(), QStringLiteral("none"), scaledMs(5000));
        QVERIFY(QDir(m_unit->path(QStringLiteral("/media/mmcblk1p1"))).isEmpty());

        QVERIFY(m_unit->unit().card("insert"));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->enabled("btn_menu_Capture"), scaledMs(5000));
        QVERIFY(QFileInfo::exists(todaysFolder() + QStringLiteral("/.html_assets")));
    }

    // The card is pulled while the clear-card question is open; the answer
    // yes then finds nothing to clear: the mount point stays empty, and the
    // card goes in again with its pictures.
    void cardPulledWhileClearingIsAsked()
    {
        start();
        capture();
        openTools();
        QVERIFY(m_app->click("btn_tools_Format_Media"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->dialog(), QStringLiteral("ConfirmationBox"), scaledMs(5000));
        QVERIFY(m_unit->unit().card("remove"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_app->enabled("btn_tools_Format_Media"), scaledMs(5000));
        QVERIFY(m_app->click("btn_Confirm"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->dialog(), QStringLiteral("none"), scaledMs(5000));
        QVERIFY(QDir(m_unit->path(QStringLiteral("/media/mmcblk1p1"))).isEmpty());
        QVERIFY(!readFile(m_unit->path(QStringLiteral("/home/root/kolva4_app/eventlog.csv"))).contains("Format media"));

        QVERIFY(m_unit->unit().card("insert"));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->enabled("btn_menu_Capture"), scaledMs(5000));
        QCOMPARE(pictures(todaysFolder()).keys(), QStringList{QStringLiteral("KOLV0001.jpg")});
    }

    // While the live picture is streamed the live screen offers video capture
    // (a recording goes on feeding the web view) but no zoom; the capture
    // mode follows the card alone, and a card put in meanwhile changes
    // nothing about the zoom.
    void cardInsertedWhileStreaming()
    {
        start();
        openTools();
        QVERIFY(m_app->click("btn_tools_Network_Streaming_On_Off"));
        backToLive();
        QVERIFY(m_app->enabled("btn_menu_CaptureModeSelect"));
        QVERIFY(!m_app->enabled("btn_menu_zoom_plus"));
        QVERIFY(m_unit->unit().card("remove"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_app->enabled("btn_menu_Capture"), scaledMs(5000));
        QVERIFY(m_unit->unit().card("insert"));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->enabled("btn_menu_Capture"), scaledMs(10000));
        // Live view was entered before the card came: the state now is what counts.
        QTRY_COMPARE_WITH_TIMEOUT(m_app->state(), QStringLiteral("eStateLive"), scaledMs(5000));
        QVERIFY(m_app->enabled("btn_menu_CaptureModeSelect"));
        QVERIFY(!m_app->enabled("btn_menu_zoom_plus"));
    }

    // Streaming is on and the hotspot goes off, but the unit joins no network
    // (the client script leaves Wi-Fi without an address): there is nowhere
    // to serve the stream, and live view comes back instead of the failure
    // screen, which nothing leads out of. With the hotspot on again the
    // stream is served.
    void streamingWithoutAnAddress()
    {
        start();
        const QString script = m_unit->path(QStringLiteral("/home/root/kolva4_app/infra.sh"));
        QByteArray text = readFile(script);
        QVERIFY(text.contains("printf client >"));
        text.replace("printf client >", "printf down >");
        QFile rewritten(script);
        QVERIFY(rewritten.open(QIODevice::WriteOnly | QIODevice::Truncate));
        rewritten.write(text);
        rewritten.close();

        openTools();
        QVERIFY(m_app->click("btn_tools_Network_Streaming_On_Off"));
        QVERIFY(m_app->click("btn_tools_WiFI_Hotspot_On_Off"));
        QVERIFY(m_app->textOf("lbl_menu_SystemInfo").contains("IP: \n"));
        QVERIFY(m_app->click("btn_menu_BackButton"));
        QVERIFY(m_app->waitState("eStateLive"));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->visible("displayPlane"), scaledMs(5000));
        QCOMPARE(m_app->state(), QStringLiteral("eStateLive"));
        QVERIFY(m_app->enabled("btn_menu_Capture"));

        openTools();
        QVERIFY(m_app->click("btn_tools_WiFI_Hotspot_On_Off"));
        backToLive();
        QProcess client;
        const QString stream = "tcp://" + m_unit->unit().hotspotAddress() + ":1234";
        client.start(QStringLiteral("ffmpeg"), {"-v", "error", "-f", "mjpeg", "-i", stream, "-frames:v", "3", "-f",
                                                "null", "-"});
        QVERIFY(client.waitForFinished(30000));
        QVERIFY2(client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0,
                 client.readAllStandardError().constData());
    }

    // The auto power-off is held while the unit works untouched, and counts
    // down again when the work ends: a host copying the card must not lose
    // it, nor a recording or a client watching the stream be cut off.
    void autoPowerOffWaitsWhileTheUnitWorks_data()
    {
        QTest::addColumn<QString>("work");
        QTest::newRow("a host uses the card") << "usb";
        QTest::newRow("a recording") << "recording";
        QTest::newRow("a client watches the stream") << "stream";
    }
    void autoPowerOffWaitsWhileTheUnitWorks()
    {
        QFETCH(QString, work);
        start();
        const auto held = [this] { return m_app->output().count("Auto power-off held"); };
        const auto released = [this] { return m_app->output().count("Auto power-off counts down again"); };
        QProcess client;
        if (work == "usb") {
            QVERIFY(m_unit->unit().usb("attach"));
            QVERIFY(m_app->waitState("eStateUsbActive", 6000));
        } else if (work == "recording") {
            QVERIFY(m_app->click("btn_menu_CaptureModeSelect"));
            QVERIFY(m_app->click("btn_menu_Capture"));
            QVERIFY(m_app->waitState("eStateLiveSavingMovie", 3000));
        } else {
            openTools();
            QVERIFY(m_app->click("btn_tools_Network_Streaming_On_Off"));
            backToLive();
            // The stream alone, watched by nobody, holds nothing.
            QCOMPARE(held(), 0);
            client.start(QStringLiteral("ffmpeg"), {"-v", "error", "-f", "mjpeg", "-i",
                                                    "tcp://" + m_unit->unit().hotspotAddress() + ":1234", "-f",
                                                    "null", "-"});
            QVERIFY(client.waitForStarted());
        }
        QTRY_COMPARE_WITH_TIMEOUT(held(), 1, scaledMs(10000));
        QCOMPARE(released(), 0);

        if (work == "usb") {
            QVERIFY(m_unit->unit().usb("detach"));
        } else if (work == "recording") {
            QVERIFY(m_app->click("btn_menu_Capture"));
        } else {
            QCOMPARE(client.state(), QProcess::Running);
            client.kill();
            QVERIFY(client.waitForFinished());
        }
        QTRY_COMPARE_WITH_TIMEOUT(released(), 1, scaledMs(10000));
        QVERIFY(m_app->waitState("eStateLive"));
        QCOMPARE(held(), 1);
    }

    // The camera cannot be started again when the tools page is left (it was
    // unplugged meanwhile): the screen says so with the system-error picture
    // instead of staying blank. Plugged in again, it starts as before.
    void cameraAfterTheToolsPage_data()
    {
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<bool>("fails");
        QTest::newRow("unplugged") << QStringList{"unplug"} << true;
        QTest::newRow("plugged in again") << QStringList{"unplug", "plug"} << false;
    }
    void cameraAfterTheToolsPage()
    {
        QFETCH(QStringList, actions);
        QFETCH(bool, fails);
        start();
        openTools();
        for (const QString& action : actions)
            QVERIFY(m_unit->unit().camera(action));
        QVERIFY(m_app->click("btn_menu_BackButton"));
        if (fails) {
            QVERIFY(m_app->waitState("eStateVideoInputPipelineFailure"));
            QVERIFY(m_app->visible("labelInputVideo"));
            QCOMPARE(m_app->iconOf("labelInputVideo"),
                     QStringLiteral(":/MyGraphicResources/graphics/critical_system_error_bg.png"));
            QVERIFY(!m_app->enabled("btn_menu_Capture"));
        } else {
            QVERIFY(m_app->waitState("eStateLive"));
            QTRY_VERIFY_WITH_TIMEOUT(m_app->visible("displayPlane"), scaledMs(5000));
            capture();
            QCOMPARE(m_app->state(), QStringLiteral("eStateLive"));
        }
    }
};

QTEST_GUILESS_MAIN(TestToolsJourney)
#include "tst_toolsjourney.moc"
