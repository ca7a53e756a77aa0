#pragma once
// The display plane of a host: the widget the live picture is drawn on,
// directly above the picture widget of its window, and the hand-off that brings frames to it from a sink's
// streaming thread (only the newest frame is kept, one wake-up at a time).

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QWidget>

class QPaintEvent;

namespace platform {

class DisplayPlane : public QWidget {
public:
    explicit DisplayPlane(QWidget* picture);

    // Back directly above the picture widget, below whatever lies above it.
    void restack();

    void showFrame(const QImage& frame);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QWidget> m_picture;
    QImage m_frame;
};

namespace displayplane {

// GUI thread: frames go to a plane above `picture` from now on; null detaches.
void attach(QWidget* picture);

// Any thread: whether a window takes frames (without one a sink drops them).
bool isAttached();

// Any thread: shows `frame` in `geometry` (window coordinates), replacing a
// frame not yet drawn.
void present(const QImage& frame, const QRect& geometry);

// Any thread: the sink stopped; the plane is hidden until the next frame.
void withdraw();

// GUI thread: off hides the plane at once and drops the frames that come
// until it is on again.
void setShown(bool shown);

}  // namespace displayplane
}  // namespace platform
