// Facts about the unit: which camera head is connected, the battery's state,
// the kernel's identification and where the message and event logs stood at
// start-up.

#include "params.h"

#include "hardware/hardware.h"
#include "hardware/i2c.h"

#include "platform/commandrunner.h"
#include "platform/profile.h"

#include <QDebug>
#include <QFileInfo>

namespace {

// "Linux " and a ten-character host name come first on the unit, so the kernel
// release starts at position 17.
constexpr int kKernelTextStart = 17;
constexpr int kKernelTextLength = 16;

// Firmware after this byte measures the battery temperature and the external supply.
constexpr quint8 kLastFirmwareWithoutTemperature = 0x5F;

// Lowest readings of each charge step, fullest first; at or below the last the
// battery is empty.
struct ChargeStep {
    int above;
    eBatteryStatus status;
};
constexpr ChargeStep kChargeSteps[] = {
    {912, eBattery100}, {849, eBattery80}, {822, eBattery60}, {798, eBattery40}, {649, eBattery20},
};
constexpr ChargeStep kChargeStepsBeforeTemperature[] = {
    {3680, eBattery100}, {3580, eBattery80}, {3324, eBattery60}, {3240, eBattery40}, {3080, eBattery20},
};

// Lower temperature readings mean a hotter battery.
constexpr qint16 kCriticalTemperatureReading = 83;
constexpr qint16 kWarmTemperatureReading = 193;

// The battery's readings stay below 0x8000: one with the top bit set is
// negative, and so is a failed read, both an error.
qint16 readWord(int highRegister, int lowRegister)
{
    const std::optional<quint16> word = i2c_read_word(kEncoderBoardAddress, highRegister, lowRegister);
    return word ? qint16(*word) : qint16(-1);
}

template <size_t N>
eBatteryStatus chargeOf(qint16 reading, const ChargeStep (&steps)[N])
{
    if (reading < 0)
        return eBatteryError;
    for (const ChargeStep& step : steps) {
        if (reading > step.above)
            return step.status;
    }
    return eBatteryEmpty;
}

quint64 fileSize(const QString& devicePath)
{
    const QFileInfo info(platform::devicePath(devicePath));
    return info.exists() ? quint64(info.size()) : 0;
}

}  // namespace

// A reel camera's long cable needs the equaliser, so its lock tells a reel from
// the mini module, which only the video decoder sees. The board is told how to
// count cable for the head found.
void params::selectActiveCameraInterface()
{
    _GlobalSystemSettings& s = g_GlobalSystemSettings;
    // A failed read has non-zero low bits, so it counts as locked and as 60 m.
    const quint8 lock = quint8(i2c_read(kEncoderBoardAddress, twiEqualizerLock));
    const quint8 sixtyMeterAttached = quint8(i2c_read(kEncoderBoardAddress, twiCable60Meter));
    if (lock != 0) {
        s.ImagerType = sixtyMeterAttached != 0 ? e60meter : e30meter;
        i2c_write(kEncoderBoardAddress, twiMeterCountAlgorithm, s.ImagerType);
    } else if (getADV7180Status() & 0x01) {
        s.ImagerType = eMinimodule_10m;
        i2c_write(kEncoderBoardAddress, twiMeterCountAlgorithm, s.ImagerType);
    } else {
        s.ImagerType = eNoImagerAttached;
    }
}

void params::ReadBatteryPotential()
{
    _GlobalSystemSettings& s = g_GlobalSystemSettings;
    const qint16 adcReading = readWord(twiBatteryReadingHighByte, twiBatteryReadingLowByte);
    s.BatteryADCReading = adcReading;
    if (s.EncoderBoardFWVersionByte <= kLastFirmwareWithoutTemperature) {
        s.BatteryStatus = chargeOf(adcReading, kChargeStepsBeforeTemperature);
        return;
    }
    const qint16 adcBatteryTemperature = readWord(twiBatteryTempHighByte, twiBatteryTempLowByte);
    const qint16 externalSupplyReading = qint16(i2c_read(kEncoderBoardAddress, twiExternalSupplyPresent));
    if (adcBatteryTemperature < 0)
        s.BatteryStatus = eBatteryError;
    else if (adcBatteryTemperature <= kCriticalTemperatureReading)
        s.BatteryStatus = eBatteryCriticalTemperature;
    else if (adcBatteryTemperature <= kWarmTemperatureReading)
        s.BatteryStatus = eBatteryTemperatureWarning;
    else if (externalSupplyReading < 0)
        s.BatteryStatus = eBatteryError;
    else if (externalSupplyReading == 1)
        s.BatteryStatus = eBatteryExternalSupply;
    else
        s.BatteryStatus = chargeOf(adcReading, kChargeSteps);
}

void params::GetKernelInformation()
{
    const QString output = QString::fromUtf8(platform::runCommand(QStringLiteral("uname"), {QStringLiteral("-a")}).standardOutput);
    g_GlobalSystemSettings.KernelInfo = output.mid(kKernelTextStart, kKernelTextLength);
}

void params::initEventLog()
{
    g_GlobalSystemSettings.lastEventLogLocation = fileSize(QStringLiteral("/home/root/kolva4_app/eventlog.csv"));
    qDebug() << "eventlog last location" << g_GlobalSystemSettings.lastEventLogLocation;
}
