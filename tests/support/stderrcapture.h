#pragma once
// Sends everything written to standard error (file descriptor 2) into a
// temporary file while the capture lives, so a test can read the messages.

#include <QString>
#include <QTemporaryFile>

class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // All that was written to standard error so far.
    QString text();

private:
    QTemporaryFile m_file;
    int m_savedStderr = -1;
};
