// The settings store: reading and writing the settings file, languages and the
// encoder firmware text.

#include "settings/params.h"
#include "tests/support/outsidesentinel.h"
#include "tests/support/simfixture.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QXmlStreamReader>
#include <QtTest>

#include <memory>
#include <unistd.h>

namespace {

// This is the path as the unit itself sees it. The tests pass it through m_unit->path() before
// touching a file, so they work on the fixture's copy.
const QString kSettingsFile = QStringLiteral("/home/root/kolva4_app/globlsystemsettings_default.xml");

// The persisted fields, copied out as plain ints so that one QCOMPARE checks all of them. Values
// are given by position, so the member order has to match persisted(), kFactory and the expected
// records below.
struct Persisted {
    int bDateTimeStamp, AutoShutdownIdx, LCDBacklightValue, bWIFIHotSpotActive, LanguageIdx, bMicrophoneActive,
        UnitofMeasure;
    // QCOMPARE needs an equality operator, and the defaulted one picks up a newly added member by
    // itself.
    bool operator==(const Persisted&) const = default;
};

// What a field holds when the file does not name it or gives it a value out of range: backlight 7
// and auto-off index 2, for example.
const Persisted kFactory{1, 2, 7, 1, 0, 1, 0};

Persisted persisted(const _GlobalSystemSettings& s)
{
    // The order here follows the members of Persisted. All of them are ints, so two swapped
    // entries would still compile and only show up as wrong comparisons.
    return {s.bDateTimeStamp, s.AutoShutdownIdx, s.LCDBacklightValue, s.bWIFIHotSpotActive,
            s.LanguageIdx,    s.bMicrophoneActive, s.UnitofMeasure};
}

// QCOMPARE finds this overload through the namespace of Persisted and prints its text when two
// records differ. QTest::toString() allocates the returned array, and QCOMPARE frees it.
char* toString(const Persisted& p)
{
    return QTest::toString(QStringLiteral("stamp %1 autooff %2 backlight %3 hotspot %4 language %5 mic %6 unit %7")
                               .arg(p.bDateTimeStamp).arg(p.AutoShutdownIdx).arg(p.LCDBacklightValue)
                               .arg(p.bWIFIHotSpotActive).arg(p.LanguageIdx).arg(p.bMicrophoneActive)
                               .arg(p.UnitofMeasure));
}

QString settingsXml(const QString& inner, const QString& root = "systemsettings")
{
    // The inner text goes in unescaped, so a row can pass any markup. The two-argument arg()
    // replaces both places in one pass, so a percent sign in inner is not taken for a placeholder.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<%1>\n%2\n</%1>\n").arg(root, inner);
}

// Deep enough to expose a skip that recurses once per level: at just 100 bytes a frame, 500000
// levels would need about 50 MB of stack.
constexpr int kDeep = 500000;

// An unknown element with `depth` levels of unknown elements inside it.
QString nested(int depth)
{
    // The innermost element bears a known field name on purpose. If the skip let it through, the
    // unit would read 1 where the rows using this text expect 0. A depth of 2 gives two opening
    // tags, the field, and two closing tags.
    return QStringLiteral("<deeper>").repeated(depth) + QStringLiteral("<UnitofMeasure>1</UnitofMeasure>")
        + QStringLiteral("</deeper>").repeated(depth);
}

// The file's elements as (name, text) pairs, read with a plain XML reader.
QList<QPair<QString, QString>> elementsOf(const QString& path, QStringList* ancestry)
{
    // An empty list stands for a file that cannot be opened as well as for malformed XML, so
    // callers compare the number of elements before indexing.
    QList<QPair<QString, QString>> elements;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return elements;
    QXmlStreamReader xml(&file);
    int depth = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            // Levels 1 and 2 are the root and its children, whose names go to ancestry. Anything
            // deeper is taken as a field holding only text.
            if (depth <= 2) {
                ancestry->append(xml.name().toString());
            } else {
                // The name is copied first because name() refers to the reader's current token,
                // and readElementText() moves the reader on.
                const QString name = xml.name().toString();
                elements.append({name, xml.readElementText()});
                // readElementText() has already consumed the end tag, so the branch below never
                // sees it. A field under settings raises depth from 2 to 3, and this brings it
                // back to 2 for the next one.
                --depth;
            }
        } else if (xml.isEndElement()) {
            --depth;
        }
    }
    // A child element inside a field also counts as an error, since readElementText() by default
    // rejects it. Elements gathered before an error are dropped.
    return xml.hasError() ? QList<QPair<QString, QString>>() : elements;
}

}  // namespace

// Lets Persisted serve as a column type for addColumn and QFETCH. The macro has to stand at global
// scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Persisted)

class TestSettings : public QObject {
    Q_OBJECT

    std::unique_ptr<SimFixture> m_unit;
    // Borrowed from params::getInstance(), not owned. Every test works on this one object, so
    // values left by one test are still there in the next unless it calls resetRecord().
    params* m_params = nullptr;

    void writeSettingsFile(const QString& contents)
    {
        // The local QFile closes and flushes when the function returns, so the contents are on
        // disk before a test reads them. A failing QVERIFY leaves only this helper; the calling
        // test goes on, already marked as failed.
        QFile file(m_unit->path(kSettingsFile));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents.toUtf8());
    }

    // The record as load() starts it, before the file is read.
    void resetRecord() { *m_params->getParams() = _GlobalSystemSettings{}; }

private Q_SLOTS:
    // Runs once, before the other slots. The board gets its version byte before load(), because
    // load() is what copies that byte into the record.
    void initTestCase()
    {
        m_unit = std::make_unique<SimFixture>();
        QVERIFY(m_unit->isValid());
        QVERIFY(m_unit->unit().setBoard("fw", 0x21));
        m_params = params::getInstance();
        m_params->load();
    }

    // Relies on the load() in initTestCase() and has to run before any test that resets the
    // record: a fresh record has an empty language abbreviation, while load() leaves it at "en".
    void loadReadsTheBoardAndStartsFromDefaults()
    {
        QCOMPARE(params::getInstance(), m_params);
        const _GlobalSystemSettings& s = *m_params->getParams();
        QCOMPARE(s.EncoderBoardFWVersionByte, quint8(0x21));
        QCOMPARE(s.EncoderBoardFWVersion, QStringLiteral("2.1"));
        QCOMPARE(s.LanguageAbbreviation, QStringLiteral("en"));
    }

    // The text is the byte in lower-case hex with a dot after the first digit. There is no padding
    // with zeros, so 0x1a gives "1.a" but 0x05, a single digit, gives "5.".
    void firmwareVersionText_data()
    {
        QTest::addColumn<int>("byte");
        QTest::addColumn<QString>("text");
        QTest::newRow("0x21") << 0x21 << "2.1";
        QTest::newRow("0x1a") << 0x1a << "1.a";
        QTest::newRow("0x61") << 0x61 << "6.1";
        QTest::newRow("0x05") << 0x05 << "5.";
    }
    void firmwareVersionText()
    {
        QFETCH(int, byte);
        QFETCH(QString, text);
        QCOMPARE(params::firmwareVersionText(quint8(byte)), text);
    }

    // Each row pairs a file with the record expected after reading it over factory values. Fields
    // the file does not name stay as in kFactory.
    void readSettings_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<Persisted>("expected");
        // Each of the seven values differs from its factory value, so a field that was not read
        // would show.
        QTest::newRow("all seven") << settingsXml(
            "<settings><bDateTimeStamp>0</bDateTimeStamp><AutoShutdownIdx>3</AutoShutdownIdx>"
            "<LCDBacklightValue>4</LCDBacklightValue><bWIFIHotSpotActive>0</bWIFIHotSpotActive>"
            "<LanguageIdx>10</LanguageIdx><bMicrophoneActive>0</bMicrophoneActive>"
            "<UnitofMeasure>1</UnitofMeasure></settings>")
                                   << Persisted{0, 3, 4, 0, 10, 0, 1};
        QTest::newRow("only the microphone")
            << settingsXml("<settings><bMicrophoneActive>0</bMicrophoneActive></settings>")
            << Persisted{1, 2, 7, 1, 0, 0, 0};
        // The writer puts the unit last and the stamp first; here they are reversed, as fields are
        // matched by name and not by position.
        QTest::newRow("any order") << settingsXml(
            "<settings><UnitofMeasure>1</UnitofMeasure><bDateTimeStamp>0</bDateTimeStamp></settings>")
                                   << Persisted{0, 2, 7, 1, 0, 1, 1};
        // Taking fields from inside the unknown element would give language 9 and unit 1. The
        // backlight after it checks that the skip ends at that element's own end tag and goes no
        // further.
        QTest::newRow("unknown nested element skipped") << settingsXml(
            "<settings><LanguageIdx>5</LanguageIdx><extra a=\"1\"><UnitofMeasure>1</UnitofMeasure><deeper>"
            "<LanguageIdx>9</LanguageIdx></deeper></extra><LCDBacklightValue>3</LCDBacklightValue></settings>")
                                                        << Persisted{1, 2, 3, 1, 5, 1, 0};
        // As a later version may add: skipped in constant stack, at any depth.
        QTest::newRow("unknown element nested deep in settings") << settingsXml(
            "<settings><LanguageIdx>5</LanguageIdx>" + nested(kDeep)
            + "<LCDBacklightValue>3</LCDBacklightValue></settings>")
                                                                 << Persisted{1, 2, 3, 1, 5, 1, 0};
        // The unknown element comes before settings, so the skip has to leave the reader where
        // settings can still be found.
        QTest::newRow("unknown sibling of settings nested deep") << settingsXml(
            nested(kDeep) + "<settings><AutoShutdownIdx>1</AutoShutdownIdx></settings>")
                                                                 << Persisted{1, 1, 7, 1, 0, 1, 0};
        // A known field name counts only inside settings: the 0 under network must not replace the
        // factory stamp of 1.
        QTest::newRow("unknown sibling of settings skipped") << settingsXml(
            "<network><bDateTimeStamp>0</bDateTimeStamp></network>"
            "<settings><AutoShutdownIdx>1</AutoShutdownIdx></settings>")
                                                             << Persisted{1, 1, 7, 1, 0, 1, 0};
        // Text that is not wholly a number reads as 0, so " 5x" does not give 5. The microphone
        // shows this best, since its factory value is 1; the unit is 0 either way.
        QTest::newRow("not a number reads 0")
            << settingsXml("<settings><UnitofMeasure>abc</UnitofMeasure><bMicrophoneActive> 5x"
                           "</bMicrophoneActive></settings>")
            << Persisted{1, 2, 7, 1, 0, 0, 0};
        // Under a different root nothing is read, so language 3 is ignored.
        QTest::newRow("other root") << settingsXml("<settings><LanguageIdx>3</LanguageIdx></settings>", "config")
                                    << kFactory;
        // The rejected value costs only its own field: auto-off returns to 2, and the language
        // after it is still read as 4.
        QTest::newRow("auto-off beyond its table") << settingsXml(
            "<settings><AutoShutdownIdx>7</AutoShutdownIdx><LanguageIdx>4</LanguageIdx></settings>")
                                                   << Persisted{1, 2, 7, 1, 4, 1, 0};
        QTest::newRow("negative auto-off")
            << settingsXml("<settings><AutoShutdownIdx>-1</AutoShutdownIdx></settings>") << kFactory;
        // Cut to 8 bits, 257 becomes 1, which is a valid index. The range therefore has to be
        // checked on the full number, before it is stored in the narrower field.
        QTest::newRow("auto-off that narrows into range")
            << settingsXml("<settings><AutoShutdownIdx>257</AutoShutdownIdx></settings>") << kFactory;
        QTest::newRow("language beyond its table") << settingsXml(
            "<settings><LanguageIdx>20</LanguageIdx><AutoShutdownIdx>0</AutoShutdownIdx></settings>")
                                                   << Persisted{1, 0, 7, 1, 0, 1, 0};
        QTest::newRow("last language") << settingsXml("<settings><LanguageIdx>14</LanguageIdx></settings>")
                                       << Persisted{1, 2, 7, 1, 14, 1, 0};
        // The text breaks off inside a tag, so parsing ends in an error. Values are kept as they
        // are read, which leaves language 2 in place and the rest at factory values.
        QTest::newRow("truncated file keeps what was read") << QStringLiteral(
            "<?xml version=\"1.0\"?><systemsettings><settings><LanguageIdx>2</LanguageIdx><Unitof")
                                                            << Persisted{1, 2, 7, 1, 2, 1, 0};
    }
    void readSettings()
    {
        QFETCH(QString, file);
        QFETCH(Persisted, expected);
        writeSettingsFile(file);
        // The record is shared by all rows, so it is reset before each read to keep one row's
        // values out of the next row's result.
        resetRecord();
        m_params->ReadSystemSettingsConfig();
        QCOMPARE(persisted(*m_params->getParams()), expected);
    }

    // The rows sit on both sides of the limits: flags and unit take 0 to 1, auto-off 0 to 3,
    // backlight 2 to 7, language 0 to 14. Some would pass if narrowed first: 256 becomes 0 for the
    // microphone and 257 becomes 1 for the unit, yet both must give the factory value.
    void outOfRangeValueFallsBackToFactory_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("read");
        const struct {
            const char* field;
            const char* text;
            int read;
        } cases[] = {
            {"bDateTimeStamp", "2", 1},       {"bDateTimeStamp", "-1", 1},     {"bDateTimeStamp", "0", 0},
            {"AutoShutdownIdx", "4", 2},      {"AutoShutdownIdx", "3", 3},     {"LCDBacklightValue", "300", 7},
            {"LCDBacklightValue", "8", 7},    {"LCDBacklightValue", "1", 7},   {"LCDBacklightValue", "2", 2},
            {"bWIFIHotSpotActive", "2", 1},   {"bWIFIHotSpotActive", "0", 0},  {"LanguageIdx", "15", 0},
            {"LanguageIdx", "14", 14},        {"bMicrophoneActive", "256", 1}, {"bMicrophoneActive", "0", 0},
            {"UnitofMeasure", "7", 0},        {"UnitofMeasure", "257", 0},     {"UnitofMeasure", "70000", 0},
            {"UnitofMeasure", "1", 1},
        };
        for (const auto& c : cases)
            QTest::addRow("%s %s", c.field, c.text) << QString::fromLatin1(c.field) << c.text << c.read;
    }
    // The other fields hold valid values that are not the factory ones: only
    // the field out of its range falls back.
    void outOfRangeValueFallsBackToFactory()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(int, read);
        const QStringList names = {"bDateTimeStamp", "AutoShutdownIdx",   "LCDBacklightValue", "bWIFIHotSpotActive",
                                   "LanguageIdx",    "bMicrophoneActive", "UnitofMeasure"};
        // Listed in the order of names, which is also the member order of Persisted. With
        // AutoShutdownIdx and "4", the file holds 0, 4, 4, 0, 3, 0, 1 and the record must read 0,
        // 2, 4, 0, 3, 0, 1.
        QList<int> values = {0, 1, 4, 0, 3, 0, 1};
        QString inner;
        for (int i = 0; i < names.size(); ++i) {
            const QString shown = names.at(i) == field ? text : QString::number(values.at(i));
            inner += QStringLiteral("<%1>%2</%1>").arg(names.at(i), shown);
        }
        // From here values is the expected record. The field has to be spelled as in names,
        // because indexOf() returns -1 for an unknown one and that is no valid index.
        values[names.indexOf(field)] = read;
        writeSettingsFile(settingsXml("<settings>" + inner + "</settings>"));
        resetRecord();
        m_params->ReadSystemSettingsConfig();
        // The parentheses around Persisted are needed: the preprocessor would otherwise split the
        // macro's arguments at the commas inside the braces.
        QCOMPARE(persisted(*m_params->getParams()),
                 (Persisted{values[0], values[1], values[2], values[3], values[4], values[5], values[6]}));
    }

    // A write killed before QSaveFile's rename leaves its temporary file, the
    // settings file's name and six letters, beside the settings file: the next
    // start removes it and nothing else.
    void startRemovesStaleTemporaryFiles()
    {
        const QString path = m_unit->path(kSettingsFile);
        writeSettingsFile(settingsXml("<settings><LanguageIdx>6</LanguageIdx></settings>"));
        // A template without XXXXXX gets a dot and six random letters appended, the same shape of
        // name that QSaveFile leaves behind.
        QTemporaryFile left(path);
        // Without this the QTemporaryFile would delete the file itself at the end of the test,
        // whatever load() did.
        left.setAutoRemove(false);
        QVERIFY(left.open());
        left.write("<?xml version=\"1.0\"?><systemsettings>");
        left.close();
        const QString stale = left.fileName();
        QVERIFY(stale.startsWith(path + "."));
        const QString folder = QFileInfo(path).path();
        // Near misses that must survive: seven letters, a digit among the six, five letters, an
        // editor-style backup, and six letters after another file's name.
        const QStringList others = {path + ".AbCdEfG", path + ".AbC1Ef", path + ".AbCdE", path + "~",
                                    folder + "/eventlog.csv.AbCdEf"};
        for (const QString& other : others) {
            QFile file(other);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }

        m_params->load();
        QVERIFY(!QFile::exists(stale));
        // The settings file itself was kept and read: 6 is Polish.
        QCOMPARE(m_params->getParams()->LanguageIdx, quint8(ePolish));
        // remove() fails for a file that is gone, so one call checks that each survived and also
        // clears it away.
        for (const QString& other : others)
            QVERIFY2(QFile::remove(other), qPrintable(other));
    }

    void missingFileKeepsDefaults()
    {
        QFile::remove(m_unit->path(kSettingsFile));
        resetRecord();
        // The message has to match exactly, with the quotes qDebug() puts around a QString. The
        // test also fails if it never appears.
        QTest::ignoreMessage(QtDebugMsg, "\"No such file or directory\"");
        m_params->ReadSystemSettingsConfig();
        QCOMPARE(persisted(*m_params->getParams()), kFactory);
        // Reading must not create the file as a side effect.
        QVERIFY(!QFile::exists(m_unit->path(kSettingsFile)));
    }

    // The texts are in the order the fields are written. Both rows start from the same values in
    // memory; the flag decides whether those or the factory values reach the file.
    void writeSettings_data()
    {
        QTest::addColumn<bool>("defaults");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("current values") << false << QStringList{"1", "3", "5", "0", "10", "1", "1"};
        QTest::newRow("factory defaults") << true << QStringList{"1", "2", "7", "1", "0", "1", "0"};
    }
    void writeSettings()
    {
        QFETCH(bool, defaults);
        QFETCH(QStringList, texts);
        resetRecord();
        _GlobalSystemSettings& s = *m_params->getParams();
        s.UnitofMeasure = eFeet;
        s.LanguageIdx = eDanish;
        s.AutoShutdownIdx = 3;
        s.LCDBacklightValue = 5;
        s.bWIFIHotSpotActive = 0;
        s.bMicrophoneActive = 5;  // any non-zero value means on
        m_params->WriteGlobalSystemSettingsFile(defaults);

        QStringList ancestry;
        const auto elements = elementsOf(m_unit->path(kSettingsFile), &ancestry);
        // Exactly two names means one root with a single child, so no second section was written
        // beside settings.
        QCOMPARE(ancestry, QStringList({"systemsettings", "settings"}));
        const QStringList names = {"bDateTimeStamp", "AutoShutdownIdx",   "LCDBacklightValue", "bWIFIHotSpotActive",
                                   "LanguageIdx",    "bMicrophoneActive", "UnitofMeasure"};
        QCOMPARE(elements.size(), names.size());
        for (int i = 0; i < names.size(); ++i) {
            QCOMPARE(elements.at(i).first, names.at(i));
            QCOMPARE(elements.at(i).second, texts.at(i));
        }
        // Writing defaults does not touch the values in memory.
        QCOMPARE(s.LanguageIdx, quint8(eDanish));

        QFile file(m_unit->path(kSettingsFile));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The layout is checked on raw bytes, because elementsOf() ignores whitespace: the
        // declaration and root each end a line, and fields are indented by eight spaces.
        QVERIFY(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<systemsettings>\n"));
        QVERIFY(bytes.contains("\n        <LanguageIdx>"));
    }

    void writtenFileReadsBack()
    {
        resetRecord();
        _GlobalSystemSettings& s = *m_params->getParams();
        s.bDateTimeStamp = 0;
        s.AutoShutdownIdx = 1;
        s.LanguageIdx = eChinese;
        s.bMicrophoneActive = 0;
        const Persisted written = persisted(s);
        m_params->WriteGlobalSystemSettingsFile(false);
        // Without this reset the comparison would pass even if the read did nothing, since the
        // written values would still be in memory.
        resetRecord();
        m_params->ReadSystemSettingsConfig();
        QCOMPARE(persisted(*m_params->getParams()), written);
    }

    void rewriteReplacesTheFileWhole()
    {
        resetRecord();
        m_params->WriteGlobalSystemSettingsFile(false);
        const QString path = m_unit->path(kSettingsFile);
        const QString earlier = path + ".earlier";
        // link() refuses an existing name, so a leftover from an interrupted run has to go first.
        QFile::remove(earlier);
        // A hard link keeps the old file: a rewrite in place would change it too.
        QCOMPARE(::link(qPrintable(path), qPrintable(earlier)), 0);
        QFile before(earlier);
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray old = before.readAll();
        before.close();

        m_params->getParams()->LanguageIdx = eHungarian;
        m_params->WriteGlobalSystemSettingsFile(false);
        // After the rewrite, the settings path names a new file while this link still names the
        // old one, so the bytes must be the same as before.
        QVERIFY(before.open(QIODevice::ReadOnly));
        QCOMPARE(before.readAll(), old);
        QFile after(path);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QVERIFY(after.readAll().contains("<LanguageIdx>13</LanguageIdx>"));
        QVERIFY(QFile::remove(earlier));
    }

    // A link in the settings file's place is replaced by the settings, never
    // written through, also when it leads out of the unit.
    void linkIsReplacedByTheSettings_data()
    {
        // Both cases matter: writing through the first link would change a file, and writing
        // through the second would create the one it names.
        QTest::addColumn<bool>("targetExists");
        QTest::newRow("link to an outside file") << true;
        QTest::newRow("link to nothing outside") << false;
    }
    void linkIsReplacedByTheSettings()
    {
        QFETCH(bool, targetExists);
        OutsideSentinel outside;
        QVERIFY(outside.isValid());
        const QString path = m_unit->path(kSettingsFile);
        QVERIFY(OutsideSentinel::plantLink(path, outside.target(targetExists)));
        resetRecord();
        m_params->getParams()->LanguageIdx = eHungarian;
        m_params->WriteGlobalSystemSettingsFile(false);

        QVERIFY(outside.untouched());
        // The write must leave a plain file at the path, not a link.
        QVERIFY(OutsideSentinel::isRegularFile(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("<LanguageIdx>13</LanguageIdx>"));
    }

    void unwritableFolderKeepsValuesInMemory()
    {
        const QString folder = m_unit->path("/home/root/kolva4_app");
        // Moving the folder away makes the write fail even for root, whom permission bits would
        // not stop.
        QVERIFY(QFile::rename(folder, folder + ".away"));
        m_params->getParams()->LanguageIdx = eTurkish;
        // Any non-empty quoted message will do, as the error text is not fixed here, but one has
        // to appear.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\".+\"$"));
        m_params->WriteGlobalSystemSettingsFile(false);
        QCOMPARE(m_params->getParams()->LanguageIdx, quint8(eTurkish));
        // Puts the folder back. QFile::rename() does not overwrite, so this would also fail if the
        // write had created the folder anew.
        QVERIFY(QFile::rename(folder + ".away", folder));
    }

    void setLanguage_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("code");
        // Both arrays are indexed by eLanguages, so their order has to follow it, and a new
        // language needs an entry in each or the loop runs past their ends. The codes are parts of
        // file names and not all ISO codes: Swedish is "se" and Japanese "jp".
        const char* codes[] = {"en", "de", "es", "fr", "it", "nl", "pl", "ru",
                               "fi", "se", "da", "jp", "tr", "hu", "zh"};
        const char* names[] = {"English", "German", "Spanish", "French", "Italian", "Dutch", "Polish", "Russian",
                               "Finnish", "Swedish", "Danish", "Japanese", "Turkish", "Hungarian", "Chinese"};
        for (int i = eEnglish; i < eTheEnd; ++i)
            QTest::newRow(names[i]) << i << QString::fromLatin1(codes[i]);
    }
    void setLanguage()
    {
        QFETCH(int, language);
        QFETCH(QString, code);
        // SetLanguage() changes the abbreviation and the two file names built from it, but not the
        // stored index. German gives ":/keyboardwidget/keyboard_de.xml" while LanguageIdx stays as
        // it was; code that wants the choice saved has to set the index too.
        const int before = m_params->getParams()->LanguageIdx;
        m_params->SetLanguage(static_cast<eLanguages>(language));
        const _GlobalSystemSettings& s = *m_params->getParams();
        QCOMPARE(s.LanguageAbbreviation, code);
        QCOMPARE(s.keyboardMap_filename, ":/keyboardwidget/keyboard_" + code + ".xml");
        QCOMPARE(s.damageCatelog_filename, "/home/root/kolva4_app/damagecatelog/damagecat_" + code + ".txt");
        QCOMPARE(int(s.LanguageIdx), before);
    }

    // A value past the last language leaves the abbreviation alone. On a fresh record that is
    // empty, so the file names have nothing between the underscore and the dot; after Swedish it
    // stays "se" and is not cleared.
    void setLanguageOutsideTheTable()
    {
        resetRecord();
        m_params->SetLanguage(eTheEnd);
        const _GlobalSystemSettings& s = *m_params->getParams();
        QCOMPARE(s.LanguageAbbreviation, QString());
        QCOMPARE(s.keyboardMap_filename, QStringLiteral(":/keyboardwidget/keyboard_.xml"));
        QCOMPARE(s.damageCatelog_filename, QStringLiteral("/home/root/kolva4_app/damagecatelog/damagecat_.txt"));
        m_params->SetLanguage(eSwedish);
        m_params->SetLanguage(eTheEnd);
        QCOMPARE(s.LanguageAbbreviation, QStringLiteral("se"));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc output is included
// below because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
