/*
 * Moves single register bytes to and from a device on the bus, opening the bus and selecting the
 * address anew for every read or write, so no state is kept between calls. The stage that fails
 * decides the negative code the caller gets. Opening and addressing errors are also printed to
 * stderr, while a failed transfer shows only in the return value.
 */
#include "i2c.h"

#include "platform/profile.h"
#include "platform/smbus.h"

#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kBus = 4;
constexpr int kAttempts = 3;

// Opens "/dev/i2c/4", or "/dev/i2c-4" when the first name does not exist.
bool openBus(platform::SmbusDevice& bus)
{
    const QString primary = QStringLiteral("/dev/i2c/%1").arg(kBus);
    const QString secondary = QStringLiteral("/dev/i2c-%1").arg(kBus);
    const QString* tried = &primary;
    int error = bus.open(platform::devicePath(primary));
    // Just a missing path leads to the second name; an error such as EACCES on the first is kept
    // and reported for that name.
    if (error == ENOENT || error == ENOTDIR) {
        tried = &secondary;
        error = bus.open(platform::devicePath(secondary));
    }
    if (error == 0)
        return true;
    if (error == ENOENT || error == ENOTDIR)
        std::fprintf(stderr, "Error: Could not open file `/dev/i2c-%d' or `/dev/i2c/%d': %s\n",
                     kBus, kBus, std::strerror(error));
    else
        std::fprintf(stderr, "Error: Could not open file `%s': %s\n", qPrintable(*tried),
                     std::strerror(error));
    if (error == EACCES)
        std::fprintf(stderr, "Run as root?\n");
    return false;
}

int selectAddress(platform::SmbusDevice& bus, int address)
{
    const int error = bus.selectSlave(address);
    if (error != 0)
        std::fprintf(stderr, "Error: Could not set address to 0x%02x: %s\n", address,
                     std::strerror(error));
    return error;
}

}  // namespace

int i2c_read(int address, int reg)
{
    platform::SmbusDevice bus;
    if (!openBus(bus))
        return -1;
    if (selectAddress(bus, address) != 0)
        return -64;
    int result = -1;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        result = bus.readByteData(reg);
        // A register holding 0 is a success too, so the test must not be for a non-zero byte.
        if (result >= 0)
            return result;
    }
    return -128;
}

std::optional<quint16> i2c_read_word(int address, int highRegister, int lowRegister)
{
    // Two separate transactions, both made even when the first fails; bytes 0x01 and 0x2C give
    // 300.
    const int high = i2c_read(address, highRegister);
    const int low = i2c_read(address, lowRegister);
    if (high < 0 || low < 0)
        return std::nullopt;
    return quint16((high << 8) | low);
}

int i2c_write(int address, int reg, int value)
{
    platform::SmbusDevice bus;
    if (!openBus(bus))
        return -1;
    if (const int error = selectAddress(bus, address); error != 0)
        return -error;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // Just the low byte goes out: 300 is written as 44.
        if (bus.writeByteData(reg, value & 0xff) == 0)
            return 0;
    }
    return -2;
}
