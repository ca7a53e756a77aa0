#pragma once
// Live view: the camera draws the picture in its display plane; this screen
// owns the left column of capture, zoom, lamp, tools and browser buttons, the
// top bar's lamp, zoom, Wi-Fi and battery indicators, the cable length, the
// damage description, the path line and, while recording, the recording's
// length and the damage catalogue button.

#include "mainwindow/screen.h"

#include <array>

class QPushButton;

class LiveScreen : public Screen {
public:
    using Screen::Screen;

    void enter() override;
    void leave() override;

    // The path line shows the working folder's tail; nothing without a card.
    // The line is shared with the browser's screens: it is shown only here.
    void showFolder(const QString& folder, int tail = kFolderTail);
    void clearFolder();

    void showCableLength(const QString& text);
    QString cableLength() const;
    void showDamageDescription(const QString& text);
    QString damageDescription() const;
    // While streaming the screen and the stream are unzoomed: the label says
    // so, and the zoom shown before comes back once streaming ends.
    void showZoom(const QString& text);
    void showLamp(const QString& text);
    void showCaptureMode(bool video);
    void showHotspotIndicator(bool on);
    void showBatteryIndicator(const QString& picture);

    // The capture pause and the camera failure screen take the left column away.
    void setLeftColumnEnabled(bool enabled);
    void setCardButtonsEnabled(bool enabled);
    // While streaming live view offers no zoom; a recording goes on streaming
    // to the web view from its own encoder.
    void setStreaming(bool streaming);

    // The recording's frames are drawn by the window, over the display plane.
    void showRecordingStarting();
    void showRecording();
    void showRecordingLength(const QString& text);
    void showRecordingEnded();

    void showCameraFailure();

    // The lamp, zoom, capture and browser buttons rest while a dialog is open
    // over live view, and get back the state they had, or, once the screen
    // has changed meanwhile, the state of live view with or without a card.
    void holdControls();
    void releaseControls(bool screenChanged, bool cardInserted);

    static constexpr int kFolderTail = 18;
    // The folder chosen in the folder explorer shows a longer tail.
    static constexpr int kChosenFolderTail = 22;

private:
    std::array<QPushButton*, 6> heldControls() const;

    QString m_pathLine;
    QString m_zoom = QStringLiteral("1.0x");
    std::array<bool, 6> m_heldEnabled{};
    bool m_streaming = false;
    bool m_entered = false;
};
