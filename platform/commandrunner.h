#pragma once
// The one way the application runs an operating-system command: a program and
// its arguments, never a shell line built from data. The caller blocks until the
// command ends, as the unit's operations expect.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace platform {

struct CommandResult {
    bool started = false;        // false: no such program (or no stand-in in simulation)
    int exitCode = -1;           // meaningful only when started
    QByteArray standardOutput;   // standard error is read and dropped unless merged
};

// What becomes of a command's standard error: dropped, or merged into the
// output where a tool writes its report there.
enum class ErrorOutput { Drop, MergeIntoOutput };

// `program` is a bare name (looked up on PATH on the unit, among the stand-ins of
// the simulated unit otherwise) or an absolute device path such as a mode script.
CommandResult runCommand(const QString& program, const QStringList& arguments = {},
                         ErrorOutput errors = ErrorOutput::Drop);

}  // namespace platform
