#pragma once
// The encoder board on I2C bus 4, address 0x67: one byte register per call.

#include <QtGlobal>

#include <optional>

enum eTWIRegisters {
    twiMasterBusy = 0,
    twiFWVersion = 1,
    twiBatteryReadingHighByte = 2,
    twiBatteryReadingLowByte = 3,
    twiMeterCountHighByte = 4,
    twiMeterCountLowByte = 5,
    twiMeterCountAlgorithm = 6,
    twiBlackWhiteMode = 7,
    twiEncoderCountHighByte = 8,
    twiEncoderCountLowByte = 9,
    twiEqualizerLock = 10,
    twiBatteryTempHighByte = 11,
    twiBatteryTempLowByte = 12,
    twiCable60Meter = 13,
    twiExternalSupplyPresent = 14,
    twiEND = 15
};

constexpr int kEncoderBoardAddress = 0x67;

// The register's byte (0..255); -1 bus device not opened, -64 address not
// selected, -128 three failed transactions.
int i2c_read(int address, int reg);

// The unsigned 16 bits of a register pair, high byte first; nothing when the
// read of either byte failed.
std::optional<quint16> i2c_read_word(int address, int highRegister, int lowRegister);

// 0; -1 bus device not opened, -errno address not selected, -2 three failed
// transactions.
int i2c_write(int address, int reg, int value);
