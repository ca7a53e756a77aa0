#include "fittinglabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QtMath>

#include <algorithm>

void FittingLabel::paintEvent(QPaintEvent* event)
{
    const QString shown = text();
    const bool plain = textFormat() == Qt::PlainText
        || (textFormat() == Qt::AutoText && !Qt::mightBeRichText(shown));
    const QRect box = contentsRect().marginsRemoved(QMargins(margin(), margin(), margin(), margin()));
    const qreal advance = QFontMetricsF(font()).horizontalAdvance(shown);
    if (shown.isEmpty() || !plain || wordWrap() || advance <= box.width()) {
        QLabel::paintEvent(event);
        return;
    }

    const qreal scale = std::max(kMinimumScale, box.width() / advance);
    QPainter painter(this);
    drawFrame(&painter);
    // Laid out in a box as wide as the text at full size, then squeezed into
    // the label's box from its left edge; the alignment places the text in
    // that wider box as QLabel would in its own.
    painter.translate(box.left(), 0);
    painter.scale(scale, 1.0);
    const QRect wide(0, box.top(), qCeil(box.width() / scale), box.height());
    style()->drawItemText(&painter, wide, int(QStyle::visualAlignment(layoutDirection(), alignment())), palette(),
                          isEnabled(), shown, foregroundRole());
}
