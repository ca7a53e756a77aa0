#pragma once
// The battery as the encoder board reports it: its charge, its temperature and
// whether an external supply feeds the unit.

#include <QtGlobal>

enum eBatteryStatus : qint32 {
    eBattery100 = 0,
    eBattery80 = 1,
    eBattery60 = 2,
    eBattery40 = 3,
    eBattery20 = 4,
    eBatteryEmpty = 5,
    eBatteryError = 6,
    eBatteryExternalSupply = 7,
    eBatteryTemperatureWarning = 8,
    eBatteryCriticalTemperature = 9
};

struct BatteryReading {
    qint16 adc = 0;
    eBatteryStatus status = eBattery100;
};

// The battery's state from the board's battery, temperature and supply readings;
// a board of firmware `boardFirmware` up to 0x5F measures the charge only. A
// failed read gives eBatteryError.
BatteryReading readBattery(quint8 boardFirmware);
