// `make run` without a display: the application on a virtual X server, shown
// by a VNC server that listens on the loopback addresses only.

#include "sim/controlprotocol.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Local addresses (as /proc/net/tcp* writes them) listening on `port`.
QStringList listeningAddresses(quint16 port)
{
    QStringList addresses;
    // IPv4 and IPv6 sockets are listed in separate tables; one that cannot be opened is skipped.
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(table);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // The first line holds the column headings.
        file.readLine();
        while (!file.atEnd()) {
            // The columns are padded with spaces, which simplified() reduces to one so that the
            // field positions hold. Field 1 is the local address and field 3 the state, where 0A
            // means listening.
            const QStringList fields = QString::fromLatin1(file.readLine()).simplified().split(' ');
            if (fields.size() < 4 || fields.at(3) != "0A")
                continue;
            const QStringList local = fields.at(1).split(':');
            if (local.value(1).toUInt(nullptr, 16) == port)
                addresses.append(local.value(0));
        }
    }
    return addresses;
}

quint16 freePort()
{
    // Port 0 lets the system choose a free port. The probe closes on return, so the VNC server can
    // then take it.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

}  // namespace

class TestMakeRun : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void runsOnVncOnLoopbackOnly()
    {
        QTemporaryDir work;
        const quint16 port = freePort();
        QProcess run;
        run.setWorkingDirectory(work.path());
        run.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Without these two variables the script cannot fall back on the display of whoever runs
        // the test.
        environment.remove("DISPLAY");
        environment.remove("QT_QPA_PLATFORM");
        environment.insert("KOLVA_VNC_PORT", QString::number(port));
        run.setProcessEnvironment(environment);
        run.start("sh", {KOLVA_SOURCE_DIR "/sim/run-simulated-unit.sh", KOLVA_BINARY_DIR});
        QVERIFY(run.waitForStarted());

        const QString root = work.path() + "/sim-unit";
        QString state;
        const QDeadlineTimer deadline(30000);
        // The control channel and the VNC port come up separately, so both are awaited. The loop
        // also ends when the script dies or time runs out, and the checks below then report it.
        // waitForFinished serves as the pause between tries.
        while (!deadline.hasExpired() && run.state() == QProcess::Running
               && !(sim::sendControlRequest(root, {"state"}, &state, 1000) && listeningAddresses(port).size() > 0))
            run.waitForFinished(100);
        QCOMPARE(state, QStringLiteral("eStateLive 0"));
        const QByteArray said = run.readAll();
        QVERIFY2(said.contains("127.0.0.1:" + QByteArray::number(port)), said.constData());

        // IPv4 127.0.0.1 and IPv6 ::1, nothing else.
        for (const QString& address : listeningAddresses(port))
            QVERIFY2(address == "0100007F" || address == "00000000000000000000000001000000", qPrintable(address));

        QString shot;
        QVERIFY(sim::sendControlRequest(root, {"screenshot", work.path() + "/screen.png"}, &shot, 10000));
        QCOMPARE(QImage(work.path() + "/screen.png").size(), QSize(800, 600));

        QVERIFY(sim::sendControlRequest(root, {"quit"}, &shot, 5000));
        QVERIFY(run.waitForFinished(15000));
        // The port is polled because the VNC server may let go of it slightly after the script has
        // ended.
        QTRY_VERIFY_WITH_TIMEOUT(listeningAddresses(port).isEmpty(), 10000);
    }
};

QTEST_GUILESS_MAIN(TestMakeRun)
#include "tst_makerun.moc"
