#pragma once
// Time limits of the tests. A test waits for the event it checks; the limit
// only says when to give up. KOLVA_TEST_TIME_SCALE (default 1) stretches every
// limit for a slow or loaded machine.

#include <QtGlobal>

inline double testTimeScale()
{
    bool ok = false;
    const double scale = qEnvironmentVariable("KOLVA_TEST_TIME_SCALE").toDouble(&ok);
    return ok && scale >= 1.0 ? scale : 1.0;
}

// `ms` stretched by the machine's time scale.
inline int scaledMs(int ms)
{
    return int(ms * testTimeScale());
}
