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
        if (m_section.size() == size()) {
            painter.drawImage(rect(), m_frame, m_section);
            return;
        }
        // Scaling reads each pixel of the section several times: it is
        // converted to 32-bit RGB once, which the smooth scaling reads fastest.
        const QImage section(m_frame.constScanLine(m_section.top()) + m_section.left() * m_frame.depth() / 8,
                             m_section.width(), m_section.height(), m_frame.bytesPerLine(), m_frame.format());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), section.convertToFormat(QImage::Format_RGB32));
        return;
    }
    // The style sheet's black, which an opaque label does not get drawn.
    painter.fillRect(rect(), Qt::black);
    painter.end();
    QLabel::paintEvent(event);
}
