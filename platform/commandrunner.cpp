#include "commandrunner.h"

#include "profile.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdio>

namespace platform {
namespace {

// In simulation a program resolves only inside the simulated root, so no host
// command (poweroff, modprobe, date, ...) can ever be reached by accident.
QString resolveInSimulation(const QString& root, const QString& program)
{
    const QString candidate = program.contains(QLatin1Char('/'))
        ? devicePath(program)
        : root + QStringLiteral("/bin/") + program;
    const QFileInfo info(candidate);
    return info.isFile() && info.isExecutable() ? candidate : QString();
}

}  // namespace

CommandResult runCommand(const QString& program, const QStringList& arguments, ErrorOutput errors)
{
    CommandResult result;
    QProcess process;
    if (errors == ErrorOutput::MergeIntoOutput)
        process.setProcessChannelMode(QProcess::MergedChannels);
    const QString root = simulationRoot();
    QString executable = program;
    if (!root.isEmpty()) {
        executable = resolveInSimulation(root, program);
        if (executable.isEmpty()) {
            std::fprintf(stderr, "Command %s: no stand-in in the simulated unit %s\n",
                         qPrintable(program), qPrintable(root));
            return result;
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KOLVA_SIM_ROOT"), root);
        environment.insert(QStringLiteral("PATH"), root + QStringLiteral("/bin:/usr/bin:/bin"));
        process.setProcessEnvironment(environment);
    }
    process.start(executable, arguments, QIODevice::ReadWrite);
    if (!process.waitForStarted(-1)) {
        std::fprintf(stderr, "Command %s could not be started: %s\n", qPrintable(program),
                     qPrintable(process.errorString()));
        return result;
    }
    process.closeWriteChannel();
    process.waitForFinished(-1);
    result.started = true;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.standardOutput = process.readAllStandardOutput();
    process.readAllStandardError();
    return result;
}

}  // namespace platform
