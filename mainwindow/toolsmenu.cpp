// The tools page: filling it from the settings record, the system information
// and card capacity it shows, and its buttons. A setting button changes the
// record first, then brings its icon or labels, the hardware and the settings
// file in line with it.

#include "mainwindow.h"

#include "dialogs/setdate.h"
#include "dialogs/settime.h"
#include "hardware/hardware.h"
#include "hardware/i2c.h"
#include "media/gst_videoinput.h"
#include "platform/commandrunner.h"
#include "platform/profile.h"
#include "settings/params.h"
#include "storage/dcim.h"
#include "storage/eventlog.h"
#include "ui_mainwindow.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QIcon>
#include <QPixmap>

namespace {

const QString kGraphics = QStringLiteral(":/MyGraphicResources/graphics/");
const QString kSoftwareVersion = QStringLiteral("5.03");
// The backlight button steps through 2 to 7 and then starts again at 2, so it does not set 0 or 1.
constexpr quint8 kBacklightLowest = 2;
constexpr quint8 kBacklightHighest = 7;
// Both the language button and the catalogue reset take this as the upper limit. A language added
// behind it needs a new limit and a row in kCatalogues.
constexpr int kLastLanguage = eChinese;
// The options are indexed 0 to 3; the wrap-around and the neighbours in showAutoShutdownLines()
// count on four of them.
constexpr qint8 kLastAutoShutdownIdx = 3;
// The path line shows this much of the folder below the picture root.
constexpr int kFolderTailLength = 22;

// logName goes into the event log. code is the part of the file name that tells the catalogues
// apart, so it has to match the resource files, as "se" for Swedish and "jp" for Japanese do.
struct FactoryCatalogue {
    const char* logName;
    const char* code;
};

// Indexed by eLanguages.
const FactoryCatalogue kCatalogues[] = {
    {"English", "en"}, {"German", "de"},  {"Spanish", "es"},  {"French", "fr"},   {"Italian", "it"},
    {"Dutch", "nl"},   {"Polish", "pl"},  {"Russian", "ru"},  {"Finnish", "fi"},  {"Swedish", "se"},
    {"Danish", "da"},  {"Japanese", "jp"}, {"Turkish", "tr"}, {"Hungarian", "hu"}, {"Chinese", "zh"},
};

QIcon graphic(const QString& name)
{
    return QIcon(kGraphics + name);
}

// The stem and the state make up the file name: "btn_tools_microphone" and true give
// "btn_tools_microphone_on.png". Both pictures have to exist under that pattern.
QIcon onOffIcon(const char* stem, bool on)
{
    return graphic(QStringLiteral("%1_%2.png").arg(QLatin1String(stem), on ? QStringLiteral("on") : QStringLiteral("off")));
}

QIcon languageIcon(const QString& code)
{
    return graphic(QStringLiteral("btn_tools_lang_%1.png").arg(code));
}

// Turns a backlight step into per cent of the bar, 16 for each step above 1: 2 gives 16 and 6
// gives 80. The highest step, 7, would give 96 and is raised to 100 so that the bar looks full.
int backlightBar(quint8 value)
{
    const int bar = int((float(value) - 1.0f) * 16.0f);
    return bar > 90 ? 100 : bar;
}

QString minutesText(quint32 minutes)
{
    return QStringLiteral("%1 min").arg(minutes);
}

// Goes by the reel the hardware is set up for and not by the head in use, so the name is right
// even while the 10 m module is selected. Anything but e30meter reads as 60m.
QString reelName(const _GlobalSystemSettings* s)
{
    return s->HWImagerConfiguration == e30meter ? QStringLiteral("30m") : QStringLiteral("60m");
}

}  // namespace

// Brings the whole page in line with the settings record each time it is opened. It stops the live
// picture and changes labels, icons and enabled states, but none of the settings themselves.
void MainWindow::initToolsMenu()
{
    _GlobalSystemSettings* s = m_pParams->getParams();
    m_camera->stop();

    for (QWidget* w : {static_cast<QWidget*>(ui->btn_tools_ExitApplication), static_cast<QWidget*>(ui->btn_menu_CaptureModeSelect),
                       static_cast<QWidget*>(ui->btn_menu_Tools), static_cast<QWidget*>(ui->btn_menu_Thumbnails),
                       static_cast<QWidget*>(ui->labelInputVideo), static_cast<QWidget*>(ui->lbl_CableLengthIndicator),
                       static_cast<QWidget*>(ui->lbl_CableLength), static_cast<QWidget*>(ui->frm_LiveMenuButtons_Left),
                       static_cast<QWidget*>(ui->lbl_CurrentFilenameandPath), static_cast<QWidget*>(ui->lbl_DamageCatelogText)})
        w->hide();
    ui->frm_ToolsMenuButtons->show();
    ui->btn_menu_BackButton->show();

    ui->btn_tools_Set_Language->setIcon(languageIcon(s->LanguageAbbreviation));
    ui->btn_tools_DateTimeStamp->setIcon(onOffIcon("btn_tools_timedatestamp", s->bDateTimeStamp));
    ui->pb_menu_LCD_Backlight->setValue(backlightBar(s->LCDBacklightValue));
    updateMainMenuSDCardInfo();

    const QDateTime now = QDateTime::currentDateTime();
    ui->lbl_menu_CurrentTime->setText(now.toString(QStringLiteral("hh:mm")));
    ui->lbl_menu_CurrentDate->setText(now.toString(QStringLiteral("dd.MM.yyyy")));

    ui->btn_tools_WiFI_Hotspot_On_Off->setIcon(onOffIcon("btn_tools_wifi_hotspot", s->bWIFIHotSpotActive));
    // Only the inactive picture is put up here; with the hotspot on, the indicator stays as
    // on_btn_tools_WiFI_Hotspot_On_Off_clicked() or other code left it.
    if (!s->bWIFIHotSpotActive)
        ui->lbl_WiFiIndicator->setPixmap(QPixmap(kGraphics + QStringLiteral("ind_WIFI_inactive.png")));
    // Streaming can be switched only while the hotspot is active; the hotspot button keeps to the
    // same rule.
    ui->btn_tools_Network_Streaming_On_Off->setEnabled(s->bWIFIHotSpotActive);
    ui->btn_tools_Microphone_On_Off->setIcon(onOffIcon("btn_tools_microphone", s->bMicrophoneActive));

    showAutoShutdownLines();

    // The first line names the unit in use and the second the one a press would select. A unit
    // other than feet is shown as metres.
    const bool feet = s->UnitofMeasure == eFeet;
    ui->lbl_menu_UnitofMeasure_lineOne->setText(feet ? QStringLiteral("ft") : QStringLiteral("m"));
    ui->lbl_menu_UnitofMeasure_lineTwo->setText(feet ? QStringLiteral("m") : QStringLiteral("ft"));

    // Without the mini module there is no second head to choose, and the two labels keep their
    // text.
    if (!s->MiniModulePresent) {
        ui->btn_tools_Select_Camera_Type->setEnabled(false);
    } else {
        ui->btn_tools_Select_Camera_Type->setEnabled(true);
        // As with the unit, the head in use stands in the first line and the alternative in the
        // second.
        if (s->ImagerType == e60meter || s->ImagerType == e30meter) {
            ui->lbl_menu_Camera_Type_lineOne->setText(reelName(s));
            ui->lbl_menu_Camera_Type_lineTwo->setText(QStringLiteral("10m"));
        } else if (s->ImagerType == eMinimodule_10m) {
            ui->lbl_menu_Camera_Type_lineOne->setText(QStringLiteral("10m"));
            ui->lbl_menu_Camera_Type_lineTwo->setText(reelName(s));
        }
    }

    ui->btn_tools_Network_Streaming_On_Off->setIcon(onOffIcon("btn_tools_networkstreaming", s->bNetworkStreaming));
}

// Shows the chosen time in the middle line, between the one the next press selects and the one
// before it. For an index outside 0 to 3 it leaves the labels alone and returns false, which tells
// the caller not to use the index either.
bool MainWindow::showAutoShutdownLines()
{
    const _GlobalSystemSettings* s = m_pParams->getParams();
    const int idx = s->AutoShutdownIdx;
    if (idx < 0 || idx > kLastAutoShutdownIdx)
        return false;
    const int count = kLastAutoShutdownIdx + 1;
    // Adding count before the remainder keeps the result from going negative: index 0 gives (0 + 4
    // - 1) % 4 = 3, the last option.
    ui->lbl_menu_AutoOff_lineOne->setText(minutesText(s->AutoShutdownOptions[(idx + count - 1) % count]));
    ui->lbl_menu_AutoOff_lineTwo->setText(minutesText(s->AutoShutdownOptions[idx]));
    ui->lbl_menu_AutoOff_lineThree->setText(minutesText(s->AutoShutdownOptions[(idx + 1) % count]));
    return true;
}

// Runs from the slow part of systemCheck() and after a change of the hotspot, so the text follows
// changes even while the page is open.
void MainWindow::UpdateMenuSystemInformation()
{
    const _GlobalSystemSettings* s = m_pParams->getParams();
    // With the hotspot on, the unit's own network name is shown, otherwise that of the network it
    // has joined.
    const QString accessPoint = s->bWIFIHotSpotActive == 1 ? s->WIFIHotSpotSSID : s->WIFIConnectedSSID;
    // All the values go into one arg() call, which fills the places in a single pass. A network
    // name containing "%1" is therefore not taken for a place to fill.
    ui->lbl_menu_SystemInfo->setText(QStringLiteral("FW: %1/%2\nIP: %3\nWi-FI AP: %4\nWi-FI MAC: %5\nKERNEL: %6\n%7")
                                         .arg(kSoftwareVersion, s->EncoderBoardFWVersion, s->WIFIipAddr, accessPoint,
                                              s->WIFImacAddress, s->KernelInfo, s->ImagerTypeDescription[s->ImagerType]));
}

void MainWindow::updateMainMenuSDCardInfo()
{
    // Brings SDCardInfo up to date first; the capacity text and the bar below both read it.
    getSDCardInfo();
    // Blocks of 1 KiB to GiB.
    const auto gigabytes = [](quint64 blocks) {
        // The factor is 1 / 1048576: 7864320 blocks read as "7.50".
        return QStringLiteral("%1").arg(double(float(blocks) * 9.5367431640625e-7f), 4, 'f', 2, QLatin1Char('0'));
    };
    ui->lbl_menu_Format_Media_Capacity->setText(QStringLiteral("%1/%2 GB").arg(gigabytes(SDCardInfo.avail), gigabytes(SDCardInfo.size)));
    ui->pb_menu_StorageCapacity->setValue(SDCardInfo.percentFull);
}

// The record is changed first, because the icon, the log text, the camera and the settings file
// all take the new value from it.
void MainWindow::on_btn_tools_DateTimeStamp_clicked()
{
    _GlobalSystemSettings* s = m_pParams->getParams();
    s->bDateTimeStamp = s->bDateTimeStamp ? 0 : 1;
    ui->btn_tools_DateTimeStamp->setIcon(onOffIcon("btn_tools_timedatestamp", s->bDateTimeStamp));
    UpdateEventLog(eEventDateTimeStamp, s->bDateTimeStamp ? QStringLiteral("Date Time Stamp button clicked - ON")
                                                          : QStringLiteral("Date Time Stamp button clicked - OFF"));
    m_camera->setClockShown(s->bDateTimeStamp);
    m_pParams->WriteGlobalSystemSettingsFile(false);
}

// Offered from the longer to the shorter time, with off between 10 and 30 minutes.
void MainWindow::on_btn_tools_Auto_On_Off_clicked()
{
    _GlobalSystemSettings* s = m_pParams->getParams();
    // The index has to be signed for the wrap-around: 0 becomes -1 and then 3.
    --s->AutoShutdownIdx;
    if (s->AutoShutdownIdx < 0)
        s->AutoShutdownIdx = kLastAutoShutdownIdx;
    QString text;
    // The option is read only after showAutoShutdownLines() has accepted the index; otherwise the
    // event is logged with an empty text.
    if (showAutoShutdownLines())
        text = QStringLiteral("Auto on/off button clicked - ") + minutesText(s->AutoShutdownOptions[s->AutoShutdownIdx]);
    UpdateEventLog(eEventAutoOnOff, text);
    m_pParams->WriteGlobalSystemSettingsFile(false);
    // Sent after the record holds the new index, so that whoever restarts the timer finds the new
    // time there.
    Q_EMIT resetAutoShutdownTimer();
}

void MainWindow::on_btn_tools_LCD_Backlight_clicked()
{
    _GlobalSystemSettings* s = m_pParams->getParams();
    ++s->LCDBacklightValue;
    // Step 7 becomes 8 and returns to 2 before the value reaches the log, the bar or the display.
    if (s->LCDBacklightValue > kBacklightHighest)
        s->LCDBacklightValue = kBacklightLowest;
    UpdateEventLog(eEventLCDBacklight, QStringLiteral("LCD backlight button clicked - %1").arg(s->LCDBacklightValue));
    ui->pb_menu_LCD_Backlight->setValue(backlightBar(s->LCDBacklightValue));
    SetLCDBrightness(char(s->LCDBacklightValue));
    m_pParams->WriteGlobalSystemSettingsFile(false);
}

void MainWindow::on_btn_tools_Set_Language_clicked()
{
    _GlobalSystemSettings* s = m_pParams->getParams();
    ++s->LanguageIdx;
    if (s->LanguageIdx > kLastLanguage)
        s->LanguageIdx = eEnglish;
    // Has to come before the icon and the log text, which read LanguageAbbreviation; this method
    // itself changes only the index.
    m_pParams->SetLanguage(eLanguages(s->LanguageIdx));
    ui->btn_tools_Set_Language->setIcon(languageIcon(s->LanguageAbbreviation));
    UpdateEventLog(eEventSetLanguage, QStringLiteral("Set language button clicked language = %1").arg(s->LanguageAbbreviation));
    m_pParams->WriteGlobalSystemSettingsFile(false);
}

// Switches between hotspot and ordinary network use. The flag is read after the switch, so the
// icons, the log and the streaming button show the mode the record then holds, not the one that
// was asked for.
void MainWindow::on_btn_tools_WiFI_Hotspot_On_Off_clicked()
{
    Q_EMIT BusyIndicator(true);
    m_pParams->toggleWifiMode();
    const _GlobalSystemSettings* s = m_pParams->getParams();
    const bool hotspot = s->bWIFIHotSpotActive;
    ui->btn_tools_WiFI_Hotspot_On_Off->setIcon(onOffIcon("btn_tools_wifi_hotspot", hotspot));
    ui->lbl_WiFiIndicator->setPixmap(
        QPixmap(kGraphics + (hotspot ? QStringLiteral("ind_WIFI_active.png") : QStringLiteral("ind_WIFI_inactive.png"))));
    UpdateMenuSystemInformation();
    // The address may be another one after the switch, so the camera is given the current one for
    // its stream.
    m_camera->setStreamingAddress(s->WIFIipAddr);
    UpdateEventLog(eEventWiFIHotspot, hotspot ? QStringLiteral("WiFI hotspot on/off button clicked - ON")
                                              : QStringLiteral("WiFI hotspot on/off button clicked - OFF"));
    ui->btn_tools_Network_Streaming_On_Off->setEnabled(hotspot);
    Q_EMIT BusyIndicator(false);
}

// The mode takes effect when the live pipeline is built again on leaving the page.
void MainWindow::on_btn_tools_Network_Streaming_On_Off_clicked()
{
    _GlobalSystemSettings* s = m_pParams->getParams();
    s->bNetworkStreaming = s->bNetworkStreaming ? 0 : 1;
    const bool streaming = s->bNetworkStreaming;
    UpdateEventLog(eEventNetworkStreaming, streaming ? QStringLiteral("Network_Streaming on/off button clicked - ON")
                                                     : QStringLiteral("Network_Streaming on/off button clicked - OFF"));
    ui->btn_tools_Network_Streaming_On_Off->setIcon(onOffIcon("btn_tools_networkstreaming", streaming));
    // The capture mode goes back to still pictures in both directions. While streaming, its button
    // is disabled, and a video mode chosen before could not be changed on the live screen.
    s->CaptureMode = eStillImageCapture;
    ui->btn_menu_CaptureModeSelect->setIcon(graphic(QStringLiteral("btn_capturemode_still.png")));
    // While streaming the live screen offers neither video capture nor zoom.
    for (QWidget* w : {static_cast<QWidget*>(ui->btn_menu_CaptureModeSelect), static_cast<QWidget*>(ui->btn_menu_zoom_plus),
                       static_cast<QWidget*>(ui->btn_menu_zoom_minus)})
        w->setEnabled(!streaming);
    m_camera->setStreaming(streaming);
}

// The encoder board converts pulses to cable length by the head in use.
void MainWindow::on_btn_tools_Select_Camera_Type_clicked()
{
    _GlobalSystemSettings* s = m_pParams->getParams();
    if (s->ImagerType == e60meter || s->ImagerType == e30meter) {
        s->ImagerType = eMinimodule_10m;
        ui->lbl_menu_Camera_Type_lineOne->setText(QStringLiteral("10m"));
        UpdateEventLog(eEventSelectCameraType, QStringLiteral("Select camera type button clicked - Minimodule 10m"));
        ui->lbl_menu_Camera_Type_lineTwo->setText(reelName(s));
    } else {
        // The way back takes the reel from the hardware configuration, since ImagerType held only
        // the module and no longer knows whether the reel was 30 m or 60 m.
        s->ImagerType = s->HWImagerConfiguration;
        ui->lbl_menu_Camera_Type_lineOne->setText(reelName(s));
        UpdateEventLog(eEventSelectCameraType, QStringLiteral("Select camera type button clicked - ") + reelName(s));
        ui->lbl_menu_Camera_Type_lineTwo->setText(QStringLiteral("10m"));
    }
    // Written after both branches, so the board gets the head just chosen.
    i2c_write(kEncoderBoardAddress, twiMeterCountAlgorithm, int(s->ImagerType));
}

// Only the unit is changed. The stored count and offset stay in centimetres, and showCableLength()
// converts them at the next good reading of the 200 ms heartbeat.
void MainWindow::on_btn_tools_Set_UnitofMeasure_clicked()
{
    _GlobalSystemSettings* s = m_pParams->getParams();
    if (s->UnitofMeasure != eMeter) {
        UpdateEventLog(eEventSetUnitOfMeasure, QStringLiteral("Set unit of measure button clicked - meter"));
        s->UnitofMeasure = eMeter;
        ui->lbl_menu_UnitofMeasure_lineOne->setText(QStringLiteral("m"));
        ui->lbl_menu_UnitofMeasure_lineTwo->setText(QStringLiteral("ft"));
    } else {
        UpdateEventLog(eEventSetUnitOfMeasure, QStringLiteral("Set unit of measure button clicked - feet"));
        s->UnitofMeasure = eFeet;
        ui->lbl_menu_UnitofMeasure_lineOne->setText(QStringLiteral("ft"));
        ui->lbl_menu_UnitofMeasure_lineTwo->setText(QStringLiteral("m"));
    }
    m_pParams->WriteGlobalSystemSettingsFile(false);
}

// The new flag goes to the camera as well as into the record, where initToolsMenu() finds it when
// the page is opened again.
void MainWindow::on_btn_tools_Microphone_On_Off_clicked()
{
    _GlobalSystemSettings* s = m_pParams->getParams();
    if (s->bMicrophoneActive) {
        UpdateEventLog(eEventMicrophoneOnOff, QStringLiteral("Microphone on/off button clicked - OFF"));
        s->bMicrophoneActive = 0;
    } else {
        UpdateEventLog(eEventMicrophoneOnOff, QStringLiteral("Microphone on/off button clicked - ON"));
        s->bMicrophoneActive = 1;
    }
    m_camera->setSoundRecorded(s->bMicrophoneActive);
    ui->btn_tools_Microphone_On_Off->setIcon(onOffIcon("btn_tools_microphone", s->bMicrophoneActive));
    m_pParams->WriteGlobalSystemSettingsFile(false);
}

// The displayed length starts again from zero.
void MainWindow::on_btn_tools_Reset_Meter_Counter_clicked()
{
    UpdateEventLog(eEventResetMeterCounter, QStringLiteral("Reset meter counter button clicked"));
    _GlobalSystemSettings* s = m_pParams->getParams();
    // The encoder's own count runs on; showCableLength() subtracts this offset. Reset at a count
    // of 1234, a later 1500 shows 266 cm, or 2.66 m. Pulling the cable back behind the reset point
    // gives a negative length.
    s->MeterOffset = quint16(s->MeterCount);
}

void MainWindow::on_btn_tools_ExitApplication_clicked()
{
    // Logged before quit(), which ends the event loop once control returns to it.
    UpdateEventLog(eEventExitApplication, QStringLiteral("Exit application button clicked"));
    QCoreApplication::quit();
}

// The button is disabled and hidden on this unit.
void MainWindow::on_btn_tools_WiFI_Settings_clicked() {}

// The application goes on as if the card had been pulled, whatever umount says.
void MainWindow::on_btn_menu_UnmountMedia_clicked()
{
    UpdateEventLog(eEventUnmountMedia, QStringLiteral("Unmount media button clicked"));
    // Unmounting writes out what is still held in memory for the card, which can take a while; the
    // command therefore gets a limit of its own.
    platform::runCommand(QStringLiteral("umount"), {kCardMountPoint}, platform::ErrorOutput::Drop, platform::kCardFlushLimit);
    ChangeMainState(eStateSDCardRemoved);
}

// Clears the product folder only; the card's file system stays as it is.
void MainWindow::on_btn_tools_Format_Media_clicked()
{
    // The card is withdrawn from the USB host before the question appears, as the host and the
    // unit must not both work on the same file system.
    ActivateMSDC(false);
    ask("confirmation_trashcan_format.png", [this](bool confirmed) {
        // A card pulled while the question was open leaves nothing to clear.
        if (confirmed && SDCardInfo.inserted) {
            UpdateEventLog(eEventFormatMedia, QStringLiteral("Format media button clicked"));
            // The new folders are made and read only when the old ones are gone. After a failed
            // removal the working folder and the listing stay as they were.
            if (removeDir(kProductFolder)) {
                CreateDCIMStructure(QString());
                ReadDirectory(g_SavedFSInfo.currRootDirectory);
                // A folder chosen before went with the rest: today's is the working folder.
                showCurrentFolderName();
                updateMainMenuSDCardInfo();
            }
        }
        // Belongs inside the answer, so that the card is offered again only after the clearing is
        // done. It runs for a refusal too, and without a card ActivateMSDC() offers nothing.
        ActivateMSDC(true);
    });
}

// Lets the operator choose the working folder. The card is withdrawn from the USB host as long as
// the explorer is open; exec() returns only when it is closed.
void MainWindow::on_btn_menu_FolderOptions_clicked()
{
    UpdateEventLog(eEventFolderOptions, QStringLiteral("Folder options button clicked"));
    ActivateMSDC(false);
    myFileExplorer.init(this);
    myFileExplorer.setData(g_SavedFSInfo.currRootDirectory);
    myFileExplorer.exec();
    ActivateMSDC(true);
    // The chosen folder has to be stored before ReadDirectory(), so that the listing and the
    // working folder belong together.
    g_SavedFSInfo.currRootDirectory = myFileExplorer.returnableText;
    qDebug() << "Exited Folder Explorer -> " << g_SavedFSInfo.currRootDirectory;
    ReadDirectory(g_SavedFSInfo.currRootDirectory);
    // The picture root is cut off and the last 22 characters of the rest are kept: a remainder of
    // 30 characters loses its first 8. The dots stand in front of a short name as well.
    ui->lbl_CurrentFilenameandPath->setText(QStringLiteral("...")
                                            + g_SavedFSInfo.currRootDirectory.mid(kPictureRoot.size()).right(kFolderTailLength));
}

// Replaces the operator's catalogue of the current language by the factory one.
void MainWindow::on_btn_tools_Reset_Damage_Catelog_clicked()
{
    ask("confirmation_damgecatelog_reset.png", [this](bool confirmed) {
        if (confirmed)
            resetDamageCatalogue();
    });
}

// Runs only after the operator has confirmed. The language in the record picks the row of
// kCatalogues, and with it both the resource to copy and the file it replaces.
void MainWindow::resetDamageCatalogue()
{
    const quint8 language = m_pParams->getParams()->LanguageIdx;
    // The index is unsigned, so this one comparison keeps it inside the table.
    if (language > kLastLanguage)
        return;
    const FactoryCatalogue& catalogue = kCatalogues[language];
    UpdateEventLog(eEventResetDamageCatelog,
                   QStringLiteral("Reset damage catalog button clicked - ") + QLatin1String(catalogue.logName));
    const QString code = QLatin1String(catalogue.code);
    const QString userFile =
        platform::devicePath(QStringLiteral("/home/root/kolva4_app/damagecatelog/damagecat_%1.txt").arg(code));
    // The old file has to go first, because QFile::copy() does not overwrite an existing one.
    QFile::remove(userFile);
    QFile::copy(QStringLiteral(":/damagecatelog/damagecatelog/damagecat_%1.txt").arg(code), userFile);
    // A copy of a resource is read-only; the operator's catalogue is edited later.
    QFile::setPermissions(userFile, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

// The USB mass-storage function is withdrawn while the clock changes.
void MainWindow::on_btn_tools_SetDate_clicked()
{
    UpdateEventLog(eEventSetDate, QStringLiteral("Set date button clicked"));
    ActivateMSDC(false);
    {
        // The dialog lives in a block of its own and is gone before the folders are touched and
        // the card is offered again.
        setdate dialog(this);
        dialog.init();
        dialog.exec();
    }
    // Read from the system clock and not from the dialog, so the label is right whether or not a
    // new date was set.
    ui->lbl_menu_CurrentDate->setText(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    // The folder of the (possibly new) day becomes the working folder: its
    // files are read, so that the next capture takes a number not in use there.
    // Without a card the mount point is a folder of the unit's own file system.
    if (SDCardInfo.inserted) {
        // The order counts: the folder is created and made the working one, then its files are
        // read, then its name is shown.
        CreateDCIMStructure(QString());
        ReadDirectory(g_SavedFSInfo.currRootDirectory);
        showCurrentFolderName();
    }
    // Offered again only after the new folder has been written and read.
    ActivateMSDC(true);
}

// Works like the date button, with the card withdrawn while the dialog is open, but leaves the
// working folder and its listing as they are.
void MainWindow::on_btn_tools_SetTime_clicked()
{
    UpdateEventLog(eEventSetTime, QStringLiteral("Set time button clicked"));
    ActivateMSDC(false);
    {
        settime dialog(this);
        dialog.init();
        dialog.exec();
    }
    ui->lbl_menu_CurrentTime->setText(QTime::currentTime().toString(QStringLiteral("hh:mm")));
    ActivateMSDC(true);
}
