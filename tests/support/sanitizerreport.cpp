#include "sanitizerreport.h"

#include <QList>

namespace {

// The line each sanitizer starts its report with (UBSan's names the source
// position first).
constexpr const char* kReportStarts[] = {
    "ERROR: AddressSanitizer",
    "ERROR: LeakSanitizer",
    "WARNING: ThreadSanitizer",
    "ERROR: ThreadSanitizer",
    "ERROR: UndefinedBehaviorSanitizer",
    "runtime error:",
};

// Enough for the fault and the first frames of its stack.
constexpr int kReportLines = 16;

}  // namespace

QString firstSanitizerReport(const QByteArray& output)
{
    qsizetype first = -1;
    for (const char* start : kReportStarts) {
        const qsizetype at = output.indexOf(start);
        if (at >= 0 && (first < 0 || at < first))
            first = at;
    }
    if (first < 0)
        return {};
    const qsizetype lineStart = output.lastIndexOf('\n', first) + 1;
    const QList<QByteArray> lines = output.mid(lineStart).split('\n');
    return QString::fromLocal8Bit(lines.mid(0, kReportLines).join('\n')).trimmed();
}
