#include "picturelabel.h"

#include <QPainter>
#include <QPixmap>

PictureLabel::PictureLabel(QWidget* parent) : QLabel(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureLabel::showFrame(const QImage& frame, const QRect& section)
{
    if (!pixmap().isNull())
        clear();
    m_frame = frame;
    m_section = section & frame.rect();
    update();
}

QPixmap PictureLabel::picture() const
{
    return showsFrame() ? QPixmap::fromImage(m_frame.copy(m_section)) : pixmap();
}

bool PictureLabel::showsFrame() const
{
    return !m_frame.isNull() && pixmap().isNull();
}

void PictureLabel::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (showsFrame()) {
        // The frame is in the backing store's format: unscaled, it is copied.
        if (m_section.size() != size())
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), m_frame, m_section);
        return;
    }
    // The style sheet's black, which an opaque label does not get drawn.
    painter.fillRect(rect(), Qt::black);
    painter.end();
    QLabel::paintEvent(event);
}
