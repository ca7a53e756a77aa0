/*
 * Holds the settings record and moves its persisted fields to and from an XML file. Loading resets
 * the record, overlays the file's values, derives the language-dependent file names, then adds the
 * encoder board's version and the Wi-Fi state. Parsing descends through one shared reader: each
 * nested level starts on its own start tag and leaves the reader past the matching end tag, which
 * keeps the loops in step. Writing builds the whole file anew from the record or the factory
 * defaults.
 */
#include "params.h"

#include "hardware/i2c.h"
#include "platform/profile.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QSaveFile>
#include <QXmlStreamWriter>

#include <iterator>

namespace {

const QString kSettingsFile = QStringLiteral("/home/root/kolva4_app/globlsystemsettings_default.xml");

// Indexed by eLanguages, so the order must follow that enum.
const char* const kLanguageCodes[] = {"en", "de", "es", "fr", "it", "nl", "pl", "ru",
                                      "fi", "se", "da", "jp", "tr", "hu", "zh"};
// Catches a missing or extra code, but not two codes in swapped places.
static_assert(std::size(kLanguageCodes) == eTheEnd);

// Equals the number of entries in AutoShutdownOptions, so valid indexes are 0 to 3.
constexpr int kAutoShutdownChoices = 4;

}  // namespace

params* params::m_pInstance = nullptr;

params* params::getInstance()
{
    if (!m_pInstance)
        m_pInstance = new params();
    return m_pInstance;
}

params::params() = default;

void params::load()
{
    // Starting from defaults means that a missing file or element yields the factory value, not
    // one left from an earlier load.
    g_GlobalSystemSettings = _GlobalSystemSettings{};
    ReadSystemSettingsConfig();
    // Must follow the file read, which sets LanguageIdx.
    SetLanguage(static_cast<eLanguages>(g_GlobalSystemSettings.LanguageIdx));

    const int versionByte = i2c_read(kEncoderBoardAddress, twiFWVersion);
    g_GlobalSystemSettings.EncoderBoardFWVersionByte = static_cast<quint8>(versionByte);
    g_GlobalSystemSettings.EncoderBoardFWVersion =
        firmwareVersionText(g_GlobalSystemSettings.EncoderBoardFWVersionByte);

    GetWIFIHotspotPW();
    GetWifiStatus();
}

_GlobalSystemSettings* params::getParams()
{
    return &g_GlobalSystemSettings;
}

QString params::firmwareVersionText(quint8 versionByte)
{
    QString text = QString::number(versionByte, 16);
    text.insert(1, QLatin1Char('.'));
    return text;
}

void params::ReadSystemSettingsConfig()
{
    QFile file(platform::devicePath(kSettingsFile));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug() << file.errorString();
        return;
    }
    reader.setDevice(&file);
    reader.readNext();
    // A raised error also makes atEnd() true, so a foreign root element ends the loop with no
    // field changed.
    while (!reader.atEnd()) {
        if (reader.isStartElement()) {
            if (reader.name() == u"systemsettings")
                readSettingsElement();
            else
                reader.raiseError(QCoreApplication::translate("params", "Not a systemsettings file"));
        } else {
            reader.readNext();
        }
    }
    file.close();
    // The file is local, so the member reader must not keep pointing to it after the return.
    reader.setDevice(nullptr);
}

void params::readSettingsElement()
{
    reader.readNext();
    while (!reader.atEnd()) {
        // Child elements consume their own end tags, so an end tag seen here closes the
        // systemsettings element.
        if (reader.isEndElement()) {
            reader.readNext();
            break;
        }
        if (reader.isStartElement()) {
            if (reader.name() == u"settings")
                readComponents();
            else
                skipUnknownElement();
        } else {
            reader.readNext();
        }
    }
}

void params::readComponents()
{
    PersistedSettings& s = g_GlobalSystemSettings;
    reader.readNext();
    while (!reader.atEnd()) {
        if (reader.isEndElement()) {
            reader.readNext();
            break;
        }
        if (!reader.isStartElement()) {
            reader.readNext();
            continue;
        }
        // Copied because the reader's name is a view that does not outlast the advance made by
        // readElementText().
        const QString name = reader.name().toString();
        const bool known = name == u"bDateTimeStamp" || name == u"AutoShutdownIdx" || name == u"LCDBacklightValue"
            || name == u"bWIFIHotSpotActive" || name == u"LanguageIdx" || name == u"bMicrophoneActive"
            || name == u"UnitofMeasure";
        // Skipped before any text is read, since readElementText() raises an error on nested
        // elements and would end the parse.
        if (!known) {
            skipUnknownElement();
            continue;
        }
        // Text that is not a number reads as 0.
        const short value = reader.readElementText().toShort(nullptr, 10);
        // The reader now stands on this field's end tag; left there, the loop would take it for
        // the end of the settings element.
        if (reader.isEndElement())
            reader.readNext();
        if (name == u"bDateTimeStamp") {
            s.bDateTimeStamp = static_cast<quint8>(value);
        } else if (name == u"AutoShutdownIdx") {
            // Later code indexes the auto power-off table with it.
            if (value >= 0 && value < kAutoShutdownChoices)
                s.AutoShutdownIdx = static_cast<qint8>(value);
        } else if (name == u"LCDBacklightValue") {
            // The cast keeps the low eight bits, so 300 is stored as 44; 40000 does not fit a
            // short and arrives as 0.
            s.LCDBacklightValue = static_cast<quint8>(value);
        } else if (name == u"bWIFIHotSpotActive") {
            s.bWIFIHotSpotActive = static_cast<quint8>(value);
        } else if (name == u"LanguageIdx") {
            // Later code indexes the language tables with it.
            if (value >= 0 && value < eTheEnd)
                s.LanguageIdx = static_cast<quint8>(value);
        } else if (name == u"bMicrophoneActive") {
            s.bMicrophoneActive = static_cast<char>(value);
        } else {
            // UnitofMeasure is the one known name left here; a name added to the list above needs
            // its own branch before this one.
            s.UnitofMeasure = static_cast<quint8>(value);
        }
    }
}

// Recurses for each nested element, so the first end tag this level sees is its own, whatever the
// depth.
void params::skipUnknownElement()
{
    reader.readNext();
    while (!reader.atEnd()) {
        if (reader.isEndElement()) {
            reader.readNext();
            break;
        }
        if (reader.isStartElement())
            skipUnknownElement();
        else
            reader.readNext();
    }
}

// Writing the defaults leaves the record in memory as it is; load() brings the two together.
void params::WriteGlobalSystemSettingsFile(bool defaults)
{
    // Written beside the old file and renamed over it, so a power cut during the
    // write leaves the previous settings intact.
    QSaveFile file(platform::devicePath(kSettingsFile));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        qDebug() << file.errorString();
        return;
    }
    // The copy takes just the persisted base part of the record, so run-time state stays out of
    // the file.
    const PersistedSettings s = defaults ? PersistedSettings{} : PersistedSettings(g_GlobalSystemSettings);
    const auto number = [](int value) { return QString::number(value); };

    QXmlStreamWriter writer(&file);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("systemsettings"));
    writer.writeStartElement(QStringLiteral("settings"));
    writer.writeTextElement(QStringLiteral("bDateTimeStamp"), number(s.bDateTimeStamp));
    writer.writeTextElement(QStringLiteral("AutoShutdownIdx"), number(s.AutoShutdownIdx));
    writer.writeTextElement(QStringLiteral("LCDBacklightValue"), number(s.LCDBacklightValue));
    writer.writeTextElement(QStringLiteral("bWIFIHotSpotActive"), number(s.bWIFIHotSpotActive));
    writer.writeTextElement(QStringLiteral("LanguageIdx"), number(s.LanguageIdx));
    writer.writeTextElement(QStringLiteral("bMicrophoneActive"), number(s.bMicrophoneActive ? 1 : 0));
    writer.writeTextElement(QStringLiteral("UnitofMeasure"), number(s.UnitofMeasure));
    writer.writeEndElement();
    writer.writeEndDocument();
    // The old file is replaced only here; a write that failed earlier makes commit() fail and
    // keeps it.
    if (!file.commit())
        qDebug() << file.errorString();
}

// Updates the derived names but not LanguageIdx, so a caller that wants the choice saved must set
// that field too.
void params::SetLanguage(eLanguages language)
{
    _GlobalSystemSettings& s = g_GlobalSystemSettings;
    // An out-of-range language keeps the previous abbreviation, and both names are rebuilt from
    // it.
    if (language >= eEnglish && language < eTheEnd)
        s.LanguageAbbreviation = QString::fromLatin1(kLanguageCodes[language]);
    s.keyboardMap_filename = QStringLiteral(":/keyboardwidget/keyboard_%1.xml").arg(s.LanguageAbbreviation);
    // For eGerman this ends in damagecat_de.txt; it is the path on the unit, not yet mapped by
    // devicePath().
    s.damageCatelog_filename =
        QStringLiteral("/home/root/kolva4_app/damagecatelog/damagecat_%1.txt").arg(s.LanguageAbbreviation);
}
