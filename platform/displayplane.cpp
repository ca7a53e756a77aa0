/*
 * Carries frames from streaming threads to a widget lying directly over the picture widget.
 * present() and withdraw() leave their request in one mutex-guarded slot and queue deliver() on
 * the GUI thread, which empties the slot, then places, shows or hides the plane. A newer frame
 * replaces one not yet delivered, so a slow GUI thread skips frames instead of piling them up.
 * Both do nothing until attach() has made a plane.
 */
#include "displayplane.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QPointer>

#include <utility>

namespace platform {

DisplayPlane::DisplayPlane(QWidget* picture)
    : QWidget(picture->parentWidget() ? picture->parentWidget() : picture)
    , m_picture(picture)
{
    setObjectName(QStringLiteral("displayPlane"));
    // Qt no longer clears the background, so paintEvent() has to cover the whole rectangle, with
    // black when there is no frame.
    setAttribute(Qt::WA_OpaquePaintEvent);
    hide();
}

void DisplayPlane::restack()
{
    if (!m_picture || m_picture == parentWidget()) {
        lower();
        return;
    }
    // The first call brings the plane down to the picture's level, the second puts the picture
    // just beneath it. Siblings above the picture thus stay above the plane; the second call alone
    // would lift the picture over them.
    stackUnder(m_picture);
    m_picture->stackUnder(this);
}

void DisplayPlane::showFrame(const QImage& frame)
{
    m_frame = frame;
    update();
}

void DisplayPlane::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_frame.isNull())
        painter.fillRect(rect(), Qt::black);
    else
        painter.drawImage(rect(), m_frame);
}

namespace displayplane {
namespace {

// Written by sinks' streaming threads and the GUI thread, always under `lock`.
struct HandOff {
    QMutex lock;
    bool attached = false;
    bool wakeUpPending = false;
    bool withdrawn = false;
    QImage frame;
    QRect geometry;
};

HandOff& handOff()
{
    static HandOff state;
    return state;
}

// GUI thread only: the window lets the plane be seen.
bool& shownByWindow()
{
    static bool shown = true;
    return shown;
}

// GUI thread only.
QPointer<DisplayPlane>& plane()
{
    static QPointer<DisplayPlane> current;
    return current;
}

// GUI thread: takes the newest frame (or the withdrawal) and shows it.
void deliver()
{
    HandOff& state = handOff();
    QMutexLocker locker(&state.lock);
    // Cleared under the same lock that takes the frame, so a present() arriving from here on
    // queues a new call.
    state.wakeUpPending = false;
    const QImage frame = std::exchange(state.frame, QImage());
    const QRect geometry = state.geometry;
    const bool withdrawn = std::exchange(state.withdrawn, false);
    locker.unlock();

    DisplayPlane* target = plane();
    if (!target)
        return;
    if ((withdrawn && frame.isNull()) || !shownByWindow()) {
        target->hide();
        target->showFrame(QImage());
        return;
    }
    if (frame.isNull())
        return;
    // `geometry` is relative to the window, the plane's position to its parent: with the parent at
    // (0, 40) in the window, (10, 50) becomes (10, 10).
    const QPoint origin = target->parentWidget()->mapFromGlobal(target->window()->mapToGlobal(geometry.topLeft()));
    const QRect placed(origin, geometry.size());
    if (target->geometry() != placed)
        target->setGeometry(placed);
    if (target->isHidden()) {
        target->restack();
        target->show();
    }
    target->showFrame(frame);
}

// Caller holds the lock.
void wakeGuiThread(HandOff& state)
{
    if (state.wakeUpPending)
        return;
    state.wakeUpPending = true;
    QMetaObject::invokeMethod(QCoreApplication::instance(), &deliver, Qt::QueuedConnection);
}

}  // namespace

void attach(QWidget* picture)
{
    // Must come before the lock is taken: the destroyed handler below locks the same non-recursive
    // mutex and clears `attached`.
    delete plane();
    {
        HandOff& state = handOff();
        QMutexLocker locker(&state.lock);
        state.attached = picture != nullptr;
        state.frame = QImage();
        state.withdrawn = false;
    }
    if (!picture)
        return;
    plane() = new DisplayPlane(picture);
    plane()->restack();
    // The plane goes with its window or with the next attach.
    QObject::connect(plane(), &QObject::destroyed, [] {
        HandOff& state = handOff();
        QMutexLocker locker(&state.lock);
        state.attached = false;
        state.frame = QImage();
    });
}

bool isAttached()
{
    HandOff& state = handOff();
    QMutexLocker locker(&state.lock);
    return state.attached;
}

void present(const QImage& frame, const QRect& geometry)
{
    HandOff& state = handOff();
    QMutexLocker locker(&state.lock);
    if (!state.attached)
        return;
    state.frame = frame;
    state.geometry = geometry;
    state.withdrawn = false;
    wakeGuiThread(state);
}

void withdraw()
{
    HandOff& state = handOff();
    QMutexLocker locker(&state.lock);
    if (!state.attached)
        return;
    state.frame = QImage();
    state.withdrawn = true;
    wakeGuiThread(state);
}

void setShown(bool shown)
{
    // Frames arriving while hidden are taken and discarded by deliver(), so after setShown(true)
    // the plane reappears only with the next frame.
    shownByWindow() = shown;
    if (!shown && plane()) {
        plane()->hide();
        plane()->showFrame(QImage());
    }
}

}  // namespace displayplane
}  // namespace platform
