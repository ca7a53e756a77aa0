#pragma once
// A freshly laid-out simulated unit in a temporary folder, made the running
// profile for as long as the fixture lives.

#include "sim/simunit.h"
#include "tests/support/stderrcapture.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class SimFixture {
public:
    SimFixture();
    ~SimFixture();
    SimFixture(const SimFixture&) = delete;
    SimFixture& operator=(const SimFixture&) = delete;

    // False when the unit could not be laid out (the reason went to stderr).
    bool isValid() const;
    QString root() const;
    QString path(const QString& devicePath) const;
    sim::SimulatedUnit& unit();

    // The commands the stand-ins recorded, one per line, oldest first.
    QStringList commandsLog() const;
    void clearCommandsLog();

private:
    QTemporaryDir m_dir;
    sim::SimulatedUnit m_unit;
    bool m_valid = false;
};
