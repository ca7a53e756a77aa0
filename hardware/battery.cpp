#include "battery.h"

#include "hardware/i2c.h"

#include <optional>

namespace {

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

}  // namespace

BatteryReading readBattery(quint8 boardFirmware)
{
    BatteryReading s;
    const qint16 adcReading = readWord(twiBatteryReadingHighByte, twiBatteryReadingLowByte);
    s.adc = adcReading;
    if (boardFirmware <= kLastFirmwareWithoutTemperature) {
        s.status = chargeOf(adcReading, kChargeStepsBeforeTemperature);
        return s;
    }
    const qint16 adcBatteryTemperature = readWord(twiBatteryTempHighByte, twiBatteryTempLowByte);
    const qint16 externalSupplyReading = qint16(i2c_read(kEncoderBoardAddress, twiExternalSupplyPresent));
    if (adcBatteryTemperature < 0)
        s.status = eBatteryError;
    else if (adcBatteryTemperature <= kCriticalTemperatureReading)
        s.status = eBatteryCriticalTemperature;
    else if (adcBatteryTemperature <= kWarmTemperatureReading)
        s.status = eBatteryTemperatureWarning;
    else if (externalSupplyReading < 0)
        s.status = eBatteryError;
    else if (externalSupplyReading == 1)
        s.status = eBatteryExternalSupply;
    else
        s.status = chargeOf(adcReading, kChargeSteps);
    return s;
}
