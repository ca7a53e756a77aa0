#pragma once
// Makes QThread's blocking sleeps callable from outside a thread class, for the
// one-second pauses of the unit.

#include <QThread>

class Sleeper : public QThread {
public:
    using QThread::msleep;
    using QThread::sleep;
    using QThread::usleep;
};
