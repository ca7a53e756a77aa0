// The platform boundary: device paths, profile choice and the one command runner.

#include "platform/commandrunner.h"
#include "platform/profile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

void writeScript(const QString& path, const QByteArray& body)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body);
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

}  // namespace

class TestPlatform : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { platform::useUnitProfile(); }

    void devicePathOnTheUnitIsIdentity()
    {
        platform::useUnitProfile();
        QCOMPARE(platform::devicePath("/dev/i2c-4"), QStringLiteral("/dev/i2c-4"));
        QCOMPARE(platform::simulationRoot(), QString());
    }

    void devicePathInSimulation_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("mapped");
        QTest::newRow("node") << "/dev/i2c-4" << "/dev/i2c-4";
        QTest::newRow("card") << "/media/mmcblk1p1/DCIM" << "/media/mmcblk1p1/DCIM";
        QTest::newRow("dot-dot stays inside") << "/media/../../../etc/passwd" << "/etc/passwd";
        QTest::newRow("root") << "/" << "/";
        QTest::newRow("trailing slash and dots") << "/media/./mmcblk1p1/" << "/media/mmcblk1p1";
    }
    void devicePathInSimulation()
    {
        QFETCH(QString, path);
        QFETCH(QString, mapped);
        QTemporaryDir root;
        platform::useSimulationRoot(root.path());
        QCOMPARE(platform::devicePath(path), QDir::cleanPath(root.path() + mapped));
        // Mapping is idempotent, so a path that is already inside the unit stays.
        QCOMPARE(platform::devicePath(platform::devicePath(path)), platform::devicePath(path));
    }

    void profileFromArgumentsOrEnvironment()
    {
        QTemporaryDir a, b;
        qputenv("KOLVA_SIM_ROOT", b.path().toUtf8());
        platform::selectProfile({"kolva4", "--sim-root", a.path()});
        QCOMPARE(platform::simulationRoot(), a.path());
        QCOMPARE(platform::smbusBackend(), platform::SmbusBackend::RegisterFile);
        platform::selectProfile({"kolva4"});
        QCOMPARE(platform::simulationRoot(), b.path());
        qunsetenv("KOLVA_SIM_ROOT");
        platform::selectProfile({"kolva4"});
        QCOMPARE(platform::simulationRoot(), QString());
        QCOMPARE(platform::smbusBackend(), platform::SmbusBackend::Kernel);
    }

    void standInRunsWithItsArgumentsUnquoted()
    {
        QTemporaryDir root;
        writeScript(root.path() + "/bin/echoargs", "for a in \"$@\"; do printf '<%s>\\n' \"$a\"; done\nexit 3\n");
        platform::useSimulationRoot(root.path());
        // Shell syntax in an argument is data: nothing is expanded or run.
        const auto result = platform::runCommand("echoargs", {"two words", "$(touch pwned)", "a;b"});
        QVERIFY(result.started);
        QCOMPARE(result.exitCode, 3);
        QCOMPARE(result.standardOutput, QByteArray("<two words>\n<$(touch pwned)>\n<a;b>\n"));
        QVERIFY(!QFile::exists(root.path() + "/bin/pwned"));
        QVERIFY(!QFile::exists("pwned"));
    }

    void absoluteDevicePathRunsInsideTheUnit()
    {
        QTemporaryDir root;
        writeScript(root.path() + "/home/root/kolva4_app/mode.sh", "echo inside\necho oops >&2\n");
        platform::useSimulationRoot(root.path());
        const auto result = platform::runCommand("/home/root/kolva4_app/mode.sh");
        QVERIFY(result.started);
        QCOMPARE(result.standardOutput, QByteArray("inside\n"));
    }

    void hostCommandsAreNeverReachedInSimulation_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("bare name") << "poweroff";
        QTest::newRow("host date") << "date";
        QTest::newRow("absolute host path") << "/usr/bin/true";
        QTest::newRow("sbin path") << "/sbin/modprobe";
    }
    void hostCommandsAreNeverReachedInSimulation()
    {
        QFETCH(QString, program);
        QTemporaryDir root;
        platform::useSimulationRoot(root.path());
        const auto result = platform::runCommand(program);
        QVERIFY(!result.started);
        QVERIFY(result.standardOutput.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
