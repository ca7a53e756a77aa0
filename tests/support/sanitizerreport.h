#pragma once
// Reports that a program built with KOLVA_SANITIZE prints on standard error,
// found in what a child process printed.

#include <QByteArray>
#include <QString>

// The first lines of the first sanitizer report in `output`, from the line that
// names the fault; empty when `output` holds none.
QString firstSanitizerReport(const QByteArray& output);
