#pragma once
// A label for a fixed value box: a plain text wider than the box is drawn
// compressed horizontally, down to kMinimumScale, so that it shows whole
// instead of cut at the box's edges. Its height and alignment stay; every
// other label (a text that fits, rich text, a picture) is drawn as QLabel
// draws it.

#include <QLabel>

class FittingLabel : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;

    // Below this the glyphs are no longer readable; a longer text is cut.
    static constexpr qreal kMinimumScale = 0.6;

protected:
    void paintEvent(QPaintEvent* event) override;
};
