/*
 * Keeps one auto power-off timer that touches restart, the slots start, stop or hold, and whose
 * expiry logs an event and runs the poweroff command. Touches and the power key arrive through an
 * event filter on the application object itself. init() must run before a countdown is started,
 * since countdownMs() reads the settings through m_pParams. While m_held is set,
 * onInitAutoShutdownTimer() refuses to start the timer.
 */
#include "debounce.h"

#include "platform/commandrunner.h"
#include "settings/params.h"
#include "storage/eventlog.h"

#include <QDebug>
#include <QKeyEvent>

debounce::debounce(int& argc, char** argv)
    : QApplication(argc, argv)
{
    installEventFilter(this);
    // A coarse timer may end a 10-minute countdown up to half a minute early.
    m_AutoShutdownTimer.setTimerType(Qt::PreciseTimer);
}

void debounce::init()
{
    m_pParams = params::getInstance();
    connect(&m_AutoShutdownTimer, &QTimer::timeout, this, &debounce::AutoShutDownExpired);
}

// Index 0 means no auto power-off, so callers test for it first; a table entry of 10 gives 600000
// ms.
int debounce::countdownMs() const
{
    const _GlobalSystemSettings* s = m_pParams->getParams();
    return int(kAutoShutdownMinutes[s->AutoShutdownIdx] * 60000);
}

bool debounce::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
        return false;
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_PowerOff)
            Q_EMIT ProcessSystemShutdown();
        return QObject::eventFilter(watched, event);
    case QEvent::MouseButtonPress:
        // A touch restarts a running countdown at full length and leaves a stopped
        // one stopped. (Qt 6 does not restart a timer whose interval is set to the
        // value it already has.)
        if (m_pParams && m_pParams->getParams()->AutoShutdownIdx != 0) {
            // Holding stops the timer, so a touch during a hold only sets the interval and cannot
            // start the countdown.
            if (m_AutoShutdownTimer.isActive())
                m_AutoShutdownTimer.start(countdownMs());
            else
                m_AutoShutdownTimer.setInterval(countdownMs());
        }
        return false;
    default:
        return QObject::eventFilter(watched, event);
    }
}

void debounce::onInitAutoShutdownTimer()
{
    if (m_held || m_pParams->getParams()->AutoShutdownIdx == 0)
        return;
    m_AutoShutdownTimer.setInterval(countdownMs());
    m_AutoShutdownTimer.start();
}

void debounce::onresetAutoShutdownTimer()
{
    // Index 0 has to stop a countdown already running, which onInitAutoShutdownTimer() would leave
    // going.
    if (m_pParams->getParams()->AutoShutdownIdx != 0)
        onInitAutoShutdownTimer();
    else
        stopAutoShutdownTimer();
}

void debounce::stopAutoShutdownTimer()
{
    m_AutoShutdownTimer.stop();
}

void debounce::holdAutoShutdown(bool held)
{
    if (held == m_held)
        return;
    // Set before the calls below, because onInitAutoShutdownTimer() returns early while m_held is
    // still true.
    m_held = held;
    if (held) {
        qDebug() << "Auto power-off held";
        stopAutoShutdownTimer();
    } else {
        qDebug() << "Auto power-off counts down again";
        onInitAutoShutdownTimer();
    }
}

void debounce::AutoShutDownExpired()
{
    if (m_held)
        return;
    UpdateEventLog(eEventshutdownTimerExpired, QStringLiteral("Shutdown timer expired"));
    qDebug() << "Shutting Down...";
    platform::runCommand(QStringLiteral("poweroff"));
}
