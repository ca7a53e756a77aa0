/*
 * Turns settings and card figures handed in by the caller into icons, texts and bar values on the
 * form's widgets. No setting is stored here, so a show method can be called alone after one value
 * changes, while fill() runs a set of them from one record. enter() and leave() only switch
 * visibility; filling the page is a separate call. Streaming, the camera type and the system
 * information are not part of fill() and need their own calls.
 */
#include "toolspage.h"

#include "settings/params.h"
#include "storage/dcim.h"
#include "ui_mainwindow.h"

#include <QDateTime>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace {

const QString kGraphics = QStringLiteral(":/MyGraphicResources/graphics/");
const QString kSoftwareVersion = QStringLiteral("5.03");

// `stem` is the picture's name without its state: "btn_tools_microphone" with `on` true loads
// btn_tools_microphone_on.png, so both pictures must exist under that naming.
QIcon onOffIcon(const char* stem, bool on)
{
    return QIcon(kGraphics + QStringLiteral("%1_%2.png").arg(QLatin1String(stem), on ? QStringLiteral("on") : QStringLiteral("off")));
}

// Level 1 is the empty bar and each further level adds 16: 2 gives 16, 6 gives 80. Level 7 would
// give 96, so a result above 90 is raised to 100.
int backlightBar(int value)
{
    const int bar = int((float(value) - 1.0f) * 16.0f);
    return bar > 90 ? 100 : bar;
}

QString minutesText(quint32 minutes)
{
    return QStringLiteral("%1 min").arg(minutes);
}

}  // namespace

// The form must be set up before this runs, as the new button takes one of its frames as parent.
// That frame deletes the button; m_folderReport only points to it.
ToolsPage::ToolsPage(Ui_MainWindow& ui)
    : Screen(ui), m_folderReport(new QPushButton(ui.frm_ToolsMenuButtons))
{
    m_folderReport->setObjectName(QStringLiteral("btn_tools_Folder_Report"));
    m_folderReport->setGeometry(500, 442, 187, 64);
    m_folderReport->setFocusPolicy(Qt::NoFocus);
    m_folderReport->setFlat(true);
    m_folderReport->setIcon(QIcon(kGraphics + QStringLiteral("btn_tools_folder_report.png")));
    m_folderReport->setIconSize(QSize(187, 64));

    // The value labels and bars lie over the right half of their buttons: a
    // gloved finger pressing there means the button.
    for (QWidget* value : ui.frm_ToolsMenuButtons->findChildren<QWidget*>()) {
        // Buttons fail both casts and keep their mouse events. The search runs once, so a label or
        // bar added to the frame later is not covered.
        if (qobject_cast<QLabel*>(value) || qobject_cast<QProgressBar*>(value))
            value->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // This unit has neither a camera-type choice nor Wi-Fi client settings.
    setShown({ui.btn_tools_Select_Camera_Type, ui.lbl_menu_Camera_Type_lineOne, ui.lbl_menu_Camera_Type_lineTwo,
              ui.btn_tools_WiFI_Settings, ui.lbl_menu_Wifi_Info},
             false);
}

void ToolsPage::enter()
{
    // The page replaces the whole live screen, the top bar's indicators aside.
    ui.labelInputVideo->hide();
    setShown({ui.frm_ToolsMenuButtons, ui.btn_menu_BackButton}, true);
    ui.btn_tools_ExitApplication->hide();
}

void ToolsPage::leave()
{
    setShown({ui.frm_ToolsMenuButtons, ui.btn_menu_BackButton}, false);
}

void ToolsPage::fill(const _GlobalSystemSettings& s, const sSDcardInfo& card)
{
    showLanguage(s.LanguageAbbreviation);
    showDateStamp(s.bDateTimeStamp);
    showBacklight(s.LCDBacklightValue);
    showCardCapacity(card);
    showTime();
    showDate();
    showHotspot(s.bWIFIHotSpotActive);
    showMicrophone(s.bMicrophoneActive);
    showAutoShutdown(s);
    showUnitOfMeasure(s.UnitofMeasure == eFeet);
}

void ToolsPage::showDateStamp(bool on)
{
    ui.btn_tools_DateTimeStamp->setIcon(onOffIcon("btn_tools_timedatestamp", on));
}

void ToolsPage::showBacklight(int value)
{
    ui.pb_menu_LCD_Backlight->setValue(backlightBar(value));
}

// The code becomes part of a file name, so each language needs its own btn_tools_lang_ picture in
// the resources.
void ToolsPage::showLanguage(const QString& code)
{
    ui.btn_tools_Set_Language->setIcon(QIcon(kGraphics + QStringLiteral("btn_tools_lang_%1.png").arg(code)));
}

// Streaming needs the hotspot.
void ToolsPage::showHotspot(bool on)
{
    ui.btn_tools_WiFI_Hotspot_On_Off->setIcon(onOffIcon("btn_tools_wifi_hotspot", on));
    ui.btn_tools_Network_Streaming_On_Off->setEnabled(on);
}

void ToolsPage::showStreaming(bool on)
{
    ui.btn_tools_Network_Streaming_On_Off->setIcon(onOffIcon("btn_tools_networkstreaming", on));
}

void ToolsPage::showMicrophone(bool on)
{
    ui.btn_tools_Microphone_On_Off->setIcon(onOffIcon("btn_tools_microphone", on));
}

void ToolsPage::showUnitOfMeasure(bool feet)
{
    ui.lbl_menu_UnitofMeasure_lineOne->setText(feet ? QStringLiteral("ft") : QStringLiteral("m"));
    ui.lbl_menu_UnitofMeasure_lineTwo->setText(feet ? QStringLiteral("m") : QStringLiteral("ft"));
}

void ToolsPage::showCameraTypeChoice(eImagerTypes type)
{
    ui.btn_tools_Select_Camera_Type->setEnabled(CameraHead::kMiniModuleFitted);
    if (CameraHead::kMiniModuleFitted)
        showCameraType(type);
}

// Line one names the type in use, line two the other one. A type outside these three leaves both
// texts as they were.
void ToolsPage::showCameraType(eImagerTypes type)
{
    if (type == e60meter || type == e30meter) {
        ui.lbl_menu_Camera_Type_lineOne->setText(CameraHead::reelName());
        ui.lbl_menu_Camera_Type_lineTwo->setText(QStringLiteral("10m"));
    } else if (type == eMinimodule_10m) {
        ui.lbl_menu_Camera_Type_lineOne->setText(QStringLiteral("10m"));
        ui.lbl_menu_Camera_Type_lineTwo->setText(CameraHead::reelName());
    }
}

bool ToolsPage::showAutoShutdown(const _GlobalSystemSettings& s)
{
    const int idx = s.AutoShutdownIdx;
    // Checked before the table is read; on a bad index the three lines keep their earlier texts.
    if (idx < 0 || idx > kLastAutoShutdownIdx)
        return false;
    const int count = kLastAutoShutdownIdx + 1;
    // The neighbours wrap around: at index 0 this line shows the last option, (0 + count - 1) %
    // count, and at the last index line three shows option 0. Adding count keeps the left operand
    // from going negative, which % would carry into the index.
    ui.lbl_menu_AutoOff_lineOne->setText(minutesText(kAutoShutdownMinutes[(idx + count - 1) % count]));
    ui.lbl_menu_AutoOff_lineTwo->setText(minutesText(kAutoShutdownMinutes[idx]));
    ui.lbl_menu_AutoOff_lineThree->setText(minutesText(kAutoShutdownMinutes[(idx + 1) % count]));
    return true;
}

void ToolsPage::showDate()
{
    ui.lbl_menu_CurrentDate->setText(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
}

void ToolsPage::showTime()
{
    // A snapshot of the clock: the text stays as it is until the next call.
    ui.lbl_menu_CurrentTime->setText(QTime::currentTime().toString(QStringLiteral("hh:mm")));
}

void ToolsPage::showSystemInformation(const SystemInformation& info)
{
    // The address is shown as the web view's page to open, which holds it:
    // the label has room for six lines only.
    ui.lbl_menu_SystemInfo->setText(QStringLiteral("FW: %1\nIP: %2\nWi-FI AP: %3\nWi-FI MAC: %4\nKERNEL: %5\n%6")
                                        .arg(firmwareText(info.boardFirmware), info.pageAddress, info.accessPoint,
                                             info.hardwareAddress, info.kernel, info.camera));
}

QString ToolsPage::firmwareText(const QString& boardFirmware)
{
    return kSoftwareVersion + QLatin1Char('/') + boardFirmware;
}

void ToolsPage::showCardCapacity(const sSDcardInfo& card)
{
    // Blocks of 1 KiB to GiB.
    const auto gigabytes = [](quint64 blocks) {
        // The factor is 1/1048576, so 7864320 blocks become "7.50".
        return QStringLiteral("%1").arg(double(float(blocks) * 9.5367431640625e-7f), 4, 'f', 2, QLatin1Char('0'));
    };
    ui.lbl_menu_Format_Media_Capacity->setText(QStringLiteral("%1/%2 GB").arg(gigabytes(card.avail), gigabytes(card.size)));
    ui.pb_menu_StorageCapacity->setValue(card.percentFull);
}

void ToolsPage::showNoCard()
{
    ui.lbl_menu_Format_Media_Capacity->setText(QStringLiteral("----"));
    ui.pb_menu_StorageCapacity->setValue(0);
}

void ToolsPage::setCardButtonsEnabled(bool enabled)
{
    for (QWidget* w : {ui.btn_menu_FolderOptions, ui.btn_tools_Format_Media, ui.btn_menu_UnmountMedia, m_folderReport})
        w->setEnabled(enabled);
}
