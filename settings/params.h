#pragma once
// The settings singleton. Its seven PersistedSettings fields are what the
// settings file keeps; beside them the record holds only what the singleton's
// own functions keep: the files of the language, the Wi-Fi addresses and
// names, and the unit's identity. Run-time state of the unit belongs to the
// objects that change it (the camera pipeline, the camera head, the cable
// counter, the window and its screens). Making it reads nothing: load() fills
// it. Users keep the singleton's pointer in `m_pParams` and read and write the
// record's fields directly. GUI thread only.

#include <QString>
#include <QXmlStreamReader>
#include <QtGlobal>

#include <optional>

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

// The auto power-off times in minutes that AutoShutdownIdx chooses from; 0 is off.
constexpr quint32 kAutoShutdownMinutes[4] = {0, 10, 20, 30};
constexpr qint8 kLastAutoShutdownIdx = 3;
// The steps of the screen's backlight that LCDBacklightValue takes.
constexpr quint8 kBacklightLowest = 2;
constexpr quint8 kBacklightHighest = 7;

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

// The record: the persisted settings and what no file keeps. A
// default-constructed record holds the factory settings.
struct _GlobalSystemSettings : PersistedSettings {
    // Kept by the Wi-Fi functions.
    QString WIFIHotSpotSSID;
    QString WIFIHotSpotPW;
    QString WIFIipAddr;
    QString WIFImacAddress;
    QString WIFIConnectedSSID;
    // Kept by SetLanguage.
    QString LanguageAbbreviation;
    QString damageCatelog_filename;
    QString keyboardMap_filename;
    // Read by load() and GetKernelInformation().
    QString EncoderBoardFWVersion;
    quint8 EncoderBoardFWVersionByte = 0;
    QString KernelInfo;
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
    void GetKernelInformation();

    // "2.1" for the firmware byte 0x21: lower-case hex digits, a point after the first.
    static QString firmwareVersionText(quint8 versionByte);

    // Readings of the unit's command reports, which run nothing.
    struct WlanAddresses {
        QString macAddress;
        QString ipAddress;
    };
    // wlan0's addresses in an "ifconfig" report; nothing when wlan0 is not listed.
    static std::optional<WlanAddresses> wlanAddressesIn(const QString& report);
    // The network named in an "iw wlan0 link" report; empty when wlan0 is not connected.
    static QString connectedNetworkIn(const QString& report);
    // The kernel text of a "uname -a" report, as the device information shows it.
    static QString kernelInformationIn(const QString& report);

private:
    params();

    void readSettingsElement();
    void readComponents();
    void skipUnknownElement();

    _GlobalSystemSettings g_GlobalSystemSettings;
    QXmlStreamReader reader;
    static params* m_pInstance;
};
