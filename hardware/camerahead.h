#pragma once
// The camera head on the push cable: which one is connected, as the encoder
// board and the video decoder tell, and the step its lamp is set to.

#include <QString>
#include <QtGlobal>

enum eImagerTypes : qint32 {
    eMinimodule_10m = 0,
    e60meter = 1,
    e30meter = 2,
    eNoImagerAttached = 3,
    eImagerTypeEnd = 4
};

class CameraHead {
public:
    // The reel this unit is built with, and whether a mini module can be fitted
    // beside it: this unit is a 30 m reel unit without a mini module.
    static constexpr eImagerTypes kReel = e30meter;
    static constexpr bool kMiniModuleFitted = false;
    static constexpr int kTopLampStep = 10;

    eImagerTypes type() const { return m_type; }
    // Finds the head connected and tells the board how to count its cable.
    void detect();
    // Counts cable for the other head: the unit's reel or the mini module.
    void switchType();
    // "30m" or "60m": the unit's reel.
    static QString reelName();
    // The head's name in the system information.
    QString description() const;

    int lampStep() const { return m_lampStep; }
    void setLampStep(int step) { m_lampStep = qBound(0, step, kTopLampStep); }
    // The value the lamp is driven with for its step; a head not known gets
    // the lamp's lowest value.
    qint8 lampDriveValue() const;
    static qint8 lowestLampDriveValue();

private:
    eImagerTypes m_type = eNoImagerAttached;
    int m_lampStep = 0;
};
