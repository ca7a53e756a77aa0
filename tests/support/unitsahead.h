#pragma once
// Simulated units with the application started ahead of the tests that take
// them: while tests run, the units of the next two start and read their cards
// (a second after start, then a second for the card to settle), so that a
// test seldom waits for the start-up itself. Each test still gets a unit of
// its own.

#include "tests/support/runningunit.h"
#include "tests/support/simfixture.h"

#include <QString>

#include <deque>
#include <memory>

class UnitsAhead {
public:
    // `kolva4` is the application binary.
    explicit UnitsAhead(const QString& kolva4);
    ~UnitsAhead();
    UnitsAhead(const UnitsAhead&) = delete;
    UnitsAhead& operator=(const UnitsAhead&) = delete;

    // A freshly laid-out unit whose application runs and has read the card,
    // another one starting meanwhile. False when it did not get there; what
    // the application printed is then in `app`'s output.
    bool take(std::unique_ptr<SimFixture>* unit, std::unique_ptr<RunningUnit>* app);
    // Ends the units started ahead.
    void clear();

private:
    struct Started {
        std::unique_ptr<SimFixture> unit;
        std::unique_ptr<RunningUnit> app;
    };
    void startNext();

    QString m_kolva4;
    std::deque<Started> m_ahead;
};
