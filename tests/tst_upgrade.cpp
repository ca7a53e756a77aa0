// Software upgrade from the card on a simulated unit: which packages in the
// card's DCIM folder are taken, kept or deleted; which are refused before
// anything of them runs (signature, name, version, damage); and what a signed
// package built with the host's tar installs, including packages that try to
// reach outside or hold FIFOs, device nodes and links. Packages are signed with
// kolva4-sim and the simulated unit's stand-in key.

#include "sim/packagesigning.h"
#include "storage/upgrade.h"
#include "tests/support/debugmessages.h"
#include "tests/support/outsidesentinel.h"
#include "tests/support/simfixture.h"
#include "tests/support/timescale.h"
#include "tests/support/upgradepackage.h"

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

// The running application is version 5.03.
const QString kPackage = QStringLiteral("KOLVA4UPDT0504.tar");

// A file that is missing or cannot be opened reads as empty, just like an empty one, so a test
// that must tell the two apart asks QFile::exists as well.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes the parent folders first, so tests can write straight into paths such as sub/app. Truncate
// replaces the old content whole, and a short write counts as failure.
bool writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// Runs the host's tar in `folder`; true when it succeeded.
bool tar(const QString& folder, const QStringList& arguments)
{
    // waitForFinished also returns false when the program could not be started or is still running
    // after 30 seconds, so those cases fail like a non-zero exit. The forwarded error channel puts
    // tar's own complaint into the test output.
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("tar"), arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

// The command file's first line for the package `name`.
QByteArray versionLine(const QString& name, const QByteArray& version = "5.04")
{
    // With the defaults, kPackage gives "VERSION,5.04,KOLVA4UPDT0504.tar". The name belongs to the
    // signed content, which is how a package renamed together with its signature is still
    // recognised.
    return "VERSION," + version + ',' + name.toUtf8() + '\n';
}

// Signs `package` with kolva4-sim: with `keyFile`, or else with the stand-in
// key of the simulated unit at `root`.
bool sign(const QString& root, const QString& package, const QString& keyFile = QString())
{
    // The tool's exit code alone is not taken as proof: the signature must also lie beside the
    // package, as its full name plus ".sig", and be exactly 64 bytes long. Since the signature
    // covers the content as it is now, a test that wants a fitting signature makes its changes to
    // the package before this call, and one that wants a misfit makes them after.
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments{QStringLiteral("--root"), root, QStringLiteral("sign"), package};
    if (!keyFile.isEmpty())
        arguments << keyFile;
    tool.start(QStringLiteral(KOLVA_SIM_TOOL), arguments);
    return tool.waitForFinished(30000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0
        && QFileInfo(package + ".sig").size() == 64;
}

// ReadWrite opens the file without truncating it. Reading the byte moves the position on by one,
// hence the second seek before writing. XOR with 1 changes whatever value was there, so the file
// is sure to differ while its length stays the same.
bool flipByte(const QString& path, qint64 at)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.seek(at))
        return false;
    char byte = 0;
    if (!file.getChar(&byte) || !file.seek(at))
        return false;
    return file.putChar(char(byte ^ 0x01));
}

// Every file under `folder` with its content, the event log left out.
QMap<QString, QByteArray> contentsUnder(const QString& folder)
{
    // Two results can be compared as a whole, because a file added, removed or changed makes the
    // maps differ. The event log has to stay out since a refusal adds a record to it, which would
    // otherwise look like a change to the application's folder.
    QMap<QString, QByteArray> contents;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!it.fileName().startsWith("eventlog.csv"))
            contents.insert(QDir(folder).relativeFilePath(path), readFile(path));
    }
    return contents;
}

// The event log's records of refused upgrades.
QStringList refusals(const SimFixture& unit)
{
    // The pattern wants 50 as the second comma-separated field, after a first field that is not
    // empty, so other records and the empty string after the last newline drop out. With no log
    // file the result is an empty list.
    const QString log = QString::fromUtf8(readFile(unit.path(QStringLiteral("/home/root/kolva4_app/eventlog.csv"))));
    return log.split('\n').filter(QRegularExpression(QStringLiteral("^[^,]+,50,")));
}

// Every file under `folder`, as paths relative to it, sorted.
QStringList filesUnder(const QString& folder)
{
    // The directory iterator promises no order, so sorting is what lets the result be compared
    // with a literal list. Sorting goes by character code: "KOLVA4UPDTB.tar" comes before
    // "KOLVA4UPDTa.tar". The event log is included here, unlike in contentsUnder.
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

// Makes a special member of a package at `path`: "fifo", "device" (a node of
// the null device, read as empty were it copied) or "link" to `target`.
bool makeSpecialFile(const QString& kind, const QString& path, const QString& target = QString())
{
    // mknod for a device normally needs privileges the test user may lack, so callers treat false
    // there as a reason to skip the test. Anything but "fifo" and "device" becomes a symbolic link
    // holding `target` as given; a relative target such as "app" is therefore resolved in the
    // link's own folder, also after unpacking.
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
    // The thread must have ended before the pointer goes out of scope, because destroying a
    // running QThread aborts the program. That is why the function keeps waiting even after the
    // time limit has already decided the result.
    std::unique_ptr<QThread> upgrade(QThread::create(&ProcessSystemUpgrade));
    upgrade->start();
    if (upgrade->wait(scaledMs(30000)))
        return true;
    // Opening a FIFO for writing releases a reader blocked in open, and closing it again gives
    // that reader end of file. O_NONBLOCK makes the open fail at once when nobody is reading,
    // instead of hanging this thread too. The loop repeats because the upgrade may get stuck on a
    // further FIFO after being freed from the first.
    while (!upgrade->wait(100)) {
        for (const QString& fifo : fifos)
            ::close(::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK));
    }
    return false;
}


}  // namespace

// The tests follow the order the upgrade itself needs: SystemUpgradePresent picks a package and
// leaves its name in the global upgradeFileName, then ProcessSystemUpgrade works on that name.
// Both that name and the memory of refused packages outlive a single test, so init clears the
// memory before each data row, and tests that rely on the name clear or set it themselves. Each
// test builds its own SimFixture, so files do not carry over.
class TestUpgrade : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every case takes a fresh card.
    void init() { forgetRefusedUpgrades(); }

    // `packages` are made and signed, `unsignedPackages` made but not signed, and `emptyFiles`
    // have no content. An empty `chosen` means that no upgrade is reported. `remaining` lists the
    // .tar and .jpg files left afterwards, in character-code order, and an empty `message` checks
    // nothing, as every text contains the empty string.
    void packagesAreChosenByName_data()
    {
        QTest::addColumn<QStringList>("packages");
        QTest::addColumn<QStringList>("unsignedPackages");
        QTest::addColumn<QStringList>("emptyFiles");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QStringList>("remaining");
        QTest::addColumn<QString>("message");

        QTest::newRow("new format") << QStringList{kPackage} << QStringList{} << QStringList{} << kPackage << false
                                    << QStringList{kPackage}
                                    << QStringLiteral("KOLVA4 new upgrade file found: \"KOLVA4UPDT0504.tar\"");
        // The package is properly made and signed, yet it is deleted: the name decides this before
        // the signature could matter.
        QTest::newRow("dot after UPDT is the old format")
            << QStringList{"KOLVA4UPDT.tar"} << QStringList{} << QStringList{} << QString() << false << QStringList{}
            << QStringLiteral("Not a valid upgrade file for new app version. Delete the file");
        QTest::newRow("old format only") << QStringList{"XYZ4UPDT1.tar"} << QStringList{} << QStringList{} << QString()
                                         << false << QStringList{}
                                         << QStringLiteral("KOLVA4 old upgrade file found: \"XYZ4UPDT1.tar\"");
        QTest::newRow("neither format") << QStringList{"KOLVA3UPDT1.tar"} << QStringList{} << QStringList{}
                                        << QString() << false << QStringList{"KOLVA3UPDT1.tar"} << QString();
        // An empty file is passed over quietly: it is not chosen, not deleted and not reported as
        // refused, although it has no signature either.
        QTest::newRow("empty package") << QStringList{} << QStringList{} << QStringList{"KOLVA4UPDT9.tar"}
                                       << QString() << false << QStringList{"KOLVA4UPDT9.tar"} << QString();
        // The b package is created before the a package, so a choice by creation order would end
        // at a and fail this row. The package not chosen stays on the card.
        QTest::newRow("two packages: the last in name order")
            << QStringList{"KOLVA4UPDTb.tar", "KOLVA4UPDTa.tar"} << QStringList{} << QStringList{}
            << QStringLiteral("KOLVA4UPDTb.tar") << false << QStringList{"KOLVA4UPDTa.tar", "KOLVA4UPDTb.tar"}
            << QString();
        // By character code B (0x42) comes before a (0x61), which would make the a package the
        // last. Expecting B shows that the choice compares without case, while `remaining` keeps
        // the case-sensitive order of filesUnder.
        QTest::newRow("name order ignores case")
            << QStringList{"KOLVA4UPDTB.tar", "KOLVA4UPDTa.tar"} << QStringList{} << QStringList{}
            << QStringLiteral("KOLVA4UPDTB.tar") << false << QStringList{"KOLVA4UPDTB.tar", "KOLVA4UPDTa.tar"}
            << QString();
        // Finding a package and having refused one are separate results: here both are true in the
        // same call, since the search goes on after the refusal of b.
        QTest::newRow("a refused last package gives way to the one before")
            << QStringList{"KOLVA4UPDTa.tar"} << QStringList{"KOLVA4UPDTb.tar"} << QStringList{}
            << QStringLiteral("KOLVA4UPDTa.tar") << true << QStringList{"KOLVA4UPDTa.tar", "KOLVA4UPDTb.tar"}
            << QStringLiteral("Upgrade: KOLVA4UPDTb.tar is refused - it has no signature");
        // The message is about a, the second one looked at, which proves that the search did not
        // stop at the refusal of b.
        QTest::newRow("only refused packages")
            << QStringList{} << QStringList{"KOLVA4UPDTa.tar", "KOLVA4UPDTb.tar"} << QStringList{} << QString()
            << true << QStringList{"KOLVA4UPDTa.tar", "KOLVA4UPDTb.tar"}
            << QStringLiteral("Upgrade: KOLVA4UPDTa.tar is refused - it has no signature");
        // Pipe.jpg is built and signed exactly like the packages, so its name alone keeps it from
        // being chosen or deleted. The old-format package is removed even though a usable new one
        // is present.
        QTest::newRow("pictures are left alone")
            << QStringList{kPackage, "XYZ4UPDT1.tar", "Pipe.jpg"} << QStringList{} << QStringList{} << kPackage
            << false << QStringList{kPackage, "Pipe.jpg"} << QString();
        QTest::newRow("only directly in DCIM")
            << QStringList{"100KOLVA/KOLVA4UPDT7.tar"} << QStringList{} << QStringList{} << QString() << false
            << QStringList{"100KOLVA/KOLVA4UPDT7.tar"} << QString();
    }

    void packagesAreChosenByName()
    {
        QFETCH(QStringList, packages);
        QFETCH(QStringList, unsignedPackages);
        QFETCH(QStringList, emptyFiles);
        QFETCH(QString, chosen);
        QFETCH(bool, refused);
        QFETCH(QStringList, remaining);
        QFETCH(QString, message);
        SimFixture unit;
        QVERIFY(unit.isValid());
        const QString dcim = unit.path(QStringLiteral("/media/mmcblk1p1/DCIM"));
        // A name such as 100KOLVA/KOLVA4UPDT7.tar contains a folder, which has to exist before the
        // package can be written.
        for (const QString& name : packages + unsignedPackages) {
            const QString package = dcim + QLatin1Char('/') + name;
            QVERIFY(QDir().mkpath(QFileInfo(package).absolutePath()));
            QVERIFY(makeUpgradePackage(package));
            if (packages.contains(name))
                QVERIFY(sign(unit.root(), package));
        }
        for (const QString& name : emptyFiles)
            QVERIFY(writeFile(dcim + QLatin1Char('/') + name, QByteArray()));
        // The name is global and may still hold the choice of the row before, which would spoil
        // the comparison in rows where nothing is chosen.
        upgradeFileName.clear();

        DebugMessages output;
        // Starts as the opposite of the expected value, so the comparison fails if the call leaves
        // the flag unwritten.
        bool refusedNow = !refused;
        QCOMPARE(SystemUpgradePresent(&refusedNow), !chosen.isEmpty());
        QCOMPARE(upgradeFileName, chosen);
        QCOMPARE(refusedNow, refused);
        // Drops the .sig files that signing put beside the packages; `remaining` does not list
        // them.
        QStringList left = filesUnder(dcim).filter(QRegularExpression(QStringLiteral("\\.tar$|\\.jpg$")));
        QCOMPARE(left, remaining);
        QVERIFY2(output.text().contains(message), qPrintable(output.text()));
    }

    // Only a package signed by a trusted key, made under its own name and newer
    // than the running application (or signed as a service downgrade) is taken.
    // Any other is refused before tar sees it: logged with the reason, left on
    // the card as it was, and nothing of it is run, even when the upgrade is
    // started on it anyway (as when the card changed after the question).
    void onlyTrustedPackagesAreInstalled_data()
    {
        // An empty `reason` marks a package that must be taken. `fault` names the preparation step
        // to spoil, except that a value starting with "5." is itself the version to write: "5.02"
        // gives the line "VERSION,5.02,KOLVA4UPDT0504.tar".
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");
        // Four rows share this reason, because a failed signature check cannot tell whether the
        // package, the signature or the key is the wrong one.
        const QString misfit = QStringLiteral("the signature does not fit the package or any upgrade key");
        const QString damaged = QStringLiteral("the package is damaged or has no command file");
        QTest::newRow("good signature") << "" << "";
        QTest::newRow("signed service downgrade") << "downgrade" << "";
        QTest::newRow("no signature") << "no signature" << "it has no signature";
        QTest::newRow("a flipped byte in the tar") << "tar byte" << misfit;
        QTest::newRow("a flipped byte in the signature") << "signature byte" << misfit;
        QTest::newRow("signed with another key") << "other key" << misfit;
        QTest::newRow("the signature of another package beside it") << "other signature" << misfit;
        QTest::newRow("another package renamed with its signature")
            << "renamed" << "it was made as KOLVA4UPDT0505.tar";
        QTest::newRow("older version") << "5.02" << "version 5.02 is not newer than 5.03";
        QTest::newRow("the running version") << "5.03" << "version 5.03 is not newer than 5.03";
        QTest::newRow("no version line") << "no version" << "its command file does not start with its version";
        QTest::newRow("no command file") << "no command file" << damaged;
        QTest::newRow("a damaged tar, signed") << "cut short" << damaged;
    }
    void onlyTrustedPackagesAreInstalled()
    {
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        SimFixture unit;
        QVERIFY(unit.isValid());
        const QString app = unit.path(QStringLiteral("/home/root/kolva4_app"));
        const QString hostapd = unit.path(QStringLiteral("/etc/hostapd.conf"));
        // The application's folder and hostapd.conf are recorded before the package exists, so a
        // refused package can be shown to have changed neither.
        QVERIFY(writeFile(app + "/app", "old application\n"));
        const QMap<QString, QByteArray> appBefore = contentsUnder(app);
        const QByteArray hostapdBefore = readFile(hostapd);

        const QString dcim = unit.path(QStringLiteral("/media/mmcblk1p1/DCIM"));
        const QString package = dcim + "/" + kPackage;
        const QString other = dcim + "/KOLVA4UPDT0505.tar";
        QTemporaryDir staging;
        QByteArray commands = versionLine(fault == "renamed" ? "KOLVA4UPDT0505.tar" : kPackage,
                                          fault.startsWith("5.") ? fault.toLatin1() : "5.04");
        // 5.02 is older than the running 5.03 and would be refused as in the "older version" row;
        // the fourth field, DOWNGRADE, is what lets it through.
        if (fault == "downgrade")
            commands = "VERSION,5.02," + kPackage.toUtf8() + ",DOWNGRADE\n";
        // The command file still exists and still holds valid commands, but its first line is now
        // the ADD, so the lack of a version is the sole fault.
        if (fault == "no version")
            commands.clear();
        // One target lies in the application's folder and one in /etc, so both a completed upgrade
        // and a refused one can be checked in two places.
        commands += "ADD,app,/home/root/kolva4_app\nOVERRIGHT,hostapd.conf,/etc\n";
        QVERIFY(writeFile(staging.filePath("app"), "new application\n"));
        QVERIFY(writeFile(staging.filePath("hostapd.conf"), "wpa_passphrase=chosen-by-the-card\n"));
        QVERIFY(writeFile(staging.filePath("kolva4_update.txt"), commands));
        // The command file is written to the staging folder in every row; whether it gets into the
        // package is decided by this list.
        QStringList members{"app", "hostapd.conf"};
        if (fault != "no command file")
            members.prepend("kolva4_update.txt");
        QVERIFY(tar(staging.path(), QStringList{"-cf", fault == "renamed" ? other : package} + members));
        // 1024 bytes are two tar blocks of 512: the command file's header and its content, which
        // is under 512 bytes long. The app and hostapd.conf members are gone. Cutting before
        // signing gives a signature that fits the short file, so the refusal must come from the
        // damage itself.
        if (fault == "cut short")
            QVERIFY(QFile::resize(package, 1024));

        // The key pair is needed just for this one signing, so its folder may vanish at the end of
        // the block. The simulated unit is not told of the new public key.
        if (fault == "other key") {
            QTemporaryDir keys;
            QString error;
            QVERIFY2(sim::makeSigningKey(keys.filePath("other.key"), keys.filePath("other.pub"), &error),
                     qPrintable(error));
            QVERIFY(sign(unit.root(), package, keys.filePath("other.key")));
        } else if (fault == "other signature") {
            // The other tar is removed after signing, leaving a genuine signature made for
            // different content, with a single package in the folder to be judged.
            QVERIFY(makeUpgradePackage(other));
            QVERIFY(sign(unit.root(), other));
            QVERIFY(QFile::remove(other));
            QVERIFY(QFile::rename(other + ".sig", package + ".sig"));
        } else if (fault == "renamed") {
            // The content does not change after signing, so the signature still fits under the new
            // name. What gives the package away is its version line, which names
            // KOLVA4UPDT0505.tar.
            QVERIFY(sign(unit.root(), other));
            QVERIFY(QFile::rename(other, package));
            QVERIFY(QFile::rename(other + ".sig", package + ".sig"));
        } else if (fault != "no signature") {
            QVERIFY(sign(unit.root(), package));
        }
        // Changed after signing. With one 512-byte header block in front, byte 600 is number 88 of
        // the command file's content, the last letter of "/etc", which becomes "/etb". The tar
        // remains readable, so the signature has to be what catches the change.
        if (fault == "tar byte")
            QVERIFY(flipByte(package, 600));
        if (fault == "signature byte")
            QVERIFY(flipByte(package + ".sig", 17));
        // Taken after the deliberate damage, since a refused package has to stay as it was put on
        // the card and not as it was first built.
        const QByteArray packageBefore = readFile(package);
        const QByteArray signatureBefore = readFile(package + ".sig");
        // Empties the commands log, so that the search for tar at the end covers what the two
        // upgrade calls run and nothing from the preparation.
        unit.clearCommandsLog();
        upgradeFileName.clear();

        DebugMessages output;
        bool refused = false;
        QCOMPARE(SystemUpgradePresent(&refused), reason.isEmpty());
        QCOMPARE(refused, !reason.isEmpty());
        if (reason.isEmpty()) {
            ProcessSystemUpgrade();
            QCOMPARE(readFile(app + "/app"), QByteArray("new application\n"));
            QCOMPARE(readFile(hostapd), QByteArray("wpa_passphrase=chosen-by-the-card\n"));
            QVERIFY(!QFile::exists(package));
            QVERIFY(!QFile::exists(package + ".sig"));
            QVERIFY(refusals(unit).isEmpty());
            return;
        }
        // SystemUpgradePresent has turned the package down, so the name is set by hand to make
        // ProcessSystemUpgrade face it and check it again.
        upgradeFileName = kPackage;
        ProcessSystemUpgrade();

        QVERIFY2(output.text().contains(QStringLiteral("Upgrade: %1 is refused - %2").arg(kPackage, reason)),
                 qPrintable(output.text()));
        const QStringList logged = refusals(unit);
        // One record from each of the two calls: starting the upgrade repeats the check and logs
        // its own refusal.
        QCOMPARE(logged.size(), 2);
        // The first field is left unchecked by comparing just the end of the line, from ",50," on.
        for (const QString& line : logged)
            QVERIFY2(line.endsWith(QStringLiteral(",50,Upgrade file %1 refused: %2").arg(kPackage, reason)),
                     qPrintable(line));
        QCOMPARE(readFile(package), packageBefore);
        QCOMPARE(readFile(package + ".sig"), signatureBefore);
        QCOMPARE(readFile(hostapd), hostapdBefore);
        QCOMPARE(contentsUnder(app), appBefore);
        // /home/root/tmp is where packages are unpacked, so its absence shows that unpacking was
        // not even prepared. The check of the commands log below is stricter still: no tar command
        // may appear there, not even a listing, although some of the reasons depend on the command
        // file's content.
        QVERIFY(!QFile::exists(unit.path(QStringLiteral("/home/root/tmp"))));
        QVERIFY2(unit.commandsLog().filter(QRegularExpression("^tar ")).isEmpty(),
                 qPrintable(unit.commandsLog().join(" | ")));
    }

    // A refused package is not looked at again while the card stays in; on the
    // next card it is checked afresh.
    void aRefusedPackageIsPassedOverUntilTheCardGoes()
    {
        // The flag reports a new refusal, not a standing one: the first call sets it, while the
        // second finds nothing and clears it again. That, and the single record in the log, keeps
        // the same package from being announced over and over.
        SimFixture unit;
        QVERIFY(unit.isValid());
        const QString package = unit.path(QStringLiteral("/media/mmcblk1p1/DCIM/") + kPackage);
        QVERIFY(makeUpgradePackage(package));
        bool refused = false;
        QVERIFY(!SystemUpgradePresent(&refused));
        QVERIFY(refused);
        QVERIFY(!SystemUpgradePresent(&refused));
        QVERIFY(!refused);
        QCOMPARE(refusals(unit).size(), 1);

        // Signed now, it is taken on the next card.
        QVERIFY(sign(unit.root(), package));
        // A good signature added meanwhile does not help, because the package is passed over
        // without a new check until forgetRefusedUpgrades is called, which here stands for the
        // card being changed.
        QVERIFY(!SystemUpgradePresent(&refused));
        forgetRefusedUpgrades();
        QVERIFY(SystemUpgradePresent(&refused));
        QVERIFY(!refused);
        QCOMPARE(upgradeFileName, kPackage);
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
        // The commands depend on their order: "new" must be made before conf.txt can go into it.
        // The DELETE line ends in \r\n and must work all the same. The ADD with spaces after its
        // commas must not create a file called " conf.txt". The last RMDIR meets a folder that
        // holds conf.txt and must leave it, which the check of new/conf.txt proves. The comment
        // and the blank line do nothing.
        QVERIFY(writeFile(staging.filePath("kolva4_update.txt"),
                          versionLine(kPackage)
                              + "MKDIR,,/home/root/kolva4_app/new\n"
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
        QVERIFY(sign(unit.root(), dcim + "/" + kPackage));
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
        // Compared as whole lines, so a changed, added or reordered option fails here. In the
        // listing, numeric owners and escaped names keep odd owner or member names from breaking
        // up its lines. In the unpacking, the two --no-same options stop tar from restoring the
        // package's owners and exact permissions.
        const QString list
            = QStringLiteral("tar -t -v --numeric-owner --quoting-style=escape -f %1/%2").arg(dcim, kPackage);
        const QString unpack
            = QStringLiteral("tar -x --no-same-owner --no-same-permissions --anchored --no-wildcards -f %1/%2 -C %3")
                  .arg(dcim, kPackage, unit.path(QStringLiteral("/home/root/tmp")));
        QVERIFY2(commands.contains(list) && commands.contains(unpack), qPrintable(commands.join(" | ")));
    }

    void packageCannotReachOutside()
    {
        SimFixture unit;
        QVERIFY(unit.isValid());
        const QString home = unit.path(QStringLiteral("/home/root"));
        // Each file here is the goal of a bad command below: victim.txt lies one level above the
        // unpacking folder, secret.txt is named by its absolute path and through the link, and
        // /victim.txt is what a DELETE without a folder would hit if the missing folder counted as
        // the root.
        QVERIFY(writeFile(home + "/victim.txt", "keep me\n"));
        QVERIFY(writeFile(home + "/kolva4_app/secret.txt", "secret\n"));
        QVERIFY(writeFile(unit.path(QStringLiteral("/victim.txt")), "keep me too\n"));

        // The members are stored as given (-P): "../../escape.txt" climbs out
        // of the folder it is unpacked in, the absolute one names a host path.
        QTemporaryDir work;
        // Two levels deep, so that "../../escape.txt" leads from here to the top of the work
        // folder, where tar can find the file while packing.
        const QString staging = work.filePath("a/b");
        QVERIFY(writeFile(work.filePath("escape.txt"), "escaped\n"));
        QVERIFY(writeFile(work.filePath("absolute.txt"), "absolute\n"));
        QVERIFY(writeFile(staging + "/good.txt", "good\n"));
        QVERIFY(QFile::link(home + "/kolva4_app/secret.txt", staging + "/link"));
        // The one good command comes last, so its file arrives only if the bad ones before it are
        // skipped without ending the upgrade.
        QVERIFY(writeFile(staging + "/kolva4_update.txt",
                          versionLine(kPackage) + "ADD,../victim.txt,/home/root/kolva4_app\n"
                          "ADD,/home/root/kolva4_app/secret.txt,/media/mmcblk1p1/DCIM\n"
                          "ADD,link,/media/mmcblk1p1/DCIM\n"
                          "DELETE,victim.txt\n"
                          "ADD,good.txt,/home/root/kolva4_app\n"));
        const QString dcim = unit.path(QStringLiteral("/media/mmcblk1p1/DCIM"));
        QVERIFY(tar(staging, {"-P", "-cf", dcim + "/" + kPackage, "kolva4_update.txt", "good.txt", "link",
                              "../../escape.txt", work.filePath("absolute.txt")}));
        QVERIFY(sign(unit.root(), dcim + "/" + kPackage));
        // Both files had to exist for packing. Removed now, they can come back only if unpacking
        // writes outside its folder.
        QVERIFY(QFile::remove(work.filePath("escape.txt")));
        QVERIFY(QFile::remove(work.filePath("absolute.txt")));
        // Covers the whole simulated root, so a file that lands anywhere in it is noticed, not
        // just at the places checked by name. Climbing out of /home/root/tmp by two levels, for
        // example, would put escape.txt into /home.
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
        // Only the good file came in; the package and its signature went, the
        // commands log grew.
        QStringList expected = before;
        expected.removeOne("media/mmcblk1p1/DCIM/" + kPackage);
        expected.removeOne("media/mmcblk1p1/DCIM/" + kPackage + ".sig");
        expected << "home/root/kolva4_app/good.txt";
        expected.sort();
        QStringList after = filesUnder(unit.root());
        // The log may first come into being during the upgrade; if so it is in `after` alone and
        // has to be taken out to match.
        if (!before.contains("var/log/commands.log"))
            after.removeOne("var/log/commands.log");
        QCOMPARE(after, expected);
        // Four messages for the four commands that must not be carried out: the climbing path, the
        // absolute path, the link and the DELETE without a folder.
        QCOMPARE(output.text().count("Upgrade: skipping"), 4);
    }

    // Only regular files are installed: a FIFO, a device node or a link in the
    // package, or a FIFO as its command file, is skipped without waiting on it,
    // and the package's good files come in all the same.
    void onlyRegularFilesAreInstalled_data()
    {
        // The first word of `kind` says what to make, and for links the second says where it
        // points. `goodInstalled` is false where the special file takes the place of the command
        // file, since then no command may be carried out, not even for the good app file.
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
        // For a FIFO or device the target goes unused. "app" is relative, so the inward link
        // points at the app file beside it, both in the staging folder and once unpacked.
        const QString target = kind == "link out" ? outside.target(true) : QStringLiteral("app");
        if (!makeSpecialFile(kind.section(' ', 0, 0), staging.filePath(member), target))
            QSKIP("this user cannot make such a file");
        // Where the member is the command file itself, writing here would block on the FIFO or go
        // through the link into the file outside. In the other rows the special member's command
        // comes before the one for app, so app arriving proves that the upgrade went on.
        if (member != "kolva4_update.txt")
            QVERIFY(writeFile(staging.filePath("kolva4_update.txt"),
                              versionLine(kPackage) + "ADD," + member.toUtf8()
                                  + ",/home/root/kolva4_app\n"
                                    "ADD,app,/home/root/kolva4_app\n"));
        const QString dcim = unit.path(QStringLiteral("/media/mmcblk1p1/DCIM"));
        QStringList members{"kolva4_update.txt", "app", member};
        // When the member is the command file it is in the list twice, and tar would be given the
        // same name twice.
        members.removeDuplicates();
        QVERIFY(tar(staging.path(), QStringList{"-cf", dcim + "/" + kPackage} + members));
        QVERIFY(sign(unit.root(), dcim + "/" + kPackage));
        upgradeFileName.clear();
        // A package whose command file is no regular file is refused at once;
        // the upgrade started on it anyway runs nothing either.
        QCOMPARE(SystemUpgradePresent(), member != "kolva4_update.txt");
        // Needed for the refused rows, where no name was chosen; in the others it repeats the name
        // already set.
        upgradeFileName = kPackage;

        const QString unpacked = unit.path(QStringLiteral("/home/root/tmp")) + QLatin1Char('/');
        // Names the unpacked copies, as those are what the upgrade would open. Paths that are no
        // FIFO or do not exist do no harm, because they are merely opened for writing and closed,
        // without truncation.
        QVERIFY(upgradeEndsByItself({unpacked + member, unpacked + "kolva4_update.txt"}));

        const QFileInfo installed(app + "/" + member);
        // exists() follows links, so an installed link with a missing target would pass as absent;
        // isSymLink catches that case.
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
        // The backslash and the line break test the reading of tar's listing: unless such a name
        // is escaped there and matched literally afterwards, this FIFO would slip through to the
        // unpacking.
        QVERIFY(makeSpecialFile("fifo", staging.filePath("with \\ odd\nname")));
        // The version line alone makes a valid package that installs nothing, which is enough,
        // since what matters here is the state right after unpacking.
        QVERIFY(writeFile(staging.filePath("kolva4_update.txt"), versionLine(kPackage)));
        const QString package = unit.path(QStringLiteral("/media/mmcblk1p1/DCIM/") + kPackage);
        // The members are recorded as belonging to user and group 1234, so files unpacked with the
        // package's owners would stand out from the test's own user.
        QVERIFY(tar(staging.path(), {"--owner=packer:1234", "--group=packer:1234", "-cf", package,
                                     "kolva4_update.txt", "sub", "node", "with \\ odd\nname"}));
        QVERIFY(sign(unit.root(), package));
        // The tar stand-in notes what the unpacking made (name, owner, type),
        // before the upgrade removes the unpacked files.
        const QString standIn = unit.path(QStringLiteral("/bin/tar"));
        QByteArray script = readFile(standIn);
        QVERIFY(script.contains("exec \"$name\" \"$@\""));
        // The exec has to go because nothing after it would run. The real tar's exit status is
        // kept and returned, so the upgrade still sees how the unpacking went. The listing is made
        // just for calls starting with -x, giving path, numeric owner and type, such as "sub/app
        // 1000 f".
        script.replace("exec \"$name\" \"$@\"",
                       "\"$name\" \"$@\"\nstatus=$?\n"
                       "if [ \"$1\" = -x ]; then find \"$root/home/root/tmp\" -mindepth 1 -printf '%P %U %y\\n'"
                       " | sort >\"$root/sim/unpacked\"; fi\nexit $status\n");
        QVERIFY(writeFile(standIn, script));
        upgradeFileName.clear();
        QVERIFY(SystemUpgradePresent());

        ProcessSystemUpgrade();
        const QString uid = QString::number(::getuid());
        // The comparison is exact: sub/pipe, node and the oddly named FIFO must be absent, and the
        // three remaining entries must belong to the user running the test rather than to 1234.
        QCOMPARE(QString::fromUtf8(readFile(unit.path(QStringLiteral("/sim/unpacked")))).split('\n', Qt::SkipEmptyParts),
                 QStringList({"kolva4_update.txt " + uid + " f", "sub " + uid + " d", "sub/app " + uid + " f"}));
    }
};

// Provides a main with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestUpgrade)
#include "tst_upgrade.moc"
