// The tools page as service staff use it on a running unit: tools that change
// the working folder, the card going or coming while a tool is in use, and
// what the live screen and the card show afterwards.

#include "tests/support/probe.h"
#include "tests/support/runningunit.h"
#include "tests/support/simfixture.h"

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

    QString widget(const char* name) { return m_app->ask({"widget", name}); }
    bool enabled(const char* name) { return widget(name).contains(" enabled=1 "); }
    QString textOf(const char* name) { return widget(name).section(QStringLiteral("text=\""), 1).section('"', 0, 0); }
    QString dialog() { return m_app->ask({"dialog"}); }
    // x, y, width, height of a widget: a dialog's on the screen, any other
    // inside its parent.
    QList<int> geometry(const char* name)
    {
        QList<int> values;
        for (const QString& value : widget(name).section(QStringLiteral("geometry="), 1).split(QLatin1Char(',')))
            values << value.toInt();
        return values;
    }
    bool click(const char* name)
    {
        QString reply;
        const bool ok = m_app->control({"click", name}, &reply);
        if (!ok)
            qWarning() << reply;
        return ok;
    }
    bool waitState(const char* state, int ms = 5000) { return m_app->control({"wait-state", state, QString::number(ms)}); }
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
        QVERIFY(m_app->start());
        QTRY_VERIFY_WITH_TIMEOUT(enabled("btn_menu_Capture"), 5000);
    }
    // One still picture from live view, back in live view afterwards.
    void capture()
    {
        QVERIFY(click("btn_menu_Capture"));
        QVERIFY(waitState("eStateCaptureWindowEntry"));
        QVERIFY(waitState("eStateLive"));
    }
    void openTools()
    {
        QVERIFY(click("btn_menu_Tools"));
        QVERIFY(waitState("eStateToolsMenu"));
        // The live picture goes once the camera pipeline has stopped.
        QTRY_VERIFY(widget("displayPlane").startsWith("visible=0"));
    }
    void backToLive()
    {
        QVERIFY(click("btn_menu_BackButton"));
        QVERIFY(waitState("eStateLive"));
    }
    // Makes the folder `name` below the product folder in the explorer and
    // confirms it as the working folder.
    void chooseNewFolder(const QString& name)
    {
        QVERIFY(click("btn_menu_FolderOptions"));
        QTRY_COMPARE(dialog(), QStringLiteral("FileExplorer"));
        QVERIFY(m_app->control({"select", "tView_Folders", "100KOLVA"}));
        QVERIFY(click("btn_NewFolder"));
        QTRY_COMPARE(dialog(), QStringLiteral("keyboardWidget"));
        QVERIFY(m_app->control({"type", name}));
        QVERIFY(m_app->control({"press-key", "DONE"}));
        QTRY_COMPARE(dialog(), QStringLiteral("FileExplorer"));
        // A touch on the branch symbol of the product folder, the first row,
        // opens it; the tree reads the folders below from the card in its own time.
        const QList<int> window = geometry("FileExplorer");
        const QList<int> tree = geometry("tView_Folders");
        QVERIFY(m_app->control({"tap", QString::number(window[0] + tree[0] + 10), QString::number(window[1] + tree[1] + 12)}));
        QTRY_VERIFY(m_app->control({"select", "tView_Folders", name}));
        QVERIFY(click("btn_Confirm"));
        QTRY_COMPARE(dialog(), QStringLiteral("none"));
        QCOMPARE(textOf("lbl_CurrentFilenameandPath"), QStringLiteral(".../100KOLVA/") + name);
    }

private Q_SLOTS:
    void cleanup()
    {
        m_app.reset();
        m_unit.reset();
    }

    // The date dialog and clearing the card make today's folder the working
    // folder again while a folder of the operator's own is chosen: the path
    // line says so, and the next picture gets a number of its own there
    // instead of one in use.
    void toolsThatReturnToTodaysFolder_data()
    {
        QTest::addColumn<QByteArray>("tool");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("date dialog cancelled") << QByteArray("btn_tools_SetDate") << QByteArray("btn_setdate_cancel");
        QTest::newRow("date dialog confirmed") << QByteArray("btn_tools_SetDate") << QByteArray("btn_setdate_confirm");
        QTest::newRow("card cleared") << QByteArray("btn_tools_Format_Media") << QByteArray("btn_Confirm");
    }
    void toolsThatReturnToTodaysFolder()
    {
        QFETCH(QByteArray, tool);
        QFETCH(QByteArray, answer);
        start();
        capture();
        capture();
        openTools();
        chooseNewFolder(QStringLiteral("Job"));
        QVERIFY(click(tool.constData()));
        QTRY_VERIFY(dialog() != QLatin1String("none"));
        QVERIFY(click(answer.constData()));
        QTRY_COMPARE(dialog(), QStringLiteral("none"));
        backToLive();
        QCOMPARE(textOf("lbl_CurrentFilenameandPath"), QStringLiteral(".../100KOLVA/") + today());

        const QMap<QString, QByteArray> before = pictures(todaysFolder());
        capture();
        const QMap<QString, QByteArray> after = pictures(todaysFolder());
        QCOMPARE(after.size(), before.size() + 1);
        for (auto picture = before.cbegin(); picture != before.cend(); ++picture)
            QVERIFY2(after.value(picture.key()) == picture.value(), qPrintable(picture.key()));
        QVERIFY(pictures(m_unit->path(QStringLiteral("/media/mmcblk1p1/DCIM/100KOLVA/Job"))).isEmpty());
    }

    // With the card out the mount point is a folder of the unit's own: the
    // date dialog leaves it empty, and the card goes in again as before.
    void dateDialogWithoutACard()
    {
        start();
        QVERIFY(m_unit->unit().card("remove"));
        QTRY_VERIFY_WITH_TIMEOUT(!enabled("btn_menu_Capture"), 5000);
        openTools();
        QVERIFY(click("btn_tools_SetDate"));
        QTRY_COMPARE(dialog(), QStringLiteral("setdate"));
        QVERIFY(click("btn_setdate_cancel"));
        QTRY_COMPARE(dialog(), QStringLiteral("none"));
        QVERIFY(QDir(m_unit->path(QStringLiteral("/media/mmcblk1p1"))).isEmpty());

        QVERIFY(m_unit->unit().card("insert"));
        QTRY_VERIFY_WITH_TIMEOUT(enabled("btn_menu_Capture"), 5000);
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
        QVERIFY(click("btn_tools_Format_Media"));
        QTRY_COMPARE(dialog(), QStringLiteral("ConfirmationBox"));
        QVERIFY(m_unit->unit().card("remove"));
        QTRY_VERIFY_WITH_TIMEOUT(!enabled("btn_tools_Format_Media"), 5000);
        QVERIFY(click("btn_Confirm"));
        QTRY_COMPARE(dialog(), QStringLiteral("none"));
        QVERIFY(QDir(m_unit->path(QStringLiteral("/media/mmcblk1p1"))).isEmpty());
        QVERIFY(!readFile(m_unit->path(QStringLiteral("/home/root/kolva4_app/eventlog.csv"))).contains("Format media"));

        QVERIFY(m_unit->unit().card("insert"));
        QTRY_VERIFY_WITH_TIMEOUT(enabled("btn_menu_Capture"), 5000);
        QCOMPARE(pictures(todaysFolder()).keys(), QStringList{QStringLiteral("KOLV0001.jpg")});
    }

    // While the live picture is streamed the live screen offers no video
    // capture, which would end the stream; a card put in meanwhile changes
    // nothing about that.
    void cardInsertedWhileStreaming()
    {
        start();
        openTools();
        QVERIFY(click("btn_tools_Network_Streaming_On_Off"));
        backToLive();
        QVERIFY(!enabled("btn_menu_CaptureModeSelect"));
        QVERIFY(m_unit->unit().card("remove"));
        QTRY_VERIFY_WITH_TIMEOUT(!enabled("btn_menu_Capture"), 5000);
        QVERIFY(m_unit->unit().card("insert"));
        QTRY_VERIFY_WITH_TIMEOUT(enabled("btn_menu_Capture"), 10000);
        QVERIFY(waitState("eStateLive"));
        QVERIFY(!enabled("btn_menu_CaptureModeSelect"));
        QVERIFY(!enabled("btn_menu_zoom_plus"));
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
        QVERIFY(click("btn_tools_Network_Streaming_On_Off"));
        QVERIFY(click("btn_tools_WiFI_Hotspot_On_Off"));
        QVERIFY(widget("lbl_menu_SystemInfo").contains("IP: \\n"));
        QVERIFY(click("btn_menu_BackButton"));
        QVERIFY(waitState("eStateLive"));
        QTRY_VERIFY(widget("displayPlane").startsWith("visible=1"));
        QVERIFY(m_app->ask({"state"}).startsWith("eStateLive "));
        QVERIFY(enabled("btn_menu_Capture"));

        openTools();
        QVERIFY(click("btn_tools_WiFI_Hotspot_On_Off"));
        backToLive();
        QProcess client;
        client.start(QStringLiteral("ffmpeg"), {"-v", "error", "-f", "mjpeg", "-i", "tcp://127.0.5.1:1234", "-frames:v",
                                                "3", "-f", "null", "-"});
        QVERIFY(client.waitForFinished(30000));
        QVERIFY2(client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0,
                 client.readAllStandardError().constData());
    }

    // The camera cannot be started again when the tools page is left (its
    // device is gone): the screen says so with the system-error picture
    // instead of staying blank.
    void cameraFailingAfterTheToolsPage()
    {
        start();
        openTools();
        QFile device(m_unit->path(QStringLiteral("/sim/video/device")));
        QVERIFY(device.open(QIODevice::WriteOnly));
        device.write("/dev/video-gone\n");
        device.close();
        QVERIFY(click("btn_menu_BackButton"));
        QVERIFY(waitState("eStateVideoInputPipelineFailure"));
        QVERIFY(widget("labelInputVideo").startsWith("visible=1"));
        QCOMPARE(widget("labelInputVideo").section(QStringLiteral("icon=\""), 1).section('"', 0, 0),
                 QStringLiteral(":/MyGraphicResources/graphics/critical_system_error_bg.png"));
        QVERIFY(!enabled("btn_menu_Capture"));
    }
};

QTEST_GUILESS_MAIN(TestToolsJourney)
#include "tst_toolsjourney.moc"
