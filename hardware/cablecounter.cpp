#include "cablecounter.h"

#include "hardware/i2c.h"

namespace {
constexpr float kFeetPerMetre = 3.28084f;
}

bool CableCounter::read()
{
    const std::optional<quint16> reading =
        m_raw ? i2c_read_word(kEncoderBoardAddress, twiEncoderCountHighByte, twiEncoderCountLowByte)
              : i2c_read_word(kEncoderBoardAddress, twiMeterCountHighByte, twiMeterCountLowByte);
    if (!reading) {
        m_failedReadings = qint16(qMin(m_failedReadings + 1, int(kFailedReadingsLimit)));
        return false;
    }
    m_count = *reading;
    m_failedReadings = 0;
    return true;
}

CableCounter::Length CableCounter::length(bool feet) const
{
    const int sinceReset = int(m_count) - int(m_offset);
    if (m_raw)
        return {float(sinceReset), "cnt"};
    const float metres = float(sinceReset) / 100.0f;
    if (feet)
        return {metres * kFeetPerMetre, "ft"};
    return {metres, "m"};
}
