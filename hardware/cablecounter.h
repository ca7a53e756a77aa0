#pragma once
// The push cable's count on the encoder board: the board's last good reading,
// the count where the operator last reset the length, and the length between.

#include <QtGlobal>

class CableCounter {
public:
    // Readings in a row that may fail before the board counts as silent.
    static constexpr qint16 kFailedReadingsLimit = 10;

    struct Length {
        float value;
        const char* unit;  // "m", "ft" or, showing raw counts, "cnt"
    };

    // Reads the count (or the raw encoder count) from the board. A reading whose
    // bytes did not both arrive counts towards the failure limit and leaves the
    // count at the last good reading, which the logs and a reset take.
    bool read();
    // The board has not answered kFailedReadingsLimit readings in a row.
    bool silent() const { return m_failedReadings >= kFailedReadingsLimit; }
    // The board's unsigned 16 bits, as every reader takes them.
    quint16 count() const { return m_count; }
    // The length starts again from zero at `count`.
    void resetAt(quint16 count) { m_offset = count; }
    // Raw encoder counts instead of the length, for service staff.
    void showRawCounts(bool raw) { m_raw = raw; }
    bool showsRawCounts() const { return m_raw; }
    // The length since the reset in metres or feet, or the raw counts.
    Length length(bool feet) const;

private:
    quint16 m_count = 0;
    quint16 m_offset = 0;
    qint16 m_failedReadings = 0;
    bool m_raw = false;
};
