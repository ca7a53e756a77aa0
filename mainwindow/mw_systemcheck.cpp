// The main window's 200 ms heartbeat: the cable length from the encoder board,
// and every sixteenth call the battery, the camera head and the USB host; once,
// about a second after start-up, whether a card is in the slot.

#include "mainwindow.h"

#include "mainwindow/livescreen.h"
#include "mainwindow/statuspicturescreen.h"

#include "hardware/battery.h"
#include "hardware/hardware.h"
#include "media/gst_videoinput.h"
#include "settings/params.h"
#include "storage/dcim.h"

#include <QDebug>
#include <QTimer>

namespace {

constexpr quint32 kSlowChecksMask = 0x0f;  // every sixteenth call, 3.2 s
constexpr quint32 kCardCheckCall = 5;      // the sixth call, about 1 s after start
constexpr int kDamageDescriptionReach = 9;  // centimetres either side of where it was chosen
constexpr int kCriticalShutdownDelayMs = 3000;

// The status bar's picture for each eBatteryStatus, in the enumeration's order.
const char* const kBatteryIndicators[] = {
    "ind_Battery100.png",     "ind_Battery80.png",       "ind_Battery60.png",      "ind_Battery40.png",
    "ind_Battery20.png",      "ind_BatteryEmpty.png",    "ind_BatteryError.png",   "ind_BatteryPluggedIn.png",
    "ind_BatteryTemperature.png", "ind_BatteryTemperature.png",
};

QString lengthText(float value, const char* unit)
{
    return QStringLiteral("%1 %2").arg(double(value), 4, 'f', 2, QLatin1Char('0')).arg(QLatin1String(unit));
}

}  // namespace

void MainWindow::systemCheck()
{
    static quint32 nSystemCheck = 0;

    if (m_cable.read()) {
        showCableLength();
    } else if (m_cable.silent()) {
        // The board has stopped answering: a recording no longer shows the
        // last length as if it still held. It is asked on, and the length
        // comes back with its first answer.
        m_live->showCableLength(QStringLiteral("-!-"));
        m_camera->setCableLength(QStringLiteral("-!-"));
    }
    // The USB host and the battery are watched whatever the board does: a
    // host must never meet a card the unit writes to.
    if ((nSystemCheck & kSlowChecksMask) == 0) {
        evaluateBattery();
        m_head.detect();
        UpdateMenuSystemInformation();
        watchUsbHost();
    }

    if (nSystemCheck == kCardCheckCall) {
        getSDCardInfo();
        ChangeMainState(SDCardInfo.inserted ? eStateSDCardInserted : eStateSDCardRemoved);
    }
    ++nSystemCheck;
}

void MainWindow::showCableLength()
{
    const CableCounter::Length length = shownLength();
    const QString text = m_cable.showsRawCounts() ? QStringLiteral("%1 cnt").arg(int(length.value))
                                                  : lengthText(length.value, length.unit);
    m_live->showCableLength(text);
    m_camera->setCableLength(text);
    m_camera->webStream().setUnit(QLatin1String(length.unit));

    // A damage description belongs to the place where it was chosen.
    if (m_damagePlace && qAbs(int(m_cable.count()) - int(*m_damagePlace)) > kDamageDescriptionReach) {
        m_damagePlace.reset();
        m_live->showDamageDescription(QString());
        m_camera->setDamageDescription(QString());
    }
}

CableCounter::Length MainWindow::shownLength() const
{
    return m_cable.length(m_pParams->getParams()->UnitofMeasure == eFeet);
}

int MainWindow::loggedLength() const
{
    // Rounded as the screen rounds it, so that log and picture agree.
    const CableCounter::Length length = shownLength();
    return qRound(QString::number(double(length.value), 'f', 2).toDouble() * 100.0);
}

void MainWindow::evaluateBattery()
{
    const eBatteryStatus status = readBattery(m_pParams->getParams()->EncoderBoardFWVersionByte).status;
    const QLatin1String indicator(kBatteryIndicators[status]);
    m_live->showBatteryIndicator(indicator);
    // The web view names the state as the indicator's picture does: "Battery80".
    m_camera->webStream().setBattery(QString(indicator).mid(4).chopped(4));
    // A reading that failed is eBatteryError and never switches the unit off.
    if (status == eBatteryEmpty) {
        startCriticalShutdown(QStringLiteral("critical_battery_bg.png"), QStringLiteral("Shutdown battery empty"));
    } else if (status == eBatteryCriticalTemperature) {
        qDebug() << "Battery Temperature too HOT. Shutting Down...";
        startCriticalShutdown(QStringLiteral("critical_battery_temperature_bg.png"),
                              QStringLiteral("Shutdown battery temperature critical"));
    }
}

// Puts up the warning picture over everything and switches the unit off three
// seconds after the first warning.
void MainWindow::startCriticalShutdown(const QString& picture, const QString& reason)
{
    m_shutdownReason = reason;
    imageTimer->stop();
    showScreen(m_statusPicture.get());
    m_statusPicture->showOverLivePicture(picture);
    if (!shutdownTimer->isActive()) {
        shutdownTimer->setInterval(kCriticalShutdownDelayMs);
        shutdownTimer->start();
    }
}

// While the card is offered over USB, a host that plugs in takes it over and
// one that leaves gives it back.
void MainWindow::watchUsbHost()
{
    if (!m_cardOfferedOverUsb)
        return;
    const bool attached = USBHostDeviceAttached();
    if (attached && g_MainState != eStateUsbActive)
        ChangeMainState(eStateUsbActive);
    else if (!attached && g_MainState == eStateUsbActive)
        ChangeMainState(eStateUsbDisconnected);
}
