#pragma once
// A burnt-in text read back from a bright picture: the dark band it lies on
// and the white glyphs on that band.

#include <QImage>
#include <QRect>
#include <QString>

struct TextBand {
    QRect band;  // bounding box of the dark pixels; empty when there are none
    int darkPixels = 0;
    QRect glyphs;  // bounding box of the white pixels inside the band
    int glyphPixels = 0;

    // Dark for the most part, with white glyphs that keep clear of its edges:
    // the picture touches no glyph. A thin outline leaves the picture showing
    // between the glyphs, and no band at all leaves them white on white.
    bool reads() const
    {
        return !band.isEmpty() && darkPixels * 10 >= band.width() * band.height() * 6 && glyphPixels >= 100
               && band.adjusted(2, 2, -2, -2).contains(glyphs);
    }
};

inline TextBand readTextBand(const QImage& picture, const QRect& region)
{
    TextBand text;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            if (qGray(picture.pixel(x, y)) < 100)
                text.band |= QRect(x, y, 1, 1);
    for (int y = text.band.top(); y <= text.band.bottom(); ++y)
        for (int x = text.band.left(); x <= text.band.right(); ++x) {
            const int grey = qGray(picture.pixel(x, y));
            text.darkPixels += grey < 100;
            if (grey > 200) {
                text.glyphs |= QRect(x, y, 1, 1);
                ++text.glyphPixels;
            }
        }
    return text;
}

// For a failure message.
inline QString describe(const TextBand& text)
{
    const auto box = [](const QRect& r) {
        return QStringLiteral("%1,%2 to %3,%4").arg(r.left()).arg(r.top()).arg(r.right()).arg(r.bottom());
    };
    return QStringLiteral("band %1 with %2 dark pixels, %3 glyph pixels %4")
        .arg(box(text.band))
        .arg(text.darkPixels)
        .arg(text.glyphPixels)
        .arg(box(text.glyphs));
}
