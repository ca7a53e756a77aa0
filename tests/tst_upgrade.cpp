// Software upgrade from the card on a simulated unit: which packages in the
// card's DCIM folder are taken, kept or deleted, and what a package built with
// the host's tar installs, including packages that try to reach outside.

#include "storage/upgrade.h"
#include "tests/support/debugmessages.h"
#include "tests/support/simfixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Three package tests build their card file under this name. Two table rows below also spell it
// out in literals (an expected message and a remaining list), so a change here must be made there
// too.
const QString kPackage = QStringLiteral("KOLVA4UPDT0503.tar");

// A file that cannot be opened reads as empty, so comparing the result with non-empty content also
// proves that the file exists.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The parent folder is made first, so callers may name paths in folders that do not exist yet. A
// failed open or a short write gives false; the destructor closes the file before the caller goes
// on.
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
    // What tar complains about goes to the test's own error output, so a failed package build can
    // be read there.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("tar"), arguments);
    // The wait is false when tar did not start or ran past 30 seconds. The exit code means
    // something only after a normal exit, so the status is tested before it.
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

// Every file under `folder`, as paths relative to it, sorted.
QStringList filesUnder(const QString& folder)
{
    // Folders are not listed, so an empty one left behind does not show up here. The final sort is
    // case-sensitive, which puts "KOLVA4UPDTB.tar" before "KOLVA4UPDTa.tar"; expected lists must
    // follow that order.
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}


}  // namespace

// Each test builds its own SimFixture, whose path() turns a device path into one below the
// simulated root, then puts files in DCIM and clears upgradeFileName. SystemUpgradePresent() has
// to run before ProcessSystemUpgrade(), because it is the call that picks the package and fills
// upgradeFileName.
class TestUpgrade : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Names in `packages` get some content, those in `emptyFiles` get none. An empty `chosen`
    // means that no upgrade is reported. `remaining` is the complete listing of DCIM afterwards,
    // so it covers both deletions and files that must survive.
    void packagesAreChosenByName_data()
    {
        QTest::addColumn<QStringList>("packages");
        QTest::addColumn<QStringList>("emptyFiles");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QStringList>("remaining");
        QTest::addColumn<QString>("message");

        QTest::newRow("new format") << QStringList{kPackage} << QStringList{} << kPackage << QStringList{kPackage}
                                    << QStringLiteral("KOLVA4 new upgrade file found: \"KOLVA4UPDT0503.tar\"");
        // Nothing stands between UPDT and the dot here, and the file is expected to be deleted,
        // not taken.
        QTest::newRow("dot after UPDT is the old format")
            << QStringList{"KOLVA4UPDT.tar"} << QStringList{} << QString() << QStringList{}
            << QStringLiteral("Not a valid upgrade file for new app version. Delete the file");
        QTest::newRow("old format only") << QStringList{"XYZ4UPDT1.tar"} << QStringList{} << QString() << QStringList{}
                                         << QStringLiteral("KOLVA4 old upgrade file found: \"XYZ4UPDT1.tar\"");
        // The digit before UPDT is 3 instead of 4, so the file is neither taken nor deleted.
        QTest::newRow("neither format") << QStringList{"KOLVA3UPDT1.tar"} << QStringList{} << QString()
                                        << QStringList{"KOLVA3UPDT1.tar"} << QString();
        // The name would fit the new format, but a file of zero bytes is not taken and stays on
        // the card.
        QTest::newRow("empty package") << QStringList{} << QStringList{"KOLVA4UPDT9.tar"} << QString()
                                       << QStringList{"KOLVA4UPDT9.tar"} << QString();
        // "b" is written first and "a" second, so choosing "b" cannot come from taking the newest
        // file. The package not chosen stays.
        QTest::newRow("two packages: the last in name order")
            << QStringList{"KOLVA4UPDTb.tar", "KOLVA4UPDTa.tar"} << QStringList{} << QStringLiteral("KOLVA4UPDTb.tar")
            << QStringList{"KOLVA4UPDTa.tar", "KOLVA4UPDTb.tar"} << QString();
        // This row tells two orders apart: by character code "B" sorts before "a" and "a" would be
        // last, while without regard to case "B" is last and is chosen.
        QTest::newRow("name order ignores case")
            << QStringList{"KOLVA4UPDTB.tar", "KOLVA4UPDTa.tar"} << QStringList{} << QStringLiteral("KOLVA4UPDTB.tar")
            << QStringList{"KOLVA4UPDTB.tar", "KOLVA4UPDTa.tar"} << QString();
        // Of the three files just the old-format one goes; the chosen package and the picture
        // remain.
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
        // The name is a global that outlives a table row, so it is cleared to keep an earlier
        // row's choice from passing the comparison below.
        upgradeFileName.clear();

        DebugMessages output;
        QCOMPARE(SystemUpgradePresent(), !chosen.isEmpty());
        QCOMPARE(upgradeFileName, chosen);
        QCOMPARE(filesUnder(dcim), remaining);
        QVERIFY2(output.text().contains(message), qPrintable(output.text()));
    }

    // Runs a whole upgrade from a real tar file, then checks the installed files, the cleaning up
    // afterwards and the unpack command that was logged.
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
        // Fields are command, file and folder. "app" replaces an existing file, and the DELETE
        // line ends in \r\n to show that the carriage return does not spoil the folder name.
        // "empty" is made and removed again, but "new" holds conf.txt by the time its RMDIR comes,
        // so it must survive. The ADD line with spaces after its commas must not create a file
        // whose name begins with a space.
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
        // tar runs inside the staging folder, so the members carry bare names and unpack directly
        // into the temporary folder.
        QVERIFY(tar(staging.path(), {"-cf", dcim + "/" + kPackage, "kolva4_update.txt", "app", "conf.txt"}));
        upgradeFileName.clear();

        QVERIFY(SystemUpgradePresent());
        ProcessSystemUpgrade();

        QCOMPARE(readFile(app + "/app"), QByteArray("new application\n"));
        QCOMPARE(readFile(app + "/new/conf.txt"), QByteArray("setting=1\n"));
        QVERIFY(!QFile::exists(app + "/old.txt"));
        QVERIFY(!QFile::exists(app + "/empty"));
        QVERIFY(!QFile::exists(app + "/ conf.txt"));
        // After a completed upgrade both the package and the folder it was unpacked in are gone.
        QVERIFY(!QFile::exists(dcim + "/" + kPackage));
        QVERIFY(!QFile::exists(unit.path(QStringLiteral("/home/root/tmp"))));
        const QStringList commands = unit.commandsLog();
        const QString unpack = QStringLiteral("tar -x -f %1/%2 -C %3")
                                   .arg(dcim, kPackage, unit.path(QStringLiteral("/home/root/tmp")));
        QVERIFY2(commands.contains(unpack), qPrintable(commands.join(" | ")));
    }

    // Without kolva4_update.txt the package is unpacked but nothing is installed. Unlike after a
    // completed upgrade, the package and the unpacked files both stay.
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
        // Created after SystemUpgradePresent(), so the messages checked below come from the
        // processing alone.
        DebugMessages output;
        ProcessSystemUpgrade();
        QVERIFY(QFile::exists(package));
        QVERIFY(QFile::exists(unit.path(QStringLiteral("/home/root/tmp/app"))));
        QVERIFY(!QFile::exists(unit.path(QStringLiteral("/home/root/kolva4_app/app"))));
        QVERIFY2(output.text().contains("*** System Update File Found. ***"), qPrintable(output.text()));
        QVERIFY2(output.text().contains("\"No such file or directory\""), qPrintable(output.text()));
    }

    // The package mixes tar members that climb out or are absolute with commands that name outside
    // files, plus one honest ADD. That last line must still work, so refusing a line may not end
    // the run.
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
        // Two levels below `work`, so that "../../escape.txt" names work/escape.txt while packing.
        // Unpacked in /home/root/tmp, the same name would land in /home of the simulated unit,
        // where the listing at the end would show it.
        const QString staging = work.filePath("a/b");
        QVERIFY(writeFile(work.filePath("escape.txt"), "escaped\n"));
        QVERIFY(writeFile(work.filePath("absolute.txt"), "absolute\n"));
        QVERIFY(writeFile(staging + "/good.txt", "good\n"));
        // The link points at the secret by its full host path; following it in "ADD,link" would
        // copy the secret to the card.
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
        // The originals go once they are packed, so if one is found again at its old path, the
        // unpacking wrote it.
        QVERIFY(QFile::remove(work.filePath("escape.txt")));
        QVERIFY(QFile::remove(work.filePath("absolute.txt")));
        // Taken after the package is written, so the package is in this list and has to be taken
        // out of the expected one.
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
        // filesUnder() gives paths relative to the root, hence no leading slash.
        expected.removeOne("media/mmcblk1p1/DCIM/" + kPackage);
        expected << "home/root/kolva4_app/good.txt";
        expected.sort();
        QStringList after = filesUnder(unit.root());
        // The log may first come into being during the upgrade. It is dropped from the result just
        // when it was not there before; otherwise it is in both lists.
        if (!before.contains("var/log/commands.log"))
            after.removeOne("var/log/commands.log");
        QCOMPARE(after, expected);
        // One message for each refused command line: the parent path, the absolute path, the link
        // and the DELETE without a folder.
        QCOMPARE(output.text().count("Upgrade: skipping"), 4);
    }
};

// Runs with a QCoreApplication, so this test needs no display.
QTEST_GUILESS_MAIN(TestUpgrade)
#include "tst_upgrade.moc"
