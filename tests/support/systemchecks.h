#pragma once
// Time passing on a running unit, as its screen shows it rather than a clock.

#include "sim/simunit.h"
#include "tests/support/runningunit.h"
#include "tests/support/timescale.h"

#include <QTest>
#include <QTime>

// Lets `count` calls of the unit's 200 ms check pass, each seen on the screen
// as a new cable length (in metres, as a new unit shows it): from the first
// to the last, the unit's timers ran for (count - 1) periods of the check at
// least, its 40 ms frame tick among them. The cable is left where it was moved.
inline bool letSystemChecksPass(RunningUnit& app, sim::SimulatedUnit& unit, int count)
{
    const auto shown = [](int centimetres) {
        return QStringLiteral("%1.%2 m").arg(centimetres / 100).arg(centimetres % 100, 2, 10, QLatin1Char('0'));
    };
    const QString before = app.textOf(QStringLiteral("lbl_CableLength"));
    int centimetres = 7;
    for (int seen = 0; seen < count; ++seen) {
        centimetres += shown(centimetres + 100) == before ? 200 : 100;
        if (!unit.setBoard(QStringLiteral("cable"), centimetres))
            return false;
        if (!QTest::qWaitFor([&] { return app.textOf(QStringLiteral("lbl_CableLength")) == shown(centimetres); },
                             scaledMs(3000)))
            return false;
    }
    return true;
}

// The length of the running recording as the screen shows it, in whole
// seconds; -1 when it shows none. The screen may skip a second on a busy
// machine, so a test waits for a length reached rather than for one shown.
inline int recordingSecondsShown(RunningUnit& app)
{
    const QTime shown =
        QTime::fromString(app.textOf(QStringLiteral("lbl_VideoLengthIndicator")), QStringLiteral("hh:mm:ss"));
    return shown.isValid() ? shown.msecsSinceStartOfDay() / 1000 : -1;
}
