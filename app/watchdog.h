#pragma once
// The service manager's watchdog: when the application runs as a service with
// a watchdog (WATCHDOG_USEC in its environment), it says it is ready once the
// window is up and then sends WATCHDOG=1 from the GUI thread's event loop at
// half the interval. A loop stuck for longer than the interval sends nothing,
// and the service manager restarts the unit. Without a watchdog nothing runs.

#include <QObject>

class QTimer;

class Watchdog : public QObject {
    Q_OBJECT

public:
    explicit Watchdog(QObject* parent = nullptr);

    // Tells the service manager the application is up and starts the
    // notifications the watchdog asks for.
    void start();

private:
    QTimer* m_timer = nullptr;
};
