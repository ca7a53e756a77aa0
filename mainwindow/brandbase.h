#pragma once
// A saved picture's frame: the brand base with its top band, a 720 x 576
// picture below the band.

#include <QImage>

// `frame` on the brand base, in `format`.
QImage onBrandBase(const QImage& frame, QImage::Format format);
