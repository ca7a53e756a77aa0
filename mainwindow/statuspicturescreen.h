#pragma once
// A status picture over the whole screen, the top bar aside: the card is with
// a USB host, or the battery is about to switch the unit off. Nothing on it
// can be pressed; it goes when the state that put it up ends.

#include "mainwindow/screen.h"

class StatusPictureScreen : public Screen {
public:
    using Screen::Screen;

    void enter() override;
    void leave() override;

    void showPicture(const QString& picture);
    // The live picture still runs in the display plane just above the label:
    // the picture goes over it, under the widgets above the label.
    void showOverLivePicture(const QString& picture);
};
