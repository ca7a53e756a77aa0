/*
 * Looks through the card's picture folder for an upgrade package, unpacks it and carries out its
 * command file line by line. SystemUpgradePresent() leaves the chosen name in upgradeFileName and
 * ProcessSystemUpgrade() reads it from there, so the scan has to run first. Each command line goes
 * to carryOut(), which passes files to be installed on to installFile(). A line that cannot be
 * carried out is skipped and the next one still runs.
 */
#include "upgrade.h"

#include "dcim.h"
#include "platform/commandrunner.h"
#include "platform/profile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

QString upgradeFileName;

namespace {

const QString kApplicationVersion = QStringLiteral("5.03");
// Applications that sort before this version take the old package format.
const QString kOldFormatVersionLimit = QStringLiteral("5.01");

const QString kUnpackFolder = QStringLiteral("/home/root/tmp");
const QString kCommandFile = QStringLiteral("/home/root/tmp/kolva4_update.txt");

// The versions are compared as text, character by character, so the order holds while both keep
// the same number of digits. "5.03" sorts after "5.01", so this application takes the new format.
bool acceptsOldFormat()
{
    return kApplicationVersion < kOldFormatVersionLimit;
}

// The unpacked file that `name` names, as a path of the running profile; empty
// when the name leads out of the unpacked folder, by "..", an absolute name or
// a link that points elsewhere.
QString unpackedFile(const QString& name)
{
    if (QDir::isAbsolutePath(name))
        return QString();
    const QString unitPath = QDir::cleanPath(kUnpackFolder + QLatin1Char('/') + name);
    // The path is cleaned first, so "a/../b" stays inside as "b", while "../x" becomes
    // "/home/root/x" and is refused. The slash in the prefix also refuses "../tmp2/x", and an
    // empty name, which cleans to the folder itself.
    if (!unitPath.startsWith(kUnpackFolder + QLatin1Char('/')))
        return QString();
    const QString path = platform::devicePath(unitPath);
    const QFileInfo file(path);
    // Links can be resolved only for a file that exists. A missing one passes here, and the copy
    // then fails.
    if (file.exists()) {
        // The folder is resolved too, because the file's canonical path would not match a folder
        // that is itself reached through a link.
        const QString folder = QFileInfo(platform::devicePath(kUnpackFolder)).canonicalFilePath();
        if (!file.canonicalFilePath().startsWith(folder + QLatin1Char('/')))
            return QString();
    }
    return path;
}

// Replaces `target` by the unpacked file `name`; failures are skipped.
void installFile(const QString& name, const QString& target)
{
    const QString source = unpackedFile(name);
    if (source.isEmpty()) {
        qDebug() << "Upgrade: skipping" << name << "- it is not a file of the package";
        return;
    }
    const QString destination = platform::devicePath(target);
    // QFile::copy() does not overwrite, so the old target has to go first. exists() follows links
    // and is false for a dangling one, hence the separate link test.
    if (QFileInfo::exists(destination) || QFileInfo(destination).isSymLink())
        QFile::remove(destination);
    QFile::copy(source, destination);
}

// Carries out one line: "ADD,app,/opt/bin" copies the unpacked "app" to "/opt/bin/app". Keywords
// are looked for anywhere in the first field, in capitals; a line without one, such as an empty
// line, is passed over silently.
void carryOut(const QString& line)
{
    const QStringList fields = line.split(QLatin1Char(','));
    const QString& command = fields.first();
    const bool install = command.contains(QLatin1String("ADD")) || command.contains(QLatin1String("OVERRIGHT"));
    const bool remove = command.contains(QLatin1String("DELETE"));
    const bool makeDir = command.contains(QLatin1String("MKDIR"));
    const bool removeDirectory = command.contains(QLatin1String("RMDIR"));
    if (!install && !remove && !makeDir && !removeDirectory)
        return;
    // MKDIR and RMDIR need the three fields as well, though they use only the directory:
    // "MKDIR,,/opt/new" is enough.
    if (fields.size() < 3) {
        qDebug() << "Upgrade: skipping" << line << "- it needs a file name and a target directory";
        return;
    }
    const QString& name = fields.at(1);
    const QString& directory = fields.at(2);
    // A relative target would depend on where the application happens to run.
    if (!QDir::isAbsolutePath(directory)) {
        qDebug() << "Upgrade: skipping" << line << "- the target directory is not an absolute path";
        return;
    }
    const QString target = directory + QLatin1Char('/') + name;
    if (install)
        installFile(name, target);
    if (remove)
        QFile::remove(platform::devicePath(target));
    // mkdir() makes only the last level, so the parent must exist already; rmdir() below removes
    // only an empty directory.
    if (makeDir)
        QDir().mkdir(platform::devicePath(directory));
    if (removeDirectory)
        QDir().rmdir(platform::devicePath(directory));
}

}  // namespace

bool SystemUpgradePresent()
{
    static const QRegularExpression newFormat(QStringLiteral("KOLVA4UPDT[A-Za-z0-9]+"));
    static const QRegularExpression oldFormat(QStringLiteral("[A-Za-z]+4UPDT"));

    const QDir pictureRoot(platform::devicePath(kPictureRoot));
    const QFileInfoList files = pictureRoot.entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    bool found = false;
    for (const QFileInfo& file : files) {
        // Empty files are neither chosen nor deleted.
        if (file.size() == 0)
            continue;
        const QString name = file.fileName();
        // The new format has to be tried first, because "KOLVA4UPDT7" matches the old pattern too.
        // "KOLVA4UPDT.tar" has no letter or digit after "UPDT" and so counts as old.
        if (newFormat.match(name).hasMatch()) {
            qDebug().noquote() << QStringLiteral("KOLVA4 new upgrade file found: \"%1\"").arg(name);
            if (acceptsOldFormat()) {
                qDebug() << "Not a valid upgrade file for old app version. Delete the file";
                QFile::remove(file.absoluteFilePath());
            } else {
                upgradeFileName = name;
                found = true;
            }
        } else if (oldFormat.match(name).hasMatch()) {
            qDebug().noquote() << QStringLiteral("KOLVA4 old upgrade file found: \"%1\"").arg(name);
            if (acceptsOldFormat()) {
                upgradeFileName = name;
                found = true;
            } else {
                qDebug() << "Not a valid upgrade file for new app version. Delete the file";
                QFile::remove(file.absoluteFilePath());
            }
        }
    }
    return found;
}

void ProcessSystemUpgrade()
{
    qDebug() << "*** System Update File Found. ***";
    // tar's -C needs a folder that exists.
    QDir().mkpath(platform::devicePath(kUnpackFolder));
    if (upgradeFileName.isEmpty())
        return;

    // tar's defaults keep every member inside the folder: leading slashes are
    // dropped and members with ".." are refused.
    const QString package = kPictureRoot + QLatin1Char('/') + upgradeFileName;
    const platform::CommandResult unpack
        = platform::runCommand(QStringLiteral("tar"),
                               {QStringLiteral("-x"), QStringLiteral("-f"), platform::devicePath(package),
                                QStringLiteral("-C"), platform::devicePath(kUnpackFolder)},
                               platform::ErrorOutput::Drop, std::chrono::minutes(5));
    // An unpacking cut off half-way installs nothing; the package stays for another try.
    if (unpack.timedOut) {
        qDebug() << "Upgrade: unpacking" << upgradeFileName << "took too long - nothing is installed";
        removeDir(kUnpackFolder);
        return;
    }

    QFile commands(platform::devicePath(kCommandFile));
    // Without a readable command file nothing is carried out, and the package stays on the card.
    if (!commands.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug() << commands.errorString();
        return;
    }
    QTextStream lines(&commands);
    QString line;
    // Lines run in file order, so a MKDIR must stand before the ADD that fills the directory.
    while (lines.readLineInto(&line))
        carryOut(line);
    commands.close();

    // Installed files are copies, so the unpacked ones can go. The package is deleted last: a run
    // interrupted before this point still finds it on the card.
    removeDir(kUnpackFolder);
    QFile::remove(platform::devicePath(package));
}
