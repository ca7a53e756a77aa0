/*
 * Runs the widgets around the live picture, which the display sink draws on its own plane. Some
 * values can change while another screen is up, so the path line is kept here and put back by
 * enter, and the zoom text is kept while streaming shows a fixed one. Recording moves through
 * showRecordingStarting, showRecording and showRecordingEnded, which change the capture button and
 * lock the others. holdControls and releaseControls work as a pair around a time when the controls
 * must not respond.
 */
#include "livescreen.h"

#include "platform/gstplatform.h"
#include "ui_mainwindow.h"

#include <QIcon>
#include <QPixmap>

namespace {

const QString kGraphics = QStringLiteral(":/MyGraphicResources/graphics/");

QIcon graphic(const char* name)
{
    return QIcon(kGraphics + QLatin1String(name));
}

}  // namespace

void LiveScreen::enter()
{
    // showFolder and clearFolder change the path line's visibility only while this is set, so a
    // call made off screen does not disturb another screen's layout.
    m_entered = true;
    platform::showDisplayPlane(true);
    // The live display sink draws the picture; the label only keeps its place.
    ui.labelInputVideo->setGeometry(80, 24, 720, 576);
    ui.labelInputVideo->hide();
    setShown({ui.frm_LiveMenuButtons_Left, ui.btn_menu_CaptureModeSelect, ui.btn_menu_zoom_plus, ui.btn_menu_zoom_minus,
              ui.btn_menu_Capture, ui.btn_menu_LED_plus, ui.btn_menu_LED_minus, ui.btn_menu_Tools, ui.btn_menu_Thumbnails,
              ui.lbl_BatteryIndicator, ui.lbl_LEDLevel, ui.lbl_LEDLevelIndicator, ui.lbl_ZoomLevel, ui.lbl_ZoomLevelIndicator,
              ui.lbl_WiFiIndicator, ui.lbl_CableLengthIndicator, ui.lbl_CableLength, ui.lbl_DamageCatelogText},
             true);
    // The browser writes its page number into this same label, so the folder text has to be put
    // back on each entry.
    ui.lbl_CurrentFilenameandPath->setText(m_pathLine);
    ui.lbl_CurrentFilenameandPath->setVisible(!m_pathLine.isEmpty());
}

void LiveScreen::leave()
{
    m_entered = false;
    platform::showDisplayPlane(false);
    hideSaved();
    // The recording length and damage button are hidden here but not shown by enter; the recording
    // methods bring them up.
    setShown({ui.frm_LiveMenuButtons_Left, ui.lbl_CableLengthIndicator, ui.lbl_CableLength, ui.lbl_DamageCatelogText,
              ui.lbl_CurrentFilenameandPath, ui.frm_VideoLengthIndicator, ui.btn_DamageCatelog},
             false);
}

void LiveScreen::showFolder(const QString& folder, int tail)
{
    m_pathLine = pathLineText(folder, tail);
    ui.lbl_CurrentFilenameandPath->setText(m_pathLine);
    if (m_entered)
        ui.lbl_CurrentFilenameandPath->show();
}

void LiveScreen::clearFolder()
{
    // The label keeps its old text, hidden; the empty m_pathLine makes the next enter clear it and
    // leave it hidden.
    m_pathLine.clear();
    if (m_entered)
        ui.lbl_CurrentFilenameandPath->hide();
}

void LiveScreen::showCableLength(const QString& text)
{
    ui.lbl_CableLength->setText(text);
}

QString LiveScreen::cableLength() const
{
    // The label is the only store for this value, so callers get the text exactly as last shown.
    return ui.lbl_CableLength->text();
}

void LiveScreen::showDamageDescription(const QString& text)
{
    ui.lbl_DamageCatelogText->setText(text);
}

QString LiveScreen::damageDescription() const
{
    return ui.lbl_DamageCatelogText->text();
}

void LiveScreen::showZoom(const QString& text)
{
    // Remembered even while streaming: a change to "2.0x" leaves "1.0x" on screen until
    // setStreaming(false) shows it.
    m_zoom = text;
    if (!m_streaming)
        ui.lbl_ZoomLevel->setText(text);
}

void LiveScreen::showLamp(const QString& text)
{
    ui.lbl_LEDLevel->setText(text);
}

void LiveScreen::showCaptureMode(bool video)
{
    ui.btn_menu_CaptureModeSelect->setIcon(graphic(video ? "btn_capturemode_video.png" : "btn_capturemode_still.png"));
}

void LiveScreen::showHotspotIndicator(bool on)
{
    ui.lbl_WiFiIndicator->setPixmap(QPixmap(kGraphics + (on ? QStringLiteral("ind_WIFI_active.png") : QStringLiteral("ind_WIFI_inactive.png"))));
}

void LiveScreen::showBatteryIndicator(const QString& picture)
{
    ui.lbl_BatteryIndicator->setPixmap(QPixmap(kGraphics + picture));
}

void LiveScreen::setLeftColumnEnabled(bool enabled)
{
    // Disabling the frame also disables the widgets inside it, while Qt remembers which of them
    // were switched off on their own.
    ui.frm_LiveMenuButtons_Left->setEnabled(enabled);
}

void LiveScreen::setCardButtonsEnabled(bool enabled)
{
    for (QWidget* w : {ui.btn_menu_Thumbnails, ui.btn_menu_Capture, ui.btn_menu_CaptureModeSelect})
        w->setEnabled(enabled);
}

void LiveScreen::setStreaming(bool streaming)
{
    m_streaming = streaming;
    // The flag is already updated, so showZoom calls from here on follow the new state; ending the
    // stream restores the latest zoom text, not the one from its start.
    ui.lbl_ZoomLevel->setText(streaming ? QStringLiteral("1.0x") : m_zoom);
    for (QWidget* w : {ui.btn_menu_zoom_plus, ui.btn_menu_zoom_minus})
        w->setEnabled(!streaming);
}

void LiveScreen::showRecordingStarting()
{
    // A black cover the size of the picture. showRecording and showRecordingEnded leave it up;
    // enter hides the label again.
    QPixmap black(720, 576);
    black.fill(Qt::black);
    ui.labelInputVideo->setPixmap(black);
    ui.labelInputVideo->show();
    ui.btn_DamageCatelog->show();
}

void LiveScreen::showRecording()
{
    // Set before the frame is shown, so the previous recording's length does not appear for a
    // moment.
    ui.lbl_VideoLengthIndicator->setText(QStringLiteral("00:00:00"));
    ui.frm_VideoLengthIndicator->show();
    ui.btn_menu_Capture->setIcon(graphic("btn_stop.png"));
    // The capture button stays out of this list because it now stops the recording.
    for (QWidget* w : {ui.btn_menu_Thumbnails, ui.btn_menu_Tools, ui.btn_menu_CaptureModeSelect})
        w->setEnabled(false);
}

void LiveScreen::showRecordingLength(const QString& text)
{
    ui.lbl_VideoLengthIndicator->setText(text);
}

void LiveScreen::showRecordingEnded()
{
    ui.btn_menu_Capture->setIcon(graphic("btn_capture_active.png"));
    ui.frm_VideoLengthIndicator->hide();
    ui.btn_DamageCatelog->hide();
    // Enabled whatever their state was before recording. If no card is in,
    // setCardButtonsEnabled(false) has to come after this call.
    for (QWidget* w : {ui.btn_menu_Thumbnails, ui.btn_menu_Tools, ui.btn_menu_CaptureModeSelect})
        w->setEnabled(true);
}

void LiveScreen::showCameraFailure()
{
    // Live view hides the label while the camera draws; the picture must be seen.
    ui.labelInputVideo->setPixmap(QPixmap(kGraphics + QStringLiteral("critical_system_error_bg.png")));
    ui.labelInputVideo->show();
    ui.frm_LiveMenuButtons_Left->setEnabled(false);
    ui.btn_tools_Reset_Meter_Counter->setEnabled(false);
    ui.lbl_CurrentFilenameandPath->setText(QString());
    // Hidden rather than emptied, so damageDescription still returns the text and enter shows it
    // again.
    ui.lbl_DamageCatelogText->hide();
}

// The order matters: m_heldEnabled is matched to these buttons by index, in holding and in
// releasing.
std::array<QPushButton*, 6> LiveScreen::heldControls() const
{
    return {ui.btn_menu_LED_plus, ui.btn_menu_LED_minus, ui.btn_menu_zoom_plus, ui.btn_menu_zoom_minus, ui.btn_menu_Capture,
            ui.btn_menu_Thumbnails};
}

void LiveScreen::holdControls()
{
    const std::array<QPushButton*, 6> controls = heldControls();
    for (size_t i = 0; i < controls.size(); ++i) {
        // Must be read before the button is disabled. A second hold without a release between
        // would store false for all six, and the real states would be lost.
        m_heldEnabled[i] = controls[i]->isEnabled();
        controls[i]->setEnabled(false);
    }
}

void LiveScreen::releaseControls(bool screenChanged, bool cardInserted)
{
    const std::array<QPushButton*, 6> controls = heldControls();
    // On the same screen each button gets its old state back, so one that was off stays off. After
    // a screen change the stored states no longer apply and all are enabled.
    for (size_t i = 0; i < controls.size(); ++i)
        controls[i]->setEnabled(screenChanged || m_heldEnabled[i]);
    // Takes back the two that need a card. Without a screen change `cardInserted` has no effect,
    // and the stored states alone decide.
    if (screenChanged && !cardInserted) {
        ui.btn_menu_Capture->setEnabled(false);
        ui.btn_menu_Thumbnails->setEnabled(false);
    }
}
