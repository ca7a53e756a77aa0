#include "upgrade.h"

#include "dcim.h"
#include "eventlog.h"
#include "upgradecheck.h"
#include "platform/commandrunner.h"
#include "platform/profile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTextStream>

#include <chrono>
#include <optional>

QString upgradeFileName;

namespace {

const QString kApplicationVersion = QStringLiteral("5.03");
// Applications that sort before this version take the old package format.
const QString kOldFormatVersionLimit = QStringLiteral("5.01");

const QString kUnpackFolder = QStringLiteral("/home/root/tmp");
const QString kCommandFile = QStringLiteral("/home/root/tmp/kolva4_update.txt");
// Listing or unpacking a package from the card.
constexpr std::chrono::minutes kUnpackLimit(5);

// Packages refused while the card is in: never checked or asked about again.
QSet<QString>& refusedPackages()
{
    static QSet<QString> names;
    return names;
}

// Whether the package `name` in the card's DCIM folder passes the checks; one
// that does not is refused.
bool passesChecks(const QString& name)
{
    const QString reason
        = upgradeRefusal(platform::devicePath(kPictureRoot + QLatin1Char('/') + name), name, kApplicationVersion);
    if (reason.isEmpty())
        return true;
    qDebug().noquote() << QStringLiteral("Upgrade: %1 is refused - %2").arg(name, reason);
    UpdateEventLog(eEventUpgradeRefused, QStringLiteral("Upgrade file %1 refused: %2").arg(name, reason));
    refusedPackages().insert(name);
    return false;
}

// The versions are compared as text, character by character, so the order holds while both keep
// the same number of digits. "5.03" sorts after "5.01", so this application takes the new format.
bool acceptsOldFormat()
{
    return kApplicationVersion < kOldFormatVersionLimit;
}

// The unpacked regular file that `name` names, as a path of the running profile;
// empty when there is none or the name leads out of the unpacked folder, by "..",
// an absolute name or a linked folder. A link, wherever it points, is no regular
// file, and copying a FIFO or a device would wait on it or read it for good.
QString unpackedFile(const QString& name)
{
    if (QDir::isAbsolutePath(name))
        return QString();
    const QString unitPath = QDir::cleanPath(kUnpackFolder + QLatin1Char('/') + name);
    if (!unitPath.startsWith(kUnpackFolder + QLatin1Char('/')))
        return QString();
    const QString path = platform::devicePath(unitPath);
    const QFileInfo file(path);
    if (file.isSymLink() || !file.isFile())
        return QString();
    const QString folder = QFileInfo(platform::devicePath(kUnpackFolder)).canonicalFilePath();
    if (!file.canonicalFilePath().startsWith(folder + QLatin1Char('/')))
        return QString();
    return path;
}

// Undoes the escape quoting of tar's listing: "\\", "\n" and the like, "\ooo".
QString unquotedMemberName(const QByteArray& quoted)
{
    static const QHash<char, char> escapes{{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},
                                           {'r', '\r'}, {'t', '\t'}, {'v', '\v'}};
    // The value of the octal digit at `at`, -1 for none.
    const auto octal = [&](qsizetype at) {
        return at < quoted.size() && quoted.at(at) >= '0' && quoted.at(at) <= '7' ? quoted.at(at) - '0' : -1;
    };
    QByteArray name;
    for (qsizetype at = 0; at < quoted.size(); ++at) {
        if (quoted.at(at) != '\\' || at + 1 == quoted.size()) {
            name += quoted.at(at);
        } else if (octal(at + 1) >= 0 && octal(at + 2) >= 0 && octal(at + 3) >= 0) {
            name += char((octal(at + 1) << 6) | (octal(at + 2) << 3) | octal(at + 3));
            at += 3;
        } else {
            ++at;
            name += escapes.value(quoted.at(at), quoted.at(at));
        }
    }
    return QFile::decodeName(name);
}

// The FIFOs and device nodes among the members of the package at the host path
// `package`, named as the package stores them; nullopt when it cannot be listed.
std::optional<QStringList> specialMembers(const QString& package)
{
    const platform::CommandResult listing = platform::runCommand(
        QStringLiteral("tar"),
        {QStringLiteral("-t"), QStringLiteral("-v"), QStringLiteral("--numeric-owner"),
         QStringLiteral("--quoting-style=escape"), QStringLiteral("-f"), package},
        platform::ErrorOutput::Drop, kUnpackLimit);
    if (!listing.succeeded())
        return std::nullopt;
    // "prw-r--r-- 0/0   0 2026-12-31 01:27 name": the type, owner, size (a device's
    // numbers), date and time, then the name.
    static const QRegularExpression special(QStringLiteral(R"(^[pcb]\S+ +\S+ +\S+ +\S+ +\S+ (.+)$)"));
    QStringList members;
    for (const QString& line : QString::fromUtf8(listing.standardOutput).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = special.match(line);
        if (match.hasMatch())
            members << unquotedMemberName(match.captured(1).toUtf8());
    }
    return members;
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

void carryOut(const UpgradeCommand& command)
{
    const QString target = command.directory + QLatin1Char('/') + command.name;
    if (command.install)
        installFile(command.name, target);
    if (command.remove)
        QFile::remove(platform::devicePath(target));
    if (command.makeDir)
        QDir().mkdir(platform::devicePath(command.directory));
    if (command.removeDirectory)
        QDir().rmdir(platform::devicePath(command.directory));
}

}  // namespace

std::optional<UpgradeCommand> readUpgradeCommand(const QString& line)
{
    const QStringList fields = line.split(QLatin1Char(','));
    const QString& command = fields.first();
    UpgradeCommand read;
    read.install = command.contains(QLatin1String("ADD")) || command.contains(QLatin1String("OVERRIGHT"));
    read.remove = command.contains(QLatin1String("DELETE"));
    read.makeDir = command.contains(QLatin1String("MKDIR"));
    read.removeDirectory = command.contains(QLatin1String("RMDIR"));
    if (!read.install && !read.remove && !read.makeDir && !read.removeDirectory)
        return std::nullopt;
    if (fields.size() < 3) {
        qDebug() << "Upgrade: skipping" << line << "- it needs a file name and a target directory";
        return std::nullopt;
    }
    read.name = fields.at(1);
    read.directory = fields.at(2);
    // A relative target would depend on where the application happens to run.
    if (!QDir::isAbsolutePath(read.directory)) {
        qDebug() << "Upgrade: skipping" << line << "- the target directory is not an absolute path";
        return std::nullopt;
    }
    return read;
}

bool SystemUpgradePresent(bool* refused)
{
    static const QRegularExpression newFormat(QStringLiteral("KOLVA4UPDT[A-Za-z0-9]+"));
    static const QRegularExpression oldFormat(QStringLiteral("[A-Za-z]+4UPDT"));

    const QDir pictureRoot(platform::devicePath(kPictureRoot));
    const QFileInfoList files = pictureRoot.entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    QStringList fitting;
    for (const QFileInfo& file : files) {
        // A signature goes with its package and is never one itself.
        if (file.size() == 0 || file.fileName().endsWith(QLatin1String(".sig")))
            continue;
        const QString name = file.fileName();
        if (newFormat.match(name).hasMatch()) {
            qDebug().noquote() << QStringLiteral("KOLVA4 new upgrade file found: \"%1\"").arg(name);
            if (acceptsOldFormat()) {
                qDebug() << "Not a valid upgrade file for old app version. Delete the file";
                QFile::remove(file.absoluteFilePath());
            } else {
                fitting << name;
            }
        } else if (oldFormat.match(name).hasMatch()) {
            qDebug().noquote() << QStringLiteral("KOLVA4 old upgrade file found: \"%1\"").arg(name);
            if (acceptsOldFormat()) {
                fitting << name;
            } else {
                qDebug() << "Not a valid upgrade file for new app version. Delete the file";
                QFile::remove(file.absoluteFilePath());
            }
        }
    }
    if (refused)
        *refused = false;
    upgradeFileName.clear();
    for (auto name = fitting.crbegin(); name != fitting.crend(); ++name) {
        if (refusedPackages().contains(*name))
            continue;
        if (passesChecks(*name)) {
            upgradeFileName = *name;
            return true;
        }
        if (refused)
            *refused = true;
    }
    return false;
}

void forgetRefusedUpgrades()
{
    refusedPackages().clear();
}

void ProcessSystemUpgrade()
{
    qDebug() << "*** System Update File Found. ***";
    if (upgradeFileName.isEmpty() || !passesChecks(upgradeFileName))
        return;
    QDir().mkpath(platform::devicePath(kUnpackFolder));

    // A package tar cannot list installs nothing; it stays for another try.
    const QString package = kPictureRoot + QLatin1Char('/') + upgradeFileName;
    const std::optional<QStringList> special = specialMembers(platform::devicePath(package));
    if (!special) {
        qDebug() << "Upgrade: cannot list" << upgradeFileName << "- nothing is installed";
        return;
    }
    // tar's defaults keep every member inside the folder: leading slashes are
    // dropped and members with ".." are refused. The files become the
    // application's own, and FIFOs and device nodes (which tar makes as root)
    // are left in the package, matched by their exact names.
    QStringList arguments{QStringLiteral("-x"), QStringLiteral("--no-same-owner"),
                          QStringLiteral("--no-same-permissions"), QStringLiteral("--anchored"),
                          QStringLiteral("--no-wildcards")};
    for (const QString& member : *special) {
        qDebug() << "Upgrade: skipping" << member << "- it is not a regular file or a folder";
        arguments << QStringLiteral("--exclude=") + member;
    }
    arguments << QStringLiteral("-f") << platform::devicePath(package) << QStringLiteral("-C")
              << platform::devicePath(kUnpackFolder);
    const platform::CommandResult unpack
        = platform::runCommand(QStringLiteral("tar"), arguments, platform::ErrorOutput::Drop, kUnpackLimit);
    // An unpacking cut off half-way installs nothing; the package stays for another try.
    if (unpack.timedOut) {
        qDebug() << "Upgrade: unpacking" << upgradeFileName << "took too long - nothing is installed";
        removeDir(kUnpackFolder);
        return;
    }

    // Only a regular file is read as the command file: a link could lead anywhere,
    // and reading a FIFO would wait for a writer for good.
    const QFileInfo commandFile(platform::devicePath(kCommandFile));
    if (commandFile.isSymLink() || (commandFile.exists() && !commandFile.isFile())) {
        qDebug() << "Upgrade: the command file is not a regular file - nothing is installed";
        removeDir(kUnpackFolder);
        return;
    }
    QFile commands(commandFile.filePath());
    if (!commands.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug() << commands.errorString();
        return;
    }
    QTextStream lines(&commands);
    QString line;
    while (lines.readLineInto(&line)) {
        if (const std::optional<UpgradeCommand> command = readUpgradeCommand(line))
            carryOut(*command);
    }
    commands.close();

    removeDir(kUnpackFolder);
    QFile::remove(platform::devicePath(package));
    QFile::remove(platform::devicePath(package + QStringLiteral(".sig")));
}
