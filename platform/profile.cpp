#include "profile.h"

#include <QDir>

namespace platform {
namespace {

struct Profile {
    QString simulationRoot;
    SmbusBackend smbus = SmbusBackend::Kernel;
};

Profile& profile()
{
    static Profile p;
    return p;
}

}  // namespace

void selectProfile(const QStringList& arguments)
{
    const qsizetype option = arguments.indexOf(QStringLiteral("--sim-root"));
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
    if (path == root || path.startsWith(root + QLatin1Char('/')))
        unitPath = unitPath.mid(root.size());
    // ".." never climbs above the simulated root.
    QStringList segments;
    for (const QStringView segment : unitPath.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (segment == u"..") {
            if (!segments.isEmpty())
                segments.removeLast();
        } else if (segment != u".") {
            segments.append(segment.toString());
        }
    }
    return segments.isEmpty() ? root : root + QLatin1Char('/') + segments.join(QLatin1Char('/'));
}

SmbusBackend smbusBackend()
{
    return profile().smbus;
}

void setSmbusBackend(SmbusBackend backend)
{
    profile().smbus = backend;
}

}  // namespace platform
