#pragma once
// The settings singleton: the one record of state that outlives a screen. Its
// seven PersistedSettings fields are what the settings file keeps; the rest is
// the unit's identity and run-time values shared between subsystems. Making it reads nothing: load()
// fills it. Users keep the singleton's pointer in `m_pParams` and read and
// write the record's fields directly. GUI thread only.

#include <QColor>
#include <QString>
#include <QXmlStreamReader>
#include <QtGlobal>

enum eImagerTypes : qint32 {
    eMinimodule_10m = 0,
    e60meter = 1,
    e30meter = 2,
    eNoImagerAttached = 3,
    eImagerTypeEnd = 4
};

enum eUnitofMeasure : qint32 { eMeter = 0, eFeet = 1 };

enum eLanguages : qint32 {
    eEnglish = 0,
    eGerman = 1,
    eSpanish = 2,
    eFrench = 3,
    eItalian = 4,
    eDutch = 5,
    ePolish = 6,
    eRussian = 7,
    eFinnish = 8,
    eSwedish = 9,
    eDanish = 10,
    eJapanese = 11,
    eTurkish = 12,
    eHungarian = 13,
    eChinese = 14,
    eTheEnd = 15
};

enum eCaptureModes : qint32 { eStillImageCapture = 0, eVideoCapture = 1 };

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

// Factory defaults of the seven persisted fields, in the settings file's order.
namespace factory {
constexpr quint8 bDateTimeStamp = 1;
constexpr qint8 AutoShutdownIdx = 2;
constexpr quint8 LCDBacklightValue = 7;
constexpr quint8 bWIFIHotSpotActive = 1;
constexpr quint8 LanguageIdx = eEnglish;
constexpr char bMicrophoneActive = 1;
constexpr quint8 UnitofMeasure = eMeter;
}  // namespace factory

// What the settings file keeps; default-constructed, the factory settings.
struct PersistedSettings {
    quint8 bDateTimeStamp = factory::bDateTimeStamp;
    qint8 AutoShutdownIdx = factory::AutoShutdownIdx;
    quint8 LCDBacklightValue = factory::LCDBacklightValue;
    quint8 bWIFIHotSpotActive = factory::bWIFIHotSpotActive;
    quint8 LanguageIdx = factory::LanguageIdx;
    char bMicrophoneActive = factory::bMicrophoneActive;
    quint8 UnitofMeasure = factory::UnitofMeasure;
};

// The record: the persisted settings and the unit's run-time state, which no
// file keeps. A default-constructed record holds the factory settings and
// start values.
struct _GlobalSystemSettings : PersistedSettings {
    char LEDIntensityStep = 0;
    quint8 ZoomLevel = 0;
    quint32 AutoShutdownOptions[4] = {0, 10, 20, 30};
    quint8 bNetworkStreaming = 0;
    QString WIFIHotSpotSSID;
    QString WIFIHotSpotPW;
    QString WIFIipAddr;
    QString WIFImacAddress;
    QString WIFIConnectedSSID;
    QString LanguageAbbreviation;
    QString damageCatelog_filename;
    QString keyboardMap_filename;
    // No operation sets these two: this unit is a 30 m reel unit without a mini module.
    eImagerTypes HWImagerConfiguration = e30meter;
    bool MiniModulePresent = false;
    eImagerTypes ImagerType = eNoImagerAttached;
    QString ImagerTypeDescription[4] = {QStringLiteral("mini Module"), QStringLiteral("QX-A/QX-B - 65m"),
                                        QStringLiteral("QX-A/QX-B - 30m"), QStringLiteral("---")};
    // Lamp drive value per lamp step: row 0 reel cameras, row 1 the mini module.
    qint8 LEDIntensitySteps[2][11] = {{0, 7, 12, 17, 22, 27, 32, 37, 42, 54, 60},
                                      {0, 7, 9, 11, 13, 15, 17, 19, 21, 23, 30}};
    eCaptureModes CaptureMode = eStillImageCapture;
    qint16 MeterCount = 0;
    quint16 MeterOffset = 0;
    eBatteryStatus BatteryStatus = eBattery100;
    QString EncoderBoardFWVersion;
    quint8 EncoderBoardFWVersionByte = 0;
    bool ReadRawEncoderValues = false;
    QColor currEditorColor = QColor(Qt::red);
    QString KernelInfo;
    qint16 BatteryADCReading = 0;
    quint64 lastEventLogLocation = 0;
};

class params {
public:
    // The record, with its factory defaults until load() is called.
    static params* getInstance();
    _GlobalSystemSettings* getParams();
    // Starts the record afresh from the settings file, the encoder board's
    // firmware version and the Wi-Fi interface.
    void load();

    void ReadSystemSettingsConfig();
    void WriteGlobalSystemSettingsFile(bool defaults);
    void SetLanguage(eLanguages language);

    // Wi-Fi: the hotspot's passphrase in the access point's configuration, the mode
    // and addresses of wlan0, and switching between access point and client.
    void GetWIFIHotspotPW();
    void SetWIFIHotspotPW(QString oldPassword, QString newPassword);
    void GetWifiStatus();
    void configureWifi();
    void toggleWifiMode();

    // Device information.
    void selectActiveCameraInterface();
    // Sets BatteryADCReading and BatteryStatus from the board's battery,
    // temperature and supply readings; a failed read gives eBatteryError.
    void ReadBatteryPotential();
    void GetKernelInformation();
    void initEventLog();

    // "2.1" for the firmware byte 0x21: lower-case hex digits, a point after the first.
    static QString firmwareVersionText(quint8 versionByte);

private:
    params();

    void readSettingsElement();
    void readComponents();
    void skipUnknownElement();

    _GlobalSystemSettings g_GlobalSystemSettings;
    QXmlStreamReader reader;
    static params* m_pInstance;
};
