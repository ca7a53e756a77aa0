#pragma once
// SMBus byte transactions on an i2c-dev node. On the unit the kernel carries them
// out (I2C_SLAVE and I2C_SMBUS requests); in simulation the node is a 16-byte
// register file of the simulated encoder board. Opening the node and the error
// numbers are the same in both, so the callers' retries and messages are too.

#include <QString>

namespace platform {

class SmbusDevice {
public:
    SmbusDevice() = default;
    ~SmbusDevice();
    SmbusDevice(const SmbusDevice&) = delete;
    SmbusDevice& operator=(const SmbusDevice&) = delete;

    // Opens `node` (a path as the running profile sees it) for reading and
    // writing. Returns 0, or the errno of the failed open.
    int open(const QString& node);
    // Returns 0, or the errno of the failed slave selection.
    int selectSlave(int address);
    // Returns the byte (0..255), or -errno.
    int readByteData(int command);
    // Returns 0, or -errno.
    int writeByteData(int command, int value);
    void close();

private:
    int m_fd = -1;
    int m_address = -1;
    bool m_registerFile = false;
};

}  // namespace platform
