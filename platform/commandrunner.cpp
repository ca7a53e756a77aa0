#include "commandrunner.h"

#include "profile.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <limits>
#include <memory>

#include <sys/types.h>
#include <unistd.h>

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

// How long a killed command may take to be reaped before it is left to end on its own.
constexpr int kReapMilliseconds = 5000;

int millisecondsLeft(const QDeadlineTimer& deadline)
{
    return int(std::min<qint64>(deadline.remainingTime(), std::numeric_limits<int>::max()));
}

// Kills the command's process group, and with it whatever the command started.
// Before the command has made its group it has started nothing, so killing it
// alone is enough.
void killCommand(QProcess& process)
{
    const pid_t pid = pid_t(process.processId());
    if (pid > 0 && ::kill(-pid, SIGKILL) == 0)
        return;
    process.kill();
}

}  // namespace

CommandResult runCommand(const QString& program, const QStringList& arguments, ErrorOutput errors,
                         std::chrono::milliseconds limit)
{
    CommandResult result;
    const QDeadlineTimer deadline(limit);
    auto process = std::make_unique<QProcess>();
    if (errors == ErrorOutput::MergeIntoOutput)
        process->setProcessChannelMode(QProcess::MergedChannels);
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
        process->setProcessEnvironment(environment);
    }
    // The command leads a process group, so that a kill reaches all it started.
    process->setChildProcessModifier([] { ::setpgid(0, 0); });
    process->start(executable, arguments, QIODevice::ReadWrite);
    if (!process->waitForStarted(millisecondsLeft(deadline)) && process->state() == QProcess::NotRunning) {
        std::fprintf(stderr, "Command %s could not be started: %s\n", qPrintable(program),
                     qPrintable(process->errorString()));
        return result;
    }
    result.started = true;
    process->closeWriteChannel();
    if (!process->waitForFinished(millisecondsLeft(deadline)) && process->state() != QProcess::NotRunning) {
        std::fprintf(stderr, "Command %s did not end within %lld ms and is killed\n", qPrintable(program),
                     static_cast<long long>(limit.count()));
        result.timedOut = true;
        killCommand(*process);
        process->waitForFinished(kReapMilliseconds);
    } else if (process->exitStatus() == QProcess::NormalExit) {
        result.exitCode = process->exitCode();
    }
    result.standardOutput = process->readAllStandardOutput();
    process->readAllStandardError();
    if (process->state() != QProcess::NotRunning) {
        // Stuck in the kernel even when killed, e.g. on a card that does not
        // answer: the screen goes on, and the process is reaped when it ends.
        std::fprintf(stderr, "Command %s does not end even when killed\n", qPrintable(program));
        QObject::connect(process.get(), &QProcess::finished, process.get(), &QObject::deleteLater);
        process.release();
    }
    return result;
}

}  // namespace platform
