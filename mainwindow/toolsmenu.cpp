// The tools page: filling it from the settings record, the system information
// and card capacity it shows, and its buttons. A setting button changes the
// record first, then brings its icon or labels, the hardware and the settings
// file in line with it.

#include "mainwindow.h"

#include "mainwindow/livescreen.h"
#include "mainwindow/toolspage.h"

#include "dialogs/setdate.h"
#include "dialogs/settime.h"
#include "hardware/hardware.h"
#include "media/gst_videoinput.h"
#include "platform/commandrunner.h"
#include "platform/profile.h"
#include "settings/params.h"
#include "storage/dcim.h"
#include "storage/eventlog.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>

namespace {

constexpr int kLastLanguage = eChinese;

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

QString minutesText(quint32 minutes)
{
    return QStringLiteral("%1 min").arg(minutes);
}

}  // namespace

void MainWindow::initToolsMenu()
{
    _GlobalSystemSettings* s = m_pParams->getParams();
    m_camera->stop();
    showScreen(m_tools.get());
    getSDCardInfo();
    m_tools->fill(*s, SDCardInfo);
    m_tools->showStreaming(m_camera->streaming());
    m_tools->showCameraTypeChoice(m_head.type());
    if (!s->bWIFIHotSpotActive)
        m_live->showHotspotIndicator(false);
}

void MainWindow::UpdateMenuSystemInformation()
{
    const _GlobalSystemSettings* s = m_pParams->getParams();
    m_tools->showSystemInformation({s->EncoderBoardFWVersion, WebStream::pageAddress(s->WIFIipAddr),
                                    s->bWIFIHotSpotActive == 1 ? s->WIFIHotSpotSSID : s->WIFIConnectedSSID,
                                    s->WIFImacAddress, s->KernelInfo, m_head.description()});
}

void MainWindow::updateMainMenuSDCardInfo()
{
    getSDCardInfo();
    m_tools->showCardCapacity(SDCardInfo);
}

void MainWindow::on_btn_tools_DateTimeStamp_clicked()
{
    _GlobalSystemSettings* s = m_pParams->getParams();
    s->bDateTimeStamp = s->bDateTimeStamp ? 0 : 1;
    m_tools->showDateStamp(s->bDateTimeStamp);
    UpdateEventLog(eEventDateTimeStamp, s->bDateTimeStamp ? QStringLiteral("Date Time Stamp button clicked - ON")
                                                          : QStringLiteral("Date Time Stamp button clicked - OFF"));
    m_camera->setClockShown(s->bDateTimeStamp);
    m_pParams->WriteGlobalSystemSettingsFile(false);
}

// Offered from the longer to the shorter time, with off between 10 and 30 minutes.
void MainWindow::on_btn_tools_Auto_On_Off_clicked()
{
    _GlobalSystemSettings* s = m_pParams->getParams();
    --s->AutoShutdownIdx;
    if (s->AutoShutdownIdx < 0)
        s->AutoShutdownIdx = kLastAutoShutdownIdx;
    QString text;
    if (m_tools->showAutoShutdown(*s))
        text = QStringLiteral("Auto on/off button clicked - ") + minutesText(kAutoShutdownMinutes[s->AutoShutdownIdx]);
    UpdateEventLog(eEventAutoOnOff, text);
    m_pParams->WriteGlobalSystemSettingsFile(false);
    Q_EMIT resetAutoShutdownTimer();
}

void MainWindow::on_btn_tools_LCD_Backlight_clicked()
{
    _GlobalSystemSettings* s = m_pParams->getParams();
    ++s->LCDBacklightValue;
    if (s->LCDBacklightValue > kBacklightHighest)
        s->LCDBacklightValue = kBacklightLowest;
    UpdateEventLog(eEventLCDBacklight, QStringLiteral("LCD backlight button clicked - %1").arg(s->LCDBacklightValue));
    m_tools->showBacklight(s->LCDBacklightValue);
    SetLCDBrightness(char(s->LCDBacklightValue));
    m_pParams->WriteGlobalSystemSettingsFile(false);
}

void MainWindow::on_btn_tools_Set_Language_clicked()
{
    _GlobalSystemSettings* s = m_pParams->getParams();
    ++s->LanguageIdx;
    if (s->LanguageIdx > kLastLanguage)
        s->LanguageIdx = eEnglish;
    m_pParams->SetLanguage(eLanguages(s->LanguageIdx));
    m_tools->showLanguage(s->LanguageAbbreviation);
    UpdateEventLog(eEventSetLanguage, QStringLiteral("Set language button clicked language = %1").arg(s->LanguageAbbreviation));
    m_pParams->WriteGlobalSystemSettingsFile(false);
}

void MainWindow::on_btn_tools_WiFI_Hotspot_On_Off_clicked()
{
    Q_EMIT BusyIndicator(true);
    m_pParams->toggleWifiMode();
    const _GlobalSystemSettings* s = m_pParams->getParams();
    const bool hotspot = s->bWIFIHotSpotActive;
    m_tools->showHotspot(hotspot);
    m_live->showHotspotIndicator(hotspot);
    UpdateMenuSystemInformation();
    m_camera->setStreamingAddress(s->WIFIipAddr);
    UpdateEventLog(eEventWiFIHotspot, hotspot ? QStringLiteral("WiFI hotspot on/off button clicked - ON")
                                              : QStringLiteral("WiFI hotspot on/off button clicked - OFF"));
    Q_EMIT BusyIndicator(false);
}

// The mode takes effect when the live pipeline is built again on leaving the
// page. The stream is served on the Wi-Fi address: without one streaming stays
// off and the operator is told, rather than live view coming back without zoom
// and video capture and nothing served.
void MainWindow::on_btn_tools_Network_Streaming_On_Off_clicked()
{
    _GlobalSystemSettings* s = m_pParams->getParams();
    const bool asked = !m_camera->streaming();
    UpdateEventLog(eEventNetworkStreaming, asked ? QStringLiteral("Network_Streaming on/off button clicked - ON")
                                                 : QStringLiteral("Network_Streaming on/off button clicked - OFF"));
    const bool streaming = asked && !s->WIFIipAddr.isEmpty();
    m_tools->showStreaming(streaming);
    m_live->setStreaming(streaming);
    m_camera->setStreaming(streaming);
    if (asked && !streaming) {
        qDebug() << "Network streaming stays off: Wi-Fi has no address";
        ask("warning.png", [](bool) {});
    }
}

// The encoder board converts pulses to cable length by the head in use.
void MainWindow::on_btn_tools_Select_Camera_Type_clicked()
{
    m_head.switchType();
    UpdateEventLog(eEventSelectCameraType, m_head.type() == eMinimodule_10m
                                               ? QStringLiteral("Select camera type button clicked - Minimodule 10m")
                                               : QStringLiteral("Select camera type button clicked - ") + CameraHead::reelName());
    m_tools->showCameraType(m_head.type());
}

void MainWindow::on_btn_tools_Set_UnitofMeasure_clicked()
{
    _GlobalSystemSettings* s = m_pParams->getParams();
    if (s->UnitofMeasure != eMeter) {
        UpdateEventLog(eEventSetUnitOfMeasure, QStringLiteral("Set unit of measure button clicked - meter"));
        s->UnitofMeasure = eMeter;
    } else {
        UpdateEventLog(eEventSetUnitOfMeasure, QStringLiteral("Set unit of measure button clicked - feet"));
        s->UnitofMeasure = eFeet;
    }
    m_tools->showUnitOfMeasure(s->UnitofMeasure == eFeet);
    m_pParams->WriteGlobalSystemSettingsFile(false);
}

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
    m_tools->showMicrophone(s->bMicrophoneActive);
    m_pParams->WriteGlobalSystemSettingsFile(false);
}

// The displayed length starts again from zero.
void MainWindow::on_btn_tools_Reset_Meter_Counter_clicked()
{
    UpdateEventLog(eEventResetMeterCounter, QStringLiteral("Reset meter counter button clicked"));
    m_cable.resetAt(m_cable.count());
}

void MainWindow::on_btn_tools_ExitApplication_clicked()
{
    // Logged before quit(), which ends the event loop once control returns to it.
    UpdateEventLog(eEventExitApplication, QStringLiteral("Exit application button clicked"));
    QCoreApplication::quit();
}

// The button is disabled and hidden on this unit.
void MainWindow::on_btn_tools_WiFI_Settings_clicked() {}

// An unmounted card goes as if it had been pulled. A card that could not be
// unmounted (something holds it) stays, and the operator is told: pulled now,
// it could lose what is still being written.
void MainWindow::on_btn_menu_UnmountMedia_clicked()
{
    UpdateEventLog(eEventUnmountMedia, QStringLiteral("Unmount media button clicked"));
    const platform::CommandResult unmount = platform::runCommand(QStringLiteral("umount"), {kCardMountPoint},
                                                                 platform::ErrorOutput::Drop, platform::kCardFlushLimit);
    if (!unmount.succeeded()) {
        qDebug().noquote() << QStringLiteral("The card could not be unmounted (%1)").arg(unmount.exitCode);
        ask("confirmation_corrupt_sdcard.png", [](bool) {});
        return;
    }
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

void MainWindow::on_btn_menu_FolderOptions_clicked()
{
    UpdateEventLog(eEventFolderOptions, QStringLiteral("Folder options button clicked"));
    ActivateMSDC(false);
    if (!myFileExplorer)
        myFileExplorer = std::make_unique<FileExplorer>(this);
    myFileExplorer->init(this);
    myFileExplorer->setData(g_SavedFSInfo.currRootDirectory);
    connect(myFileExplorer.get(), &QDialog::finished, this, [this] {
        ActivateMSDC(true);
        g_SavedFSInfo.currRootDirectory = myFileExplorer->returnableText;
        qDebug() << "Exited Folder Explorer -> " << g_SavedFSInfo.currRootDirectory;
        recoverWorkingFolder(g_SavedFSInfo.currRootDirectory);
        ReadDirectory(g_SavedFSInfo.currRootDirectory);
        m_live->showFolder(g_SavedFSInfo.currRootDirectory, LiveScreen::kChosenFolderTail);
    }, Qt::SingleShotConnection);
    myFileExplorer->open();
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
    auto* dialog = new setdate(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->init();
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        m_tools->showDate();
        // The folder of the new day becomes the working folder: its files are
        // read, so that the next capture takes a number not in use there.
        // Without a card the mount point is a folder of the unit's own file
        // system. A cancelled dialog changes nothing, the folder chosen before
        // included.
        if (dialog->returnValue && SDCardInfo.inserted) {
            CreateDCIMStructure(QString());
            ReadDirectory(g_SavedFSInfo.currRootDirectory);
            showCurrentFolderName();
        }
        ActivateMSDC(true);
    });
    dialog->open();
}

void MainWindow::on_btn_tools_SetTime_clicked()
{
    UpdateEventLog(eEventSetTime, QStringLiteral("Set time button clicked"));
    ActivateMSDC(false);
    auto* dialog = new settime(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->init();
    connect(dialog, &QDialog::finished, this, [this] {
        m_tools->showTime();
        ActivateMSDC(true);
    });
    dialog->open();
}
