/*
 * Draws damage marks over a progress bar without subclassing it, by filtering the bar's events.
 * show() stores the marks and asks for a repaint; the filter then paints them on top of the bar
 * and turns a press near one into markTouched.
 */
#include "mainwindow/playbackmarks.h"

#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>

namespace {

// A fingertip on the 192-pixel bar: a touch this close to a mark takes it.
constexpr int kTouchReach = 12;
constexpr int kMarkWidth = 3;
const QColor kMarkColour(255, 170, 0);

}  // namespace

PlaybackMarks::PlaybackMarks(QProgressBar* bar) : QObject(bar), m_bar(bar)
{
    m_bar->installEventFilter(this);
}

void PlaybackMarks::show(const QList<DamageMark>& marks, qint64 durationMs)
{
    // Without a positive duration no marks are kept, so xOf() never divides by zero.
    m_marks = durationMs > 0 ? marks : QList<DamageMark>();
    m_durationMs = durationMs;
    m_bar->update();
}

int PlaybackMarks::xOf(const DamageMark& mark) const
{
    const qint64 at = qBound<qint64>(0, mark.atMs, m_durationMs);
    // On a 192-pixel bar a mark at 30000 ms of 60000 lands at 30000 * 191 / 60000 = 95.
    return int(at * (m_bar->width() - 1) / m_durationMs);
}

bool PlaybackMarks::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_bar || m_marks.isEmpty())
        return false;
    if (event->type() == QEvent::Paint) {
        // The bar paints itself first (QObject::event is the public way in).
        static_cast<QObject*>(m_bar)->event(event);
        QPainter painter(m_bar);
        for (const DamageMark& mark : m_marks)
            painter.fillRect(xOf(mark) - kMarkWidth / 2, 0, kMarkWidth, m_bar->height(), kMarkColour);
        // Passing the event on would let the bar paint again over the marks.
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        const int x = static_cast<QMouseEvent*>(event)->position().toPoint().x();
        const DamageMark* nearest = nullptr;
        for (const DamageMark& mark : m_marks) {
            if (!nearest || qAbs(xOf(mark) - x) < qAbs(xOf(*nearest) - x))
                nearest = &mark;
        }
        if (qAbs(xOf(*nearest) - x) <= kTouchReach)
            Q_EMIT markTouched(nearest->atMs);
        // A press out of reach of the marks is swallowed too.
        return true;
    }
    return false;
}
