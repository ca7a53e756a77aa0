#pragma once
// The label of the picture area. It shows a status or saved picture as a
// QLabel does (scaled to the label, on black), or a recorded or played frame,
// drawn straight from the frame slot's image with its section scaled to the
// label: no pixmap is made of a frame unless someone asks for the picture.
// The label is opaque, so nothing beneath it is drawn again with each frame.

#include <QImage>
#include <QLabel>
#include <QRect>

class PictureLabel : public QLabel {
    Q_OBJECT

public:
    explicit PictureLabel(QWidget* parent = nullptr);

    // Shows `section` of `frame` until the next frame or pixmap. The image is
    // not copied: its pixels must stay as they are while it is shown.
    void showFrame(const QImage& frame, const QRect& section);
    // What the label shows, at the size of its source: the frame's section
    // or the pixmap.
    QPixmap picture() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // A pixmap set after the frame replaces it.
    bool showsFrame() const;

    QImage m_frame;
    QRect m_section;
};
