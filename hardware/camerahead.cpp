#include "camerahead.h"

#include "hardware/hardware.h"
#include "hardware/i2c.h"

namespace {

// Lamp drive value per lamp step: reel cameras, and the mini module.
constexpr qint8 kReelLampDrive[CameraHead::kTopLampStep + 1] = {0, 7, 12, 17, 22, 27, 32, 37, 42, 54, 60};
constexpr qint8 kMiniModuleLampDrive[CameraHead::kTopLampStep + 1] = {0, 7, 9, 11, 13, 15, 17, 19, 21, 23, 30};

const char* const kDescriptions[eImagerTypeEnd] = {"mini Module", "QX-A/QX-B - 65m", "QX-A/QX-B - 30m", "---"};

}  // namespace

// A reel camera's long cable needs the equaliser, so its lock tells a reel from
// the mini module, which only the video decoder sees.
void CameraHead::detect()
{
    // A failed read has non-zero low bits, so it counts as locked and as 60 m.
    const quint8 lock = quint8(i2c_read(kEncoderBoardAddress, twiEqualizerLock));
    const quint8 sixtyMeterAttached = quint8(i2c_read(kEncoderBoardAddress, twiCable60Meter));
    if (lock != 0) {
        m_type = sixtyMeterAttached != 0 ? e60meter : e30meter;
        i2c_write(kEncoderBoardAddress, twiMeterCountAlgorithm, m_type);
    } else if (getADV7180Status() & 0x01) {
        m_type = eMinimodule_10m;
        i2c_write(kEncoderBoardAddress, twiMeterCountAlgorithm, m_type);
    } else {
        m_type = eNoImagerAttached;
    }
}

void CameraHead::switchType()
{
    m_type = m_type == e60meter || m_type == e30meter ? eMinimodule_10m : kReel;
    i2c_write(kEncoderBoardAddress, twiMeterCountAlgorithm, int(m_type));
}

QString CameraHead::reelName()
{
    return kReel == e30meter ? QStringLiteral("30m") : QStringLiteral("60m");
}

QString CameraHead::description() const
{
    return QString::fromLatin1(kDescriptions[m_type]);
}

qint8 CameraHead::lampDriveValue() const
{
    switch (m_type) {
    case eMinimodule_10m:
        return kMiniModuleLampDrive[m_lampStep];
    case e60meter:
    case e30meter:
        return kReelLampDrive[m_lampStep];
    default:
        return lowestLampDriveValue();
    }
}

qint8 CameraHead::lowestLampDriveValue()
{
    return kReelLampDrive[0];
}
