/*
 * Loads the settings into one shared structure and writes the persisted part back as XML. load()
 * starts from a fresh structure, lets the file override the fields it names, then derives the
 * language's file names and queries the encoder board and the Wi-Fi state. The parsing methods
 * share one stream reader, and each leaves it past the end tag of the element it handled, which is
 * what keeps the loops above it in step. kFields decides what is read, but the writer lists its
 * elements by hand, so a new setting has to be added in both places.
 */
#include "params.h"

#include "hardware/i2c.h"
#include "platform/profile.h"
#include "platform/symlinks.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QXmlStreamWriter>

#include <algorithm>
#include <iterator>

namespace {

const QString kSettingsFile = QStringLiteral("/home/root/kolva4_app/globlsystemsettings_default.xml");

// Indexed by eLanguages, so the order has to follow that enumeration.
const char* const kLanguageCodes[] = {"en", "de", "es", "fr", "it", "nl", "pl", "ru",
                                      "fi", "se", "da", "jp", "tr", "hu", "zh"};
// Catches a language added on one side only; two codes in swapped order would still compile.
static_assert(std::size(kLanguageCodes) == eTheEnd);


// A field of the settings file with the values the code that uses it takes:
// a value outside them falls back to the factory value.
struct Field {
    const char* name;
    int lowest;
    int highest;
    int factoryValue;
    // The members differ in type, so each entry brings its own narrowing assignment; it is called
    // with a value already checked against the range.
    void (*store)(PersistedSettings& s, int value);
};

const Field kFields[] = {
    {"bDateTimeStamp", 0, 1, factory::bDateTimeStamp,
     [](PersistedSettings& s, int value) { s.bDateTimeStamp = quint8(value); }},
    // Indexes the auto power-off table.
    {"AutoShutdownIdx", 0, kLastAutoShutdownIdx, factory::AutoShutdownIdx,
     [](PersistedSettings& s, int value) { s.AutoShutdownIdx = qint8(value); }},
    {"LCDBacklightValue", kBacklightLowest, kBacklightHighest, factory::LCDBacklightValue,
     [](PersistedSettings& s, int value) { s.LCDBacklightValue = quint8(value); }},
    {"bWIFIHotSpotActive", 0, 1, factory::bWIFIHotSpotActive,
     [](PersistedSettings& s, int value) { s.bWIFIHotSpotActive = quint8(value); }},
    // Indexes the language tables.
    {"LanguageIdx", eEnglish, eTheEnd - 1, factory::LanguageIdx,
     [](PersistedSettings& s, int value) { s.LanguageIdx = quint8(value); }},
    {"bMicrophoneActive", 0, 1, factory::bMicrophoneActive,
     [](PersistedSettings& s, int value) { s.bMicrophoneActive = char(value); }},
    {"UnitofMeasure", eMeter, eFeet, factory::UnitofMeasure,
     [](PersistedSettings& s, int value) { s.UnitofMeasure = quint8(value); }},
};

// QSaveFile writes "<file>.XXXXXX" (six random letters) beside the settings
// file and renames it over the file; a kill before the rename leaves it there.
void removeStaleSaveFiles(const QString& path)
{
    const QFileInfo settings(path);
    const QRegularExpression temporaryName(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(settings.fileName()) + QStringLiteral("\\.[A-Za-z]{6}")));
    QDir folder = settings.dir();
    // The wildcard takes any six characters, so a name ending in ".123456" is listed too; the
    // pattern below keeps such a file from being removed.
    const QStringList candidates =
        folder.entryList({settings.fileName() + QStringLiteral(".??????")}, QDir::Files | QDir::Hidden);
    for (const QString& name : candidates) {
        if (temporaryName.match(name).hasMatch() && !folder.remove(name))
            qDebug().noquote() << "Stale settings file" << folder.filePath(name) << "cannot be removed";
    }
}

}  // namespace

params* params::m_pInstance = nullptr;

params* params::getInstance()
{
    // Created on the first call without a lock, so two threads must not make that first call
    // together.
    if (!m_pInstance)
        m_pInstance = new params();
    return m_pInstance;
}

params::params() = default;

void params::load()
{
    // Starting afresh keeps values of an earlier load from surviving where the file is missing or
    // lacks a field.
    g_GlobalSystemSettings = _GlobalSystemSettings{};
    removeStaleSaveFiles(platform::devicePath(kSettingsFile));
    ReadSystemSettingsConfig();
    // Has to follow the read, because LanguageIdx picks the file names; it also runs when no file
    // could be opened.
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

// The two hexadecimal digits are the two parts of the version: 0x23 gives "23" and then "2.3".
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
    while (!reader.atEnd()) {
        if (reader.isStartElement()) {
            // Neither branch can stall the loop: readSettingsElement() moves the reader on, and a
            // raised error makes atEnd() true.
            if (reader.name() == u"systemsettings")
                readSettingsElement();
            else
                reader.raiseError(QCoreApplication::translate("params", "Not a systemsettings file"));
        } else {
            reader.readNext();
        }
    }
    file.close();
    // The reader outlives the local file, so it must not keep a pointer to it.
    reader.setDevice(nullptr);
}

void params::readSettingsElement()
{
    // Steps off the element's own start tag. Child elements consume their end tags, so the first
    // end tag seen in the loop is the one that closes this element.
    reader.readNext();
    while (!reader.atEnd()) {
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
        // Names match case-sensitively and in any order. A field given twice keeps its last value,
        // and one not given keeps what load() set.
        const auto field = std::find_if(std::cbegin(kFields), std::cend(kFields),
                                        [this](const Field& f) { return reader.name() == QLatin1String(f.name); });
        if (field == std::cend(kFields)) {
            skipUnknownElement();
            continue;
        }
        // Text that is not a number reads as 0.
        const int value = reader.readElementText().toInt(nullptr, 10);
        // readElementText() stops on the field's end tag. Left there, the loop would take it for
        // the end of "settings" and drop the remaining fields.
        if (reader.isEndElement())
            reader.readNext();
        // For bDateTimeStamp, 7 is above 1 and gives the factory value, while "off" reads as 0,
        // which is in range and is stored.
        field->store(s, value >= field->lowest && value <= field->highest ? value : field->factoryValue);
    }
}

// Without recursion: a file of any nesting depth is skipped in constant stack.
void params::skipUnknownElement()
{
    // This stops on the matching end tag, and the next call steps past it, as the callers' loops
    // expect.
    reader.skipCurrentElement();
    reader.readNext();
}

void params::WriteGlobalSystemSettingsFile(bool defaults)
{
    // Written beside the old file and renamed over it, so a power cut during the
    // write leaves the previous settings intact. A link in its place is replaced:
    // QSaveFile would write to the link's target.
    const QString path = platform::devicePath(kSettingsFile);
    // If the link cannot be removed, nothing is saved and the values in memory stay as they are.
    if (!platform::removeSymLink(path))
        return;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        qDebug() << file.errorString();
        return;
    }
    // A copy, so writing the defaults changes the file but not the settings in use.
    const PersistedSettings s = defaults ? PersistedSettings{} : PersistedSettings(g_GlobalSystemSettings);
    const auto number = [](int value) { return QString::number(value); };

    QXmlStreamWriter writer(&file);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("systemsettings"));
    writer.writeStartElement(QStringLiteral("settings"));
    // The element names have to equal those in kFields, or the value is skipped at the next load.
    writer.writeTextElement(QStringLiteral("bDateTimeStamp"), number(s.bDateTimeStamp));
    writer.writeTextElement(QStringLiteral("AutoShutdownIdx"), number(s.AutoShutdownIdx));
    writer.writeTextElement(QStringLiteral("LCDBacklightValue"), number(s.LCDBacklightValue));
    writer.writeTextElement(QStringLiteral("bWIFIHotSpotActive"), number(s.bWIFIHotSpotActive));
    writer.writeTextElement(QStringLiteral("LanguageIdx"), number(s.LanguageIdx));
    // Brought down to 0 or 1, the range kFields accepts; a stored 2 would come back as the factory
    // value.
    writer.writeTextElement(QStringLiteral("bMicrophoneActive"), number(s.bMicrophoneActive ? 1 : 0));
    writer.writeTextElement(QStringLiteral("UnitofMeasure"), number(s.UnitofMeasure));
    writer.writeEndElement();
    // Also closes "systemsettings", which is still open here.
    writer.writeEndDocument();
    // The rename happens only here; after a failed write commit() returns false and the previous
    // file stays.
    if (!file.commit())
        qDebug() << file.errorString();
}

void params::SetLanguage(eLanguages language)
{
    _GlobalSystemSettings& s = g_GlobalSystemSettings;
    // A language out of range keeps the abbreviation already set, and both names below are built
    // from that. Index 1 gives "de" and so "keyboard_de.xml".
    if (language >= eEnglish && language < eTheEnd)
        s.LanguageAbbreviation = QString::fromLatin1(kLanguageCodes[language]);
    s.keyboardMap_filename = QStringLiteral(":/keyboardwidget/keyboard_%1.xml").arg(s.LanguageAbbreviation);
    // This is the path as on the unit; it is not mapped into a simulation root here.
    s.damageCatelog_filename =
        QStringLiteral("/home/root/kolva4_app/damagecatelog/damagecat_%1.txt").arg(s.LanguageAbbreviation);
}
