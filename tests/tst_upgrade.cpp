// Software upgrade from the card on a simulated unit: which packages in the
// card's DCIM folder are taken, kept or deleted, and what a package built with
// the host's tar installs, including packages that try to reach outside or hold
// FIFOs, device nodes and links.

#include "storage/upgrade.h"
#include "tests/support/debugmessages.h"
#include "tests/support/outsidesentinel.h"
#include "tests/support/simfixture.h"
#include "tests/support/timescale.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

const QString kPackage = QStringLiteral("KOLVA4UPDT0503.tar");

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// Runs the host's tar in `folder`; true when it succeeded.
bool tar(const QString& folder, const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("tar"), arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

// Every file under `folder`, as paths relative to it, sorted.
QStringList filesUnder(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

// Every entry under `folder`, FIFOs and device nodes included, relative to it.
QStringList entriesUnder(const QString& folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << QDir(folder).relativeFilePath(it.next());
    entries.sort();
    return entries;
}

// Makes a special member of a package at `path`: "fifo", "device" (a node of
// the null device, read as empty were it copied) or "link" to `target`.
bool makeSpecialFile(const QString& kind, const QString& path, const QString& target = QString())
{
    const QByteArray name = QFile::encodeName(path);
    if (kind == QLatin1String("fifo"))
        return ::mkfifo(name.constData(), 0644) == 0;
    if (kind == QLatin1String("device"))
        return ::mknod(name.constData(), S_IFCHR | 0644, makedev(1, 3)) == 0;
    return QFile::link(target, path);
}

// Runs the upgrade on a thread of its own, so that one stuck on a FIFO among
// `fifos` shows as a failure rather than holding the test: those are then opened
// for writing, which lets it end. True when it ended by itself.
bool upgradeEndsByItself(const QStringList& fifos)
{
    std::unique_ptr<QThread> upgrade(QThread::create(&ProcessSystemUpgrade));
    upgrade->start();
    if (upgrade->wait(scaledMs(30000)))
        return true;
    while (!upgrade->wait(100)) {
        for (const QString& fifo : fifos)
            ::close(::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK));
    }
    return false;
}


}  // namespace

class TestUpgrade : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void packagesAreChosenByName_data()
    {
        QTest::addColumn<QStringList>("packages");
        QTest::addColumn<QStringList>("emptyFiles");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QStringList>("remaining");
        QTest::addColumn<QString>("message");

        QTest::newRow("new format") << QStringList{kPackage} << QStringList{} << kPackage << QStringList{kPackage}
                                    << QStringLiteral("KOLVA4 new upgrade file found: \"KOLVA4UPDT0503.tar\"");
        QTest::newRow("dot after UPDT is the old format")
            << QStringList{"KOLVA4UPDT.tar"} << QStringList{} << QString() << QStringList{}
            << QStringLiteral("Not a valid upgrade file for new app version. Delete the file");
        QTest::newRow("old format only") << QStringList{"XYZ4UPDT1.tar"} << QStringList{} << QString() << QStringList{}
                                         << QStringLiteral("KOLVA4 old upgrade file found: \"XYZ4UPDT1.tar\"");
        QTest::newRow("neither format") << QStringList{"KOLVA3UPDT1.tar"} << QStringList{} << QString()
                                        << QStringList{"KOLVA3UPDT1.tar"} << QString();
        QTest::newRow("empty package") << QStringList{} << QStringList{"KOLVA4UPDT9.tar"} << QString()
                                       << QStringList{"KOLVA4UPDT9.tar"} << QString();
        QTest::newRow("two packages: the last in name order")
            << QStringList{"KOLVA4UPDTb.tar", "KOLVA4UPDTa.tar"} << QStringList{} << QStringLiteral("KOLVA4UPDTb.tar")
            << QStringList{"KOLVA4UPDTa.tar", "KOLVA4UPDTb.tar"} << QString();
        QTest::newRow("name order ignores case")
            << QStringList{"KOLVA4UPDTB.tar", "KOLVA4UPDTa.tar"} << QStringList{} << QStringLiteral("KOLVA4UPDTB.tar")
            << QStringList{"KOLVA4UPDTB.tar", "KOLVA4UPDTa.tar"} << QString();
        QTest::newRow("pictures are left alone")
            << QStringList{kPackage, "XYZ4UPDT1.tar", "Pipe.jpg"} << QStringList{} << kPackage
            << QStringList{"KOLVA4UPDT0503.tar", "Pipe.jpg"} << QString();
        QTest::newRow("only directly in DCIM")
            << QStringList{"100KOLVA/KOLVA4UPDT7.tar"} << QStringList{} << QString()
            << QStringList{"100KOLVA/KOLVA4UPDT7.tar"} << QString();
    }

    void packagesAreChosenByName()
    {
        QFETCH(QStringList, packages);
        QFETCH(QStringList, emptyFiles);
        QFETCH(QString, chosen);
        QFETCH(QStringList, remaining);
        QFETCH(QString, message);
        SimFixture unit;
        QVERIFY(unit.isValid());
        const QString dcim = unit.path(QStringLiteral("/media/mmcblk1p1/DCIM"));
        for (const QString& name : packages)
            QVERIFY(writeFile(dcim + QLatin1Char('/') + name, "package"));
        for (const QString& name : emptyFiles)
            QVERIFY(writeFile(dcim + QLatin1Char('/') + name, QByteArray()));
        upgradeFileName.clear();

        DebugMessages output;
        QCOMPARE(SystemUpgradePresent(), !chosen.isEmpty());
        QCOMPARE(upgradeFileName, chosen);
        QCOMPARE(filesUnder(dcim), remaining);
        QVERIFY2(output.text().contains(message), qPrintable(output.text()));
    }

    void packageInstallsWhatItsCommandFileSays()
    {
        SimFixture unit;
        QVERIFY(unit.isValid());
        const QString app = unit.path(QStringLiteral("/home/root/kolva4_app"));
        QVERIFY(writeFile(app + "/app", "old application\n"));
        QVERIFY(writeFile(app + "/old.txt", "to be deleted\n"));

        QTemporaryDir staging;
        QVERIFY(writeFile(staging.filePath("app"), "new application\n"));
        QVERIFY(writeFile(staging.filePath("conf.txt"), "setting=1\n"));
        QVERIFY(writeFile(staging.filePath("kolva4_update.txt"),
                          "MKDIR,,/home/root/kolva4_app/new\n"
                          "ADD,app,/home/root/kolva4_app\n"
                          "OVERRIGHT,conf.txt,/home/root/kolva4_app/new\n"
                          "DELETE,old.txt,/home/root/kolva4_app\r\n"
                          "MKDIR,,/home/root/kolva4_app/empty\n"
                          "RMDIR,,/home/root/kolva4_app/empty\n"
                          "ADD, conf.txt, /home/root/kolva4_app\n"
                          "RMDIR,,/home/root/kolva4_app/new\n"
                          "# a comment\n"
                          "\n"));
        const QString dcim = unit.path(QStringLiteral("/media/mmcblk1p1/DCIM"));
        QVERIFY(tar(staging.path(), {"-cf", dcim + "/" + kPackage, "kolva4_update.txt", "app", "conf.txt"}));
        upgradeFileName.clear();

        QVERIFY(SystemUpgradePresent());
        ProcessSystemUpgrade();

        QCOMPARE(readFile(app + "/app"), QByteArray("new application\n"));
        QCOMPARE(readFile(app + "/new/conf.txt"), QByteArray("setting=1\n"));
        QVERIFY(!QFile::exists(app + "/old.txt"));
        QVERIFY(!QFile::exists(app + "/empty"));
        QVERIFY(!QFile::exists(app + "/ conf.txt"));
        QVERIFY(!QFile::exists(dcim + "/" + kPackage));
        QVERIFY(!QFile::exists(unit.path(QStringLiteral("/home/root/tmp"))));
        const QStringList commands = unit.commandsLog();
        const QString list
            = QStringLiteral("tar -t -v --numeric-owner --quoting-style=escape -f %1/%2").arg(dcim, kPackage);
        const QString unpack
            = QStringLiteral("tar -x --no-same-owner --no-same-permissions --anchored --no-wildcards -f %1/%2 -C %3")
                  .arg(dcim, kPackage, unit.path(QStringLiteral("/home/root/tmp")));
        QVERIFY2(commands.contains(list) && commands.contains(unpack), qPrintable(commands.join(" | ")));
    }

    void packageWithoutCommandFileStaysOnTheCard()
    {
        SimFixture unit;
        QVERIFY(unit.isValid());
        QTemporaryDir staging;
        QVERIFY(writeFile(staging.filePath("app"), "new application\n"));
        const QString package = unit.path(QStringLiteral("/media/mmcblk1p1/DCIM/") + kPackage);
        QVERIFY(tar(staging.path(), {"-cf", package, "app"}));
        upgradeFileName.clear();

        QVERIFY(SystemUpgradePresent());
        DebugMessages output;
        ProcessSystemUpgrade();
        QVERIFY(QFile::exists(package));
        QVERIFY(QFile::exists(unit.path(QStringLiteral("/home/root/tmp/app"))));
        QVERIFY(!QFile::exists(unit.path(QStringLiteral("/home/root/kolva4_app/app"))));
        QVERIFY2(output.text().contains("*** System Update File Found. ***"), qPrintable(output.text()));
        QVERIFY2(output.text().contains("\"No such file or directory\""), qPrintable(output.text()));
    }

    void packageCannotReachOutside()
    {
        SimFixture unit;
        QVERIFY(unit.isValid());
        const QString home = unit.path(QStringLiteral("/home/root"));
        QVERIFY(writeFile(home + "/victim.txt", "keep me\n"));
        QVERIFY(writeFile(home + "/kolva4_app/secret.txt", "secret\n"));
        QVERIFY(writeFile(unit.path(QStringLiteral("/victim.txt")), "keep me too\n"));

        // The members are stored as given (-P): "../../escape.txt" climbs out
        // of the folder it is unpacked in, the absolute one names a host path.
        QTemporaryDir work;
        const QString staging = work.filePath("a/b");
        QVERIFY(writeFile(work.filePath("escape.txt"), "escaped\n"));
        QVERIFY(writeFile(work.filePath("absolute.txt"), "absolute\n"));
        QVERIFY(writeFile(staging + "/good.txt", "good\n"));
        QVERIFY(QFile::link(home + "/kolva4_app/secret.txt", staging + "/link"));
        QVERIFY(writeFile(staging + "/kolva4_update.txt",
                          "ADD,../victim.txt,/home/root/kolva4_app\n"
                          "ADD,/home/root/kolva4_app/secret.txt,/media/mmcblk1p1/DCIM\n"
                          "ADD,link,/media/mmcblk1p1/DCIM\n"
                          "DELETE,victim.txt\n"
                          "ADD,good.txt,/home/root/kolva4_app\n"));
        const QString dcim = unit.path(QStringLiteral("/media/mmcblk1p1/DCIM"));
        QVERIFY(tar(staging, {"-P", "-cf", dcim + "/" + kPackage, "kolva4_update.txt", "good.txt", "link",
                              "../../escape.txt", work.filePath("absolute.txt")}));
        QVERIFY(QFile::remove(work.filePath("escape.txt")));
        QVERIFY(QFile::remove(work.filePath("absolute.txt")));
        const QStringList before = filesUnder(unit.root());
        upgradeFileName.clear();

        QVERIFY(SystemUpgradePresent());
        DebugMessages output;
        ProcessSystemUpgrade();

        QVERIFY(!QFile::exists(work.filePath("escape.txt")));
        QVERIFY(!QFile::exists(work.filePath("absolute.txt")));
        QCOMPARE(readFile(home + "/victim.txt"), QByteArray("keep me\n"));
        QCOMPARE(readFile(unit.path(QStringLiteral("/victim.txt"))), QByteArray("keep me too\n"));
        QCOMPARE(readFile(home + "/kolva4_app/good.txt"), QByteArray("good\n"));
        // Only the good file came in; the package went, the commands log grew.
        QStringList expected = before;
        expected.removeOne("media/mmcblk1p1/DCIM/" + kPackage);
        expected << "home/root/kolva4_app/good.txt";
        expected.sort();
        QStringList after = filesUnder(unit.root());
        if (!before.contains("var/log/commands.log"))
            after.removeOne("var/log/commands.log");
        QCOMPARE(after, expected);
        QCOMPARE(output.text().count("Upgrade: skipping"), 4);
    }

    // Only regular files are installed: a FIFO, a device node or a link in the
    // package, or a FIFO as its command file, is skipped without waiting on it,
    // and the package's good files come in all the same.
    void onlyRegularFilesAreInstalled_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("member");
        QTest::addColumn<bool>("goodInstalled");
        QTest::newRow("FIFO member") << "fifo" << "pipe" << true;
        QTest::newRow("FIFO in a folder") << "fifo" << "sub/pipe" << true;
        QTest::newRow("FIFO command file") << "fifo" << "kolva4_update.txt" << false;
        QTest::newRow("character device member") << "device" << "node" << true;
        QTest::newRow("link pointing out") << "link out" << "tool" << true;
        QTest::newRow("link pointing at a file of the package") << "link in" << "alias" << true;
        QTest::newRow("command file a link pointing out") << "link out" << "kolva4_update.txt" << false;
    }
    void onlyRegularFilesAreInstalled()
    {
        QFETCH(QString, kind);
        QFETCH(QString, member);
        QFETCH(bool, goodInstalled);
        SimFixture unit;
        QVERIFY(unit.isValid());
        const QString app = unit.path(QStringLiteral("/home/root/kolva4_app"));
        QVERIFY(writeFile(app + "/app", "old application\n"));
        // Commands outside the package are not carried out either.
        OutsideSentinel outside("ADD,app,/home/root/kolva4_app\n");
        QVERIFY(outside.isValid());

        QTemporaryDir staging;
        QVERIFY(writeFile(staging.filePath("app"), "new application\n"));
        QVERIFY(QDir().mkpath(QFileInfo(staging.filePath(member)).absolutePath()));
        const QString target = kind == "link out" ? outside.target(true) : QStringLiteral("app");
        if (!makeSpecialFile(kind.section(' ', 0, 0), staging.filePath(member), target))
            QSKIP("this user cannot make such a file");
        if (member != "kolva4_update.txt")
            QVERIFY(writeFile(staging.filePath("kolva4_update.txt"), "ADD," + member.toUtf8()
                                                                       + ",/home/root/kolva4_app\n"
                                                                         "ADD,app,/home/root/kolva4_app\n"));
        const QString dcim = unit.path(QStringLiteral("/media/mmcblk1p1/DCIM"));
        QStringList members{"kolva4_update.txt", "app", member};
        members.removeDuplicates();
        QVERIFY(tar(staging.path(), QStringList{"-cf", dcim + "/" + kPackage} + members));
        upgradeFileName.clear();
        QVERIFY(SystemUpgradePresent());

        const QString unpacked = unit.path(QStringLiteral("/home/root/tmp")) + QLatin1Char('/');
        QVERIFY(upgradeEndsByItself({unpacked + member, unpacked + "kolva4_update.txt"}));

        const QFileInfo installed(app + "/" + member);
        QVERIFY(!installed.exists() && !installed.isSymLink());
        QCOMPARE(readFile(app + "/app"),
                 goodInstalled ? QByteArray("new application\n") : QByteArray("old application\n"));
        QVERIFY(outside.untouched());
    }

    // tar makes no FIFO or device node of the package, and the files it makes
    // are the application's own, whoever owned them where the package was made.
    void unpackingMakesOnlyFilesAndFoldersOfItsOwn()
    {
        SimFixture unit;
        QVERIFY(unit.isValid());
        QTemporaryDir staging;
        QVERIFY(writeFile(staging.filePath("sub/app"), "new application\n"));
        QVERIFY(makeSpecialFile("fifo", staging.filePath("sub/pipe")));
        if (!makeSpecialFile("device", staging.filePath("node")))
            QSKIP("this user cannot make a device node");
        QVERIFY(makeSpecialFile("fifo", staging.filePath("with \\ odd\nname")));
        const QString package = unit.path(QStringLiteral("/media/mmcblk1p1/DCIM/") + kPackage);
        QVERIFY(tar(staging.path(), {"--owner=packer:1234", "--group=packer:1234", "-cf", package, "sub", "node",
                                     "with \\ odd\nname"}));
        upgradeFileName.clear();
        QVERIFY(SystemUpgradePresent());

        // Without a command file the unpacked files stay to be looked at.
        ProcessSystemUpgrade();
        const QString unpacked = unit.path(QStringLiteral("/home/root/tmp"));
        QCOMPARE(entriesUnder(unpacked), QStringList({"sub", "sub/app"}));
        QCOMPARE(QFileInfo(unpacked + "/sub/app").ownerId(), ::getuid());
        QCOMPARE(QFileInfo(unpacked + "/sub").ownerId(), ::getuid());
    }
};

QTEST_GUILESS_MAIN(TestUpgrade)
#include "tst_upgrade.moc"
