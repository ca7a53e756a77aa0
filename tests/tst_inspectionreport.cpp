// The folder's inspection report made on a running unit from the tools page:
// what pdftotext reads from it, what pdftoppm draws of it, and what a card
// pulled while it is made leaves behind.

#include "tests/support/mediafixtures.h"
#include "tests/support/runningunit.h"
#include "tests/support/simfixture.h"
#include "tests/support/timescale.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QtTest>

#include <memory>

namespace {

// A tool that can't start, runs too long or exits with an error gives an empty array, which
// callers notice as missing text or a missing image. QProcess buffers the output, so it can be
// read in one go after the exit.
QByteArray runTool(const QString& program, const QStringList& arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(scaledMs(60000)) || tool.exitCode() != 0)
        return {};
    return tool.readAllStandardOutput();
}

// Pixels of `image` near `colour`.
int pixelsNear(const QImage& image, QColor colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Each channel may differ by up to 39, which leaves room for JPEG and scaling losses.
            // For magenta (255, 0, 255) that accepts red and blue from 216 up and green up to 39.
            if (qAbs(pixel.red() - colour.red()) < 40 && qAbs(pixel.green() - colour.green()) < 40
                && qAbs(pixel.blue() - colour.blue()) < 40)
                ++count;
        }
    }
    return count;
}

// Files under `root` whose names match `patterns`, hidden ones too.
QStringList filesUnder(const QString& root, const QStringList& patterns)
{
    QStringList found;
    QDirIterator it(root, patterns, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

}  // namespace

// The tests drive the application through m_app and change the board, the card and the files
// through m_unit. QVERIFY and the QTRY macros return from the function they stand in, so the
// helpers must return void, and a failed check inside one ends that helper with the test marked as
// failed.
class TestInspectionReport : public QObject {
    Q_OBJECT

    std::unique_ptr<SimFixture> m_unit;
    std::unique_ptr<RunningUnit> m_app;

    // Eight digits, day first, taken from the clock at each call. The folder, its log and its
    // report all carry this name.
    QString folderName() const { return QDate::currentDate().toString("ddMMyyyy"); }
    QString folder() const { return m_unit->path(QStringLiteral("/media/mmcblk1p1/DCIM/100KOLVA/") + folderName()); }
    QString report() const { return folder() + QLatin1Char('/') + folderName() + ".pdf"; }

    void startWithCardRead()
    {
        // The application's own output becomes the failure message, since it is the best clue to
        // why the start failed.
        if (!m_app->startWithCardRead())
            QFAIL(m_app->output().constData());
    }
    // Waits for the dialog to open before selecting in it, and for it to close before returning,
    // so that the caller's next click reaches the page underneath.
    void describeDamage(const char* description)
    {
        QVERIFY(m_app->click("btn_DamageCatelog"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->dialog(), QStringLiteral("DamageCatelog"), scaledMs(5000));
        QVERIFY(m_app->act({"select", "listW_DamageCatelog", description}));
        QVERIFY(m_app->click("btn_DamageCatelog_Confirm"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->dialog(), QStringLiteral("none"), scaledMs(5000));
    }
    // The count is in centimetres and the label in metres, so 1500 is shown as "15.00 m". Waiting
    // for the label ensures that the application has taken in the new length before the next
    // capture.
    void moveCable(int centimetres, const char* shown)
    {
        QVERIFY(m_unit->unit().setBoard("cable", centimetres));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->textOf("lbl_CableLength"), QString::fromLatin1(shown), scaledMs(3000));
    }
    void capturePicture(const QString& name)
    {
        QVERIFY(m_app->click("btn_menu_Capture"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder() + QLatin1Char('/') + name), scaledMs(5000));
        // The file's existence alone doesn't end a capture; the next action has to wait until the
        // application is back in its live state.
        QVERIFY(m_app->waitState("eStateLive", 5000));
    }
    void openToolsPage()
    {
        QVERIFY(m_app->click("btn_menu_Tools"));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->visible("btn_tools_Folder_Report"), scaledMs(5000));
    }

private Q_SLOTS:
    void init()
    {
        m_unit = std::make_unique<SimFixture>();
        QVERIFY(m_unit->isValid());
        // The application works inside the fixture's root, so the fixture must be there first.
        m_app = std::make_unique<RunningUnit>(m_unit->root(), KOLVA4_BINARY);
    }
    void cleanup()
    {
        // Reverse order of init(): the application goes before the directory tree it works in.
        m_app.reset();
        m_unit.reset();
    }

    // A video with a description chosen during it, then two pictures (the
    // first where the description still holds, with a note and a marked-up
    // copy): the report lists them in log order with their lengths and
    // descriptions, draws their thumbnails and numbers its pages.
    void theReportTellsTheFolderInLogOrder()
    {
        QVERIFY(m_unit->unit().setBoard("cable", 1234));
        startWithCardRead();
        QTRY_COMPARE_WITH_TIMEOUT(m_app->textOf("lbl_CableLength"), QStringLiteral("12.34 m"), scaledMs(3000));
        // Switches capturing from pictures to video; the same button switches it back once the
        // video has ended.
        QVERIFY(m_app->click("btn_menu_CaptureModeSelect"));
        QVERIFY(m_app->click("btn_menu_Capture"));
        QVERIFY(m_app->waitState("eStateLiveSavingMovie", 3000));
        // A second is recorded at 12.34 m before the cable moves, so the video's start and end
        // lengths differ in the report.
        QTRY_COMPARE_WITH_TIMEOUT(m_app->textOf("lbl_VideoLengthIndicator"), QStringLiteral("00:00:01"), scaledMs(10000));
        moveCable(1500, "15.00 m");
        describeDamage("Pipe break");
        QTRY_COMPARE_WITH_TIMEOUT(m_app->textOf("lbl_VideoLengthIndicator"), QStringLiteral("00:00:03"), scaledMs(10000));
        QVERIFY(m_app->click("btn_menu_Capture"));
        QVERIFY(m_app->waitState("eStateLive", 10000));
        QVERIFY(QFile::exists(folder() + "/KOLV0001.srt"));
        QVERIFY(m_app->click("btn_menu_CaptureModeSelect"));
        // Pictures and videos share one number sequence, so the first picture after video 0001 is
        // 0002. The cable is still at 15.00 m, where the chosen description applies.
        capturePicture("KOLV0002.jpg");
        moveCable(1650, "16.50 m");
        capturePicture("KOLV0003.jpg");
        // The note belongs to the picture by its base name and accounts for the "yes" expected in
        // that row; KOLV0003 has none and gets "no".
        QVERIFY(makeNote(folder() + "/KOLV0002.wav"));
        QImage copy(720, 600, QImage::Format_RGB32);
        // A solid colour that can be recognised in the rendered page even after the copy has been
        // shrunk to a thumbnail.
        copy.fill(Qt::magenta);
        QVERIFY(copy.save(folder() + "/KOLV0002_093015.jpg"));

        openToolsPage();
        QVERIFY(m_app->click("btn_tools_Folder_Report"));
        // The report counts as finished only when the file exists and the busy picture has gone.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(report()) && !m_app->visible("lbl_BusyIcon"), scaledMs(20000));
        QCOMPARE(m_app->dialog(), QStringLiteral("none"));
        QCOMPARE(filesUnder(folder(), {"*.part"}), QStringList());

        const QString text = QString::fromUtf8(runTool("pdftotext", {"-layout", report(), "-"}));
        QVERIFY2(text.contains(folderName()) && text.contains("Page 1 of 2") && text.contains("Page 2 of 2"),
                 qPrintable(text));
        // The layout option pads columns with spaces, so any number of them is accepted. 16.50 m
        // is the length at the last picture.
        QVERIFY2(text.contains(QRegularExpression("Longest cable length +16.50 m")), qPrintable(text));
        // Every row's texts, in the log's order.
        const QStringList ordered{"12.34 m", "KOLV0001.avi", "start 12.34 m", "end 15.00 m", "Pipe break at 15.00 m",
                                  "15.00 m", "KOLV0002.jpg", "KOLV0002_093015.jpg", "Pipe break", "yes",
                                  "16.50 m", "KOLV0003.jpg", "no"};
        // Starting at the table's heading keeps the texts printed before it, such as the longest
        // length, from matching a row.
        qsizetype at = text.indexOf("Damage description");
        for (const QString& expected : ordered) {
            const qsizetype found = text.indexOf(expected, at);
            // Each text must start after the one before it. A missing text gives -1 and fails here
            // too.
            QVERIFY2(found > at, qPrintable(expected + " after " + QString::number(at) + " in\n" + text));
            at = found;
        }

        // The page images go beside the day's folder and not into it; pdftoppm adds "-1.png" and
        // "-2.png" to this prefix.
        const QString pages = folder() + "/../page";
        runTool("pdftoppm", {"-r", "50", "-png", report(), pages});
        const QImage table(pages + "-2.png");
        QVERIFY(!table.isNull());
        // The marked-up copy's thumbnail is magenta, and only the table draws thumbnails.
        QVERIFY(pixelsNear(table, Qt::magenta) > 200);
        QVERIFY(pixelsNear(QImage(pages + "-1.png"), Qt::magenta) == 0);
    }

    // A card pulled while the report of a large folder is made leaves no
    // report behind, neither whole nor half, or one that is whole.
    void aPulledCardLeavesNoHalfReport()
    {
        startWithCardRead();
        // Nothing has been captured in this test, so the day's folder may not exist yet.
        QVERIFY(QDir().mkpath(folder()));
        QImage picture(720, 600, QImage::Format_RGB32);
        QFile log(folder() + QLatin1Char('/') + folderName() + ".txt");
        QVERIFY(log.open(QIODevice::Append));
        // Three hundred pictures keep the report in progress long enough for the card to be pulled
        // during it. For n = 7 the file is KOLV0007.jpg and its log line begins with 007.00.
        for (int n = 1; n <= 300; ++n) {
            picture.fill(QColor::fromHsv(n % 360, 200, 200));
            const QString name = QStringLiteral("KOLV%1.jpg").arg(n, 4, 10, QLatin1Char('0'));
            QVERIFY(picture.save(folder() + QLatin1Char('/') + name));
            log.write(QStringLiteral("%1.00  12:00:00  [+] %2\n").arg(n, 3, 10, QLatin1Char('0')).arg(name).toUtf8());
        }
        // Closing flushes the buffered lines, so the application finds the whole log.
        log.close();
        openToolsPage();
        QVERIFY(m_app->click("btn_tools_Folder_Report"));
        // The busy picture is up once the report has begun.
        QTRY_VERIFY_WITH_TIMEOUT(m_app->output().contains("Inspection report of"), scaledMs(5000));
        QVERIFY(m_unit->unit().card("remove"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_app->visible("lbl_BusyIcon"), scaledMs(30000));
        QCOMPARE(filesUnder(m_unit->root(), {"*.part"}), QStringList());
        // The back-reference requires the last page's number to equal the total: "Page 12 of 12"
        // at the end matches, "Page 11 of 12" does not. The trailing \s* also takes the form feed
        // that pdftotext puts after a page.
        static const QRegularExpression lastPage(QStringLiteral("Page (\\d+) of \\1\\s*$"));
        // With no report left the loop has nothing to check and the test passes, which is one of
        // the two accepted outcomes.
        for (const QString& pdf : filesUnder(m_unit->root(), {"*.pdf"}))
            QVERIFY2(lastPage.match(QString::fromUtf8(runTool("pdftotext", {pdf, "-"}))).hasMatch(), qPrintable(pdf));
    }
};

QTEST_GUILESS_MAIN(TestInspectionReport)
#include "tst_inspectionreport.moc"
