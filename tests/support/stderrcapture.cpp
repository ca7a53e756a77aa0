/*
 * Swaps descriptor 2 for a temporary file, keeping a duplicate of the original so that the
 * destructor can put it back.
 */
#include "stderrcapture.h"

#include <cstdio>
#include <unistd.h>

StderrCapture::StderrCapture()
{
    if (!m_file.open())
        return;
    // Text still buffered belongs to the old target and must leave before the swap.
    std::fflush(stderr);
    m_savedStderr = ::dup(STDERR_FILENO);
    if (m_savedStderr >= 0)
        ::dup2(m_file.handle(), STDERR_FILENO);
}

StderrCapture::~StderrCapture()
{
    if (m_savedStderr < 0)
        return;
    std::fflush(stderr);
    ::dup2(m_savedStderr, STDERR_FILENO);
    ::close(m_savedStderr);
}

QString StderrCapture::text()
{
    std::fflush(stderr);
    QFile written(m_file.fileName());
    return written.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(written.readAll()) : QString();
}
