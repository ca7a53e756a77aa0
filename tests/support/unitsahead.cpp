/*
 * Keeps a queue of started units and hands out the oldest, filling the queue first so that others
 * go on starting meanwhile.
 */
#include "unitsahead.h"

namespace {

// Units started ahead of the one taken.
constexpr std::size_t kAhead = 2;

}  // namespace

UnitsAhead::UnitsAhead(const QString& kolva4)
    : m_kolva4(kolva4)
{
}

UnitsAhead::~UnitsAhead()
{
    clear();
}

bool UnitsAhead::take(std::unique_ptr<SimFixture>* unit, std::unique_ptr<RunningUnit>* app)
{
    // Fills up to three entries with kAhead at 2: one is handed over, two stay ahead.
    while (m_ahead.size() <= kAhead)
        startNext();
    *unit = std::move(m_ahead.front().unit);
    *app = std::move(m_ahead.front().app);
    m_ahead.pop_front();
    return (*unit)->isValid() && (*app)->waitUntilAnswering() && (*app)->waitForCardRead();
}

void UnitsAhead::clear()
{
    // Each application ends before its unit's folder goes.
    for (Started& started : m_ahead)
        started.app.reset();
    m_ahead.clear();
}

void UnitsAhead::startNext()
{
    Started started;
    started.unit = std::make_unique<SimFixture>();
    started.app = std::make_unique<RunningUnit>(started.unit->root(), m_kolva4);
    // An invalid unit is queued without a launch; take() then returns false through isValid().
    if (started.unit->isValid())
        started.app->launch();
    m_ahead.push_back(std::move(started));
}
