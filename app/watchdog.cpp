/*
 * Reports readiness to systemd, then notifies it from a repeating timer if its watchdog is
 * enabled.
 */
#include "watchdog.h"

#include <QTimer>

#include <systemd/sd-daemon.h>

#include <algorithm>
#include <cstdint>

Watchdog::Watchdog(QObject* parent)
    : QObject(parent)
{
}

void Watchdog::start()
{
    // Without NOTIFY_SOCKET both calls return at once and send nothing.
    sd_notify(0, "READY=1");
    std::uint64_t intervalUs = 0;
    if (sd_watchdog_enabled(0, &intervalUs) <= 0)
        return;
    m_timer = new QTimer(this);
    // Half the interval, in milliseconds: 10000000 us gives 5000; below 2000 us the division gives
    // 0, raised to 1.
    m_timer->setInterval(std::max<int>(1, int(intervalUs / 2000)));
    connect(m_timer, &QTimer::timeout, this, [] { sd_notify(0, "WATCHDOG=1"); });
    m_timer->start();
    sd_notify(0, "WATCHDOG=1");
}
