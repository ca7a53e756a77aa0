// Power cuts on a running unit: the application is killed (SIGKILL) at a
// random moment of an operation that writes the settings or the card, and the
// card and the next start are checked as the operator meets them: the settings
// whole, the log pages readable and their texts of whole lines, no picture
// half written under its name, and a start that reaches live view with the
// working folder's log agreeing with itself and with the folder.

#include "storage/dcim.h"
#include "storage/operationlog.h"
#include "tests/support/probe.h"
#include "tests/support/runningunit.h"
#include "tests/support/simfixture.h"
#include "tests/support/timescale.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QtTest>

#include <memory>

namespace {

const QString kSettingsFile = QStringLiteral("/home/root/kolva4_app/globlsystemsettings_default.xml");
const QString kCatalogueFile = QStringLiteral("/home/root/kolva4_app/damagecatelog/damagecat_en.txt");
const QString kJobFolder = QStringLiteral("/media/mmcblk1p1/DCIM/100KOLVA/Job");

enum class Operation { Setting, Still, DamageDescription, CatalogueDelete, FolderRename, Recording };

// What is cut off, and the longest delay after its request at which the cut
// may fall, in microseconds: a little past the end of the operation's writes
// on the simulated unit (a recording's file grows and is logged after about
// a second), so that a cut falls before, into or after them.
struct Cut {
    const char* name;
    Operation operation;
    int longestDelayUs;
};
const Cut kCuts[] = {
    {"setting", Operation::Setting, 10000},
    {"still", Operation::Still, 40000},
    {"damage description", Operation::DamageDescription, 3000},
    {"catalogue entry deleted", Operation::CatalogueDelete, 5000},
    {"folder rename", Operation::FolderRename, 15000},
    {"recording", Operation::Recording, 2000000},
};

// Reads an HTML page as a browser's parser does and says whether every element
// that opens is closed in order; prints {"errors": [...], "rows": [[cable,
// time, icon, subject, link], ...]} for the rows of table cells (not headings).
const char* const kPageReader = R"(
import json, sys
from html.parser import HTMLParser

VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr"}

class Page(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.open, self.errors, self.rows, self.row, self.cell = [], [], [], None, None
    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "img" and self.cell is not None:
            self.cell["icon"] = attrs.get("src", "").rsplit("/", 1)[-1]
        if tag == "a" and self.cell is not None:
            self.cell["link"] = attrs.get("href", "")
        if tag in VOID:
            return
        self.open.append(tag)
        if tag == "tr":
            self.row = []
        elif tag == "td":
            self.cell = {"text": "", "icon": "", "link": ""}
    def handle_endtag(self, tag):
        if tag in VOID:
            return
        if not self.open or self.open[-1] != tag:
            self.errors.append("</%s> where <%s> is open" % (tag, self.open[-1] if self.open else "nothing"))
            return
        self.open.pop()
        if tag == "td" and self.row is not None:
            self.row.append(self.cell)
            self.cell = None
        elif tag == "tr":
            if len(self.row) == 4:
                cable, time, icon, subject = self.row
                self.rows.append([cable["text"], time["text"], icon["icon"], subject["text"], subject["link"]])
            elif self.row:
                self.errors.append("a row of %d cells" % len(self.row))
            self.row = None
    def handle_data(self, data):
        if self.cell is not None:
            self.cell["text"] += data

page = Page()
page.feed(open(sys.argv[1], encoding="utf-8").read())
page.close()
if page.open:
    page.errors.append("never closed: " + " ".join(page.open))
print(json.dumps({"errors": page.errors, "rows": page.rows}))
)";

// A page as kPageReader reads it; `errors` empty when it is valid.
struct ReadPage {
    QStringList errors;
    QStringList lines;       // each row as the text would have it
    QStringList links;
};

ReadPage readPage(const QString& path)
{
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(kPageReader), path});
    ReadPage page;
    if (!python.waitForFinished(scaledMs(20000)) || python.exitCode() != 0) {
        page.errors << QString::fromUtf8(python.readAllStandardError());
        return page;
    }
    const QJsonObject read = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    for (const QJsonValue& error : read.value("errors").toArray())
        page.errors << error.toString();
    // The icon of a row and the mark of its line.
    const QMap<QString, QString> marks = {{"imagecaptured.png", "[+]"}, {"start.png", "|--"}, {"stop.png", "--|"},
                                          {"deleted.png", "[X]"},       {"renamed.png", "[*]"}, {"", "[!]"}};
    for (const QJsonValue& value : read.value("rows").toArray()) {
        const QJsonArray row = value.toArray();
        page.lines << row.at(0).toString().leftJustified(8) + row.at(1).toString() + "  "
                          + marks.value(row.at(2).toString(), "?") + ' ' + row.at(3).toString();
        if (!row.at(4).toString().isEmpty())
            page.links << QUrl::fromPercentEncoding(row.at(4).toString().toUtf8());
    }
    return page;
}

// The settings file's date stamp field; empty when the file is missing, "unreadable" when it does not parse.
QString dateStampSetting(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QXmlStreamReader xml(&file);
    QString value = QStringLiteral("none");
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("bDateTimeStamp"))
            value = xml.readElementText();
    }
    return xml.hasError() ? QStringLiteral("unreadable: ") + xml.errorString() : value;
}

}  // namespace

class TestPowerCut : public QObject {
    Q_OBJECT

    std::unique_ptr<SimFixture> m_unit;
    std::unique_ptr<RunningUnit> m_app;

    QString todaysFolder() const
    {
        return m_unit->path(QStringLiteral("/media/mmcblk1p1/DCIM/100KOLVA/") + QDate::currentDate().toString("ddMMyyyy"));
    }

    bool waitDialog(const QString& name)
    {
        return QTest::qWaitFor([&] { return m_app->dialog() == name; }, scaledMs(5000));
    }

    // The damage catalogue, offered while a recording runs.
    bool openCatalogue()
    {
        return m_app->click("btn_menu_CaptureModeSelect") && m_app->click("btn_menu_Capture")
            && m_app->waitState("eStateLiveSavingMovie", 3000) && m_app->click("btn_DamageCatelog")
            && waitDialog("DamageCatelog");
    }

    // Brings the unit to where `operation` takes one request, and gives that request.
    QStringList prepare(Operation operation)
    {
        switch (operation) {
        case Operation::Setting:
            // Pressed once to the end first: the settings file is there before the cut.
            if (!m_app->click("btn_menu_Tools") || !m_app->waitState("eStateToolsMenu")
                || !m_app->click("btn_tools_DateTimeStamp"))
                return {};
            return {"click", "btn_tools_DateTimeStamp"};
        case Operation::Still:
            return {"click", "btn_menu_Capture"};
        case Operation::DamageDescription:
            if (!openCatalogue() || !m_app->act({"select", "listW_DamageCatelog", "Blockage"}))
                return {};
            return {"click", "btn_DamageCatelog_Confirm"};
        case Operation::CatalogueDelete:
            if (!openCatalogue() || !m_app->act({"select", "listW_DamageCatelog", "Blockage"})
                || !m_app->click("btn_DamageCatelog_DeleteItem") || !waitDialog("ConfirmationBox"))
                return {};
            return {"click", "btn_Confirm"};
        case Operation::FolderRename: {
            if (!m_app->click("btn_menu_Tools") || !m_app->waitState("eStateToolsMenu")
                || !m_app->click("btn_menu_FolderOptions") || !waitDialog("FileExplorer"))
                return {};
            // The tree reads the card's folders in its own time; a touch on the
            // branch symbol of the product folder, the first row, opens it.
            if (!QTest::qWaitFor([&] { return m_app->control({"select", "tView_Folders", "100KOLVA"}); }, scaledMs(5000)))
                return {};
            const QPoint branch = m_app->widget("FileExplorer").geometry.topLeft()
                + m_app->widget("tView_Folders").geometry.topLeft() + QPoint(10, 12);
            if (!m_app->act({"tap", QString::number(branch.x()), QString::number(branch.y())})
                || !QTest::qWaitFor([&] { return m_app->control({"select", "tView_Folders", "Job"}); }, scaledMs(5000))
                || !m_app->click("btn_RenameFolder") || !waitDialog("keyboardWidget") || !m_app->act({"type", "2"}))
                return {};
            return {"press-key", "DONE"};
        }
        case Operation::Recording:
            if (!m_app->click("btn_menu_CaptureModeSelect"))
                return {};
            return {"click", "btn_menu_Capture"};
        }
        return {};
    }

    // Every JPEG of the card under its own name is whole: it ends with its end
    // marker and decodes.
    void picturesAreWhole()
    {
        QDirIterator files(m_unit->path(kPictureRoot), {"*.jpg", "*.jpeg", "*.JPG", "*.JPEG"}, QDir::Files | QDir::Hidden,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            const QByteArray data = readFile(path);
            QVERIFY2(data.endsWith("\xff\xd9") && !QImage::fromData(data, "JPG").isNull(), qPrintable(path));
        }
    }

    // Each folder's log: the page under the folder's name valid HTML and its
    // text of whole lines, as the text writes them.
    void logsAreReadable()
    {
        static const QRegularExpression line(R"(^\S+ +\d\d:\d\d:\d\d  \S{3} .*$)");
        QDirIterator folders(m_unit->path(kProductFolder), QDir::Dirs | QDir::NoDotAndDotDot);
        while (folders.hasNext()) {
            const QString folder = folders.next();
            const QString name = QFileInfo(folder).fileName();
            const QStringList logs = QDir(folder).entryList({"*.html", "*.txt"}, QDir::Files);
            for (const QString& log : logs)
                QVERIFY2(QFileInfo(log).completeBaseName() == name, qPrintable(folder + ": " + logs.join(' ')));
            const ReadPage page = readPage(folder + '/' + name + ".html");
            QVERIFY2(page.errors.isEmpty(), qPrintable(folder + ": " + page.errors.join("; ")));
            const QByteArray text = readFile(folder + '/' + name + ".txt");
            QVERIFY2(text.isEmpty() || text.endsWith('\n'), text.constData());
            for (const QString& written : QString::fromUtf8(text).split('\n', Qt::SkipEmptyParts))
                QVERIFY2(line.match(written).hasMatch(), qPrintable(written));
        }
    }

private Q_SLOTS:
    void cleanup()
    {
        m_app.reset();
        m_unit.reset();
    }

    // Each seed picks the operation and the moment of the cut within it. The
    // still and the recording, whose writes last longest, get two; seed 17
    // cuts the recording after its file grew and before its start was logged.
    void cutOffAndStartedAgain_data()
    {
        QTest::addColumn<quint32>("seed");
        for (const quint32 seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 17u})
            QTest::addRow("seed %u, %s", seed, kCuts[seed % std::size(kCuts)].name) << seed;
    }
    void cutOffAndStartedAgain()
    {
        QFETCH(quint32, seed);
        const Cut& cut = kCuts[seed % std::size(kCuts)];
        const int delayUs = int(QRandomGenerator(seed).bounded(cut.longestDelayUs));
        qInfo("%s cut off %d us after its request", cut.name, delayUs);

        m_unit = std::make_unique<SimFixture>();
        QVERIFY(m_unit->isValid());
        // A folder of the operator's own with a logged picture, for the rename.
        CreateDCIMStructure(kJobFolder);
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::gray);
        QVERIFY(picture.save(m_unit->path(kJobFolder + "/KOLV0001.jpg")));
        UpdateLogFiles(eImageCapture, 100, kJobFolder + "/KOLV0001.jpg", QString());

        m_app = std::make_unique<RunningUnit>(m_unit->root(), KOLVA4_BINARY);
        QVERIFY2(m_app->startWithCardRead(), m_app->output().constData());
        // A picture before the cut: the log has a row to keep.
        QVERIFY(m_app->click("btn_menu_Capture"));
        QVERIFY(m_app->waitState("eStateCaptureWindowEntry"));
        QVERIFY(m_app->waitState("eStateLive"));
        const QStringList request = prepare(cut.operation);
        QVERIFY2(!request.isEmpty(), m_app->output().constData());
        const QString settings = m_unit->path(kSettingsFile);
        const QString stampBefore = dateStampSetting(settings);
        const QByteArray catalogueBefore = readFile(m_unit->path(kCatalogueFile));
        QVERIFY(catalogueBefore.contains("\nBlockage\n"));
        QVERIFY(m_app->killDuring(request, delayUs));

        // What the cut left.
        const QString stampAfter = dateStampSetting(settings);
        QStringList allowed = {stampBefore};
        if (cut.operation == Operation::Setting)
            allowed << (stampBefore == QLatin1String("1") ? "0" : "1");
        QVERIFY2(allowed.contains(stampAfter), qPrintable(stampBefore + " -> " + stampAfter));
        const QByteArray catalogueAfter = readFile(m_unit->path(kCatalogueFile));
        if (catalogueAfter != catalogueBefore) {
            QCOMPARE(cut.operation, Operation::CatalogueDelete);
            QCOMPARE(catalogueAfter, QByteArray(catalogueBefore).replace("\nBlockage\n", "\n"));
        }
        picturesAreWhole();
        logsAreReadable();

        // The next start needs no hand.
        m_app = std::make_unique<RunningUnit>(m_unit->root(), KOLVA4_BINARY);
        QVERIFY2(m_app->startWithCardRead(), m_app->output().constData());
        QVERIFY(m_app->visible("displayPlane"));
        logsAreReadable();
        // Today's log agrees with itself and names every file of its folder.
        const QString name = QFileInfo(todaysFolder()).fileName();
        const ReadPage page = readPage(todaysFolder() + '/' + name + ".html");
        QStringList rows = page.lines;
        QStringList lines = QString::fromUtf8(readFile(todaysFolder() + '/' + name + ".txt")).split('\n', Qt::SkipEmptyParts);
        rows.sort();
        lines.sort();
        QCOMPARE(rows, lines);
        for (const QFileInfo& file : QDir(todaysFolder()).entryInfoList({"*.jpg", "*.avi"}, QDir::Files)) {
            if (file.size() > 0)
                QVERIFY2(page.links.contains(file.fileName()), qPrintable(file.fileName()));
        }
    }
};

QTEST_GUILESS_MAIN(TestPowerCut)
#include "tst_powercut.moc"
