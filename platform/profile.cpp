/*
 * Keeps the profile the process runs in and answers questions about paths, upgrade keys, the
 * screen and the SMBus from it. An empty simulation root stands for the unit, and the functions
 * branch on that rather than on a separate flag. The state is one static object without a lock, so
 * it should be set at start-up, before other code or threads ask.
 */
#include "profile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <csignal>

namespace platform {
namespace {

struct Profile {
    QString simulationRoot;
    SmbusBackend smbus = SmbusBackend::Kernel;
};

// Built on first use, so it is ready even for a caller that runs during static initialisation.
Profile& profile()
{
    static Profile p;
    return p;
}

}  // namespace

void selectProfile(const QStringList& arguments)
{
    const qsizetype option = arguments.indexOf(QStringLiteral("--sim-root"));
    // The argument wins over the environment. A "--sim-root" without a value after it counts as
    // absent.
    if (option >= 0 && option + 1 < arguments.size()) {
        useSimulationRoot(arguments.at(option + 1));
        return;
    }
    const QString fromEnvironment = qEnvironmentVariable("KOLVA_SIM_ROOT");
    if (!fromEnvironment.isEmpty())
        useSimulationRoot(fromEnvironment);
    else
        useUnitProfile();
}

void useSimulationRoot(const QString& root)
{
    // Made absolute so that a later change of working directory does not move the root.
    profile().simulationRoot = QDir(root).absolutePath();
    profile().smbus = SmbusBackend::RegisterFile;
}

void useUnitProfile()
{
    profile() = Profile{};
}

QString simulationRoot()
{
    return profile().simulationRoot;
}

QString devicePath(const QString& path)
{
    const QString& root = profile().simulationRoot;
    if (root.isEmpty() || !path.startsWith(QLatin1Char('/')))
        return path;
    // A path already inside the simulated unit is mapped once only.
    QStringView unitPath = path;
    // The added slash keeps "/tmp/sim2/x" from counting as inside the root "/tmp/sim".
    if (path == root || path.startsWith(root + QLatin1Char('/')))
        unitPath = unitPath.mid(root.size());
    // ".." never climbs above the simulated root.
    QStringList segments;
    for (const QStringView segment : unitPath.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // With the root "/tmp/sim", "/media/../../etc/x" drops "media", finds nothing left to
        // drop, and ends as "/tmp/sim/etc/x".
        if (segment == u"..") {
            if (!segments.isEmpty())
                segments.removeLast();
        } else if (segment != u".") {
            segments.append(segment.toString());
        }
    }
    return segments.isEmpty() ? root : root + QLatin1Char('/') + segments.join(QLatin1Char('/'));
}

QStringList standInUpgradeKeys()
{
    if (profile().simulationRoot.isEmpty())
        return {};
    QFile key(profile().simulationRoot + QStringLiteral("/sim/upgrade/signing.pub"));
    if (!key.open(QIODevice::ReadOnly))
        return {};
    return {QString::fromLatin1(key.readAll().trimmed())};
}

void selectDisplayPlatform()
{
    if (profile().simulationRoot.isEmpty() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "linuxfb");
}

bool applicationOwnsTheScreen()
{
    return profile().simulationRoot.isEmpty();
}

namespace {
QString processIdFile()
{
    return profile().simulationRoot + QStringLiteral("/run/kolva4.pid");
}
}  // namespace

void announceRunningApplication()
{
    if (profile().simulationRoot.isEmpty())
        return;
    // A write beyond the limit fails with EFBIG, as a failing card's does,
    // rather than ending the application.
    std::signal(SIGXFSZ, SIG_IGN);
    // QFile does not create missing folders, so "run" has to exist before the open.
    QDir().mkpath(profile().simulationRoot + QStringLiteral("/run"));
    QFile file(processIdFile());
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QByteArray::number(QCoreApplication::applicationPid()) + '\n');
}

void withdrawRunningApplication()
{
    // With an empty root the name would be the real "/run/kolva4.pid", hence the check.
    if (!profile().simulationRoot.isEmpty())
        QFile::remove(processIdFile());
}

SmbusBackend smbusBackend()
{
    return profile().smbus;
}

void setSmbusBackend(SmbusBackend backend)
{
    // Lasts until a profile is next selected, as that sets the back end again.
    profile().smbus = backend;
}

}  // namespace platform
