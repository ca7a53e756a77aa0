#include "brandbase.h"

#include <QPainter>

namespace {

// The picture starts below the base's top band.
constexpr int kPictureTop = 24;

}  // namespace

QImage onBrandBase(const QImage& frame, QImage::Format format)
{
    // Decoded once: every still picture is composed on it.
    static const QImage base(QStringLiteral(":/MyGraphicResources/graphics/orv_brand_base_image.png"));
    QImage picture(base.size(), format);
    QPainter painter(&picture);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(picture.rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(0, 0, base);
    painter.drawImage(0, kPictureTop, frame);
    return picture;
}
