#pragma once
// The one way the application runs an operating-system command: a program and
// its arguments, never a shell line built from data. The caller blocks until the
// command ends, as the unit's operations expect, but never longer than a limit.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>

namespace platform {

struct CommandResult {
    bool started = false;        // false: no such program (or no stand-in in simulation)
    int exitCode = -1;           // meaningful only when started; -1 when killed by a signal
    bool timedOut = false;       // the limit passed and the command was killed
    QByteArray standardOutput;   // standard error is read and dropped unless merged

    // Ran to its end and said so.
    bool succeeded() const { return started && !timedOut && exitCode == 0; }
};

// What becomes of a command's standard error: dropped, or merged into the
// output where a tool writes its report there.
enum class ErrorOutput { Drop, MergeIntoOutput };

// The screen waits while a command runs, so a stuck command must not hold it for
// good; ordinary tools end well within this. Slow jobs give a limit of their own.
inline constexpr std::chrono::milliseconds kDefaultCommandLimit = std::chrono::seconds(20);
// Writing out what a card still holds in cache (sync, umount) after long recordings.
inline constexpr std::chrono::milliseconds kCardFlushLimit = std::chrono::seconds(60);

// `program` is a bare name (looked up on PATH on the unit, among the stand-ins of
// the simulated unit otherwise) or an absolute device path such as a mode script.
// When `limit` passes, the command and every process it started are killed.
CommandResult runCommand(const QString& program, const QStringList& arguments = {},
                         ErrorOutput errors = ErrorOutput::Drop,
                         std::chrono::milliseconds limit = kDefaultCommandLimit);

}  // namespace platform
