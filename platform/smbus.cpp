/*
 * Carries single-byte register transfers over one file descriptor, either as kernel SMBus requests
 * or as pread and pwrite on a plain file. The back end is fixed when the node is opened, so a
 * later setSmbusBackend() counts only from the next open(). Callers open, select a slave, then
 * transfer.
 */
#include "smbus.h"

#include "profile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {
namespace {

// The simulated board answers at the encoder board's address only.
constexpr int kSimulatedBoardAddress = 0x67;
constexpr int kSimulatedRegisterCount = 16;

// The negated errno lets errors share one int with results. The command is cut to eight bits, so
// 0x1FF is sent as 0xFF.
int kernelTransaction(int fd, char readWrite, int command, i2c_smbus_data* data)
{
    i2c_smbus_ioctl_data request{};
    request.read_write = readWrite;
    request.command = static_cast<quint8>(command);
    request.size = I2C_SMBUS_BYTE_DATA;
    request.data = data;
    return ioctl(fd, I2C_SMBUS, &request) < 0 ? -errno : 0;
}

// "<root>/sim/board/fail" injects bus faults: "on" fails every transaction, a
// number N fails the next N and is counted down (the file goes at zero).
bool simulatedFaultPending()
{
    QFile fail(simulationRoot() + QStringLiteral("/sim/board/fail"));
    if (!fail.exists() || !fail.open(QIODevice::ReadWrite))
        return false;
    const QByteArray text = fail.readAll().trimmed();
    bool isCount = false;
    const int remaining = text.toInt(&isCount);
    // An empty file is no number either, so it acts like "on".
    if (!isCount)
        return true;
    // "1" fails this last transaction and removes the file; "0" or less removes it without a
    // fault.
    if (remaining <= 1) {
        fail.close();
        fail.remove();
        return remaining == 1;
    }
    // Truncating first keeps old digits from surviving when 10 becomes 9.
    fail.resize(0);
    fail.write(QByteArray::number(remaining - 1));
    return true;
}

}  // namespace

SmbusDevice::~SmbusDevice()
{
    close();
}

int SmbusDevice::open(const QString& node)
{
    // Releases an earlier descriptor and forgets its address, so a slave must be selected after
    // each open.
    close();
    m_fd = ::open(QFile::encodeName(node).constData(), O_RDWR | O_CLOEXEC);
    if (m_fd < 0)
        return errno;
    m_registerFile = smbusBackend() == SmbusBackend::RegisterFile;
    return 0;
}

int SmbusDevice::selectSlave(int address)
{
    if (m_fd < 0)
        return EBADF;
    if (m_registerFile) {
        // Any address is accepted here; a wrong one shows up as ENXIO at the transfer.
        m_address = address;
        return 0;
    }
    return ioctl(m_fd, I2C_SLAVE, static_cast<long>(address)) < 0 ? errno : 0;
}

int SmbusDevice::readByteData(int command)
{
    if (m_fd < 0)
        return -EBADF;
    if (!m_registerFile) {
        i2c_smbus_data data{};
        const int rc = kernelTransaction(m_fd, I2C_SMBUS_READ, command, &data);
        return rc < 0 ? rc : data.byte;
    }
    if (m_address != kSimulatedBoardAddress)
        return -ENXIO;
    // The fault check comes first, so an out-of-range command also uses up one counted fault.
    if (simulatedFaultPending() || command < 0 || command >= kSimulatedRegisterCount)
        return -EIO;
    unsigned char byte = 0;
    // The register number is the byte offset; a file too short to hold it gives -EIO.
    return ::pread(m_fd, &byte, 1, command) == 1 ? byte : -EIO;
}

int SmbusDevice::writeByteData(int command, int value)
{
    if (m_fd < 0)
        return -EBADF;
    if (!m_registerFile) {
        i2c_smbus_data data{};
        data.byte = static_cast<quint8>(value);
        return kernelTransaction(m_fd, I2C_SMBUS_WRITE, command, &data);
    }
    if (m_address != kSimulatedBoardAddress)
        return -ENXIO;
    if (simulatedFaultPending() || command < 0 || command >= kSimulatedRegisterCount)
        return -EIO;
    const unsigned char byte = static_cast<unsigned char>(value);
    return ::pwrite(m_fd, &byte, 1, command) == 1 ? 0 : -EIO;
}

void SmbusDevice::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Resetting the descriptor lets close() run again, as the destructor does, without closing a
    // number since reused.
    m_fd = -1;
    m_address = -1;
}

}  // namespace platform
