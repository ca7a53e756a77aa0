// The operation log of a working folder: the rows of its page, the lines of its
// text twin, the page's links after renames and deletes, what happens without a
// page, and how a browser shows the page.

#include "storage/dcim.h"
#include "storage/operationlog.h"
#include "tests/support/outsidesentinel.h"
#include "tests/support/probe.h"
#include "tests/support/simfixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <map>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Logs operations into a folder on a simulated unit and compares the two files that result, an
// HTML page and a text with a line for each entry. CreateDCIMStructure() makes the folder and its
// page, UpdateLogFiles() adds an entry to both files, and reconcileLogFiles() brings them back
// into agreement after a cut-off. The page's rows change later, as their links follow renames and
// deletes, while the text only grows. The tests put files on the card, log, and then read page and
// text back, often byte for byte.
const QString kFolder = QStringLiteral("/media/mmcblk1p1/DCIM/100KOLVA/17122026");
// Page and text bear the name of their folder. These are paths as the unit knows them; unit.path()
// gives the place under the simulated root where a test reads them.
const QString kPage = kFolder + QStringLiteral("/17122026.html");
const QString kText = kFolder + QStringLiteral("/17122026.txt");

// Replaces what the file held. The QFile closes on return, so the content is on its way to the
// file before the caller goes on.
bool writeAll(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The subject cells of the page's rows, oldest first.
QStringList subjectCells(const QString& page)
{
    QStringList cells;
    // Only a row's last cell is followed directly by the row's end, so the count, time and icon
    // cells do not match. The dot does not match a line break, which keeps a match within one
    // cell.
    static const QRegularExpression cell("\n\t  <td>(.*)</td>\n\t</tr>\n");
    for (auto match = cell.globalMatch(page); match.hasNext();)
        cells << match.next().captured(1);
    return cells;
}

// The files the page's links point at.
QStringList linkTargets(const QString& page)
{
    QStringList targets;
    static const QRegularExpression link("<a href=\"([^\"]*)\">");
    // Undoes the percent encoding, so that a target can be looked up on the card: Pipe%201.jpg
    // becomes Pipe 1.jpg.
    for (auto match = link.globalMatch(page); match.hasNext();)
        targets << QUrl::fromPercentEncoding(match.next().captured(1).toLatin1());
    return targets;
}

// The file-system node `path` names; 0 when it names none.
ino_t inode(const QString& path)
{
    // Two missing files would both give 0 and seem equal, so compare only paths known to exist.
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

// The times an entry written between `before` and `after` may carry.
bool timeBetween(const QString& text, const QTime& before, const QTime& after)
{
    // The log holds whole seconds, so `before` loses its milliseconds: an entry written at
    // 10:00:05.800 says 10:00:05, which is earlier than a start at 10:00:05.700. `after` can stay
    // as it is, since cutting only makes a time earlier.
    const QTime at = QTime::fromString(text, "hh:mm:ss");
    return at.isValid() && at >= QTime(before.hour(), before.minute(), before.second()) && at <= after;
}

}  // namespace

// Each test makes a SimFixture of its own and calls CreateDCIMStructure() before it logs, because
// entries are not logged in a folder without a page.
class TestOperationLog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void entries_data()
    {
        // TIME stands for the time of the entry.
        QTest::addColumn<int>("op");
        // Hundredths of the unit shown, written with three digits before the point: 1234 gives
        // 012.34, 5 gives 000.05, and 65535, the most an unsigned short holds, gives 655.35.
        QTest::addColumn<int>("meterCount");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("line");
        QTest::newRow("picture")
            << int(eImageCapture) << 1234 << kFolder + "/KOLV0007.jpg" << ""
            << "\n\t<tr>\n\t  <td>012.34</td>\n\t  <td>TIME</td>\n\t  <td><img src=\"./.html_assets/imagecaptured.png\"/></td>\n"
               "\t  <td><a href=\"KOLV0007.jpg\">KOLV0007.jpg</a></td>\n\t</tr>\n"
            << "012.34  TIME  [+] KOLV0007.jpg\n";
        QTest::newRow("video start at the reel")
            << int(eVideoStart) << 0 << kFolder + "/KOLV0008.avi" << ""
            << "\n\t<tr>\n\t  <td>000.00</td>\n\t  <td>TIME</td>\n\t  <td><img src=\"./.html_assets/start.png\"/></td>\n"
               "\t  <td><a href=\"KOLV0008.avi\">KOLV0008.avi</a></td>\n\t</tr>\n"
            << "000.00  TIME  |-- KOLV0008.avi\n";
        // The row of a stop names the video without a link; the link is in the row of its start.
        QTest::newRow("video stop, longest count")
            << int(eVideoStop) << 65535 << kFolder + "/KOLV0008.avi" << ""
            << "\n\t<tr>\n\t  <td>655.35</td>\n\t  <td>TIME</td>\n\t  <td><img src=\"./.html_assets/stop.png\"/></td>\n"
               "\t  <td>KOLV0008.avi</td>\n\t</tr>\n"
            << "655.35  TIME  --| KOLV0008.avi\n";
        QTest::newRow("deletion")
            << int(eFileDelete) << 5 << kFolder + "/KOLV0002.jpg" << ""
            << "\n\t<tr>\n\t  <td>000.05</td>\n\t  <td>TIME</td>\n\t  <td><img src=\"./.html_assets/deleted.png\"/></td>\n"
               "\t  <td>KOLV0002.jpg</td>\n\t</tr>\n"
            << "000.05  TIME  [X] KOLV0002.jpg\n";
        // The subject comes from `extra` with the blanks at its ends removed, although a path is
        // given as well.
        QTest::newRow("rename, blanks trimmed")
            << int(eFileRename) << 1000 << kFolder + "/KOLV0001.jpg" << "  KOLV0001.jpg -> Pipe 1.jpg \t"
            << "\n\t<tr>\n\t  <td>010.00</td>\n\t  <td>TIME</td>\n\t  <td><img src=\"./.html_assets/renamed.png\"/></td>\n"
               "\t  <td>KOLV0001.jpg -&gt; Pipe 1.jpg</td>\n\t</tr>\n"
            << "010.00  TIME  [*] KOLV0001.jpg -> Pipe 1.jpg\n";
        // The page escapes the four characters that mean something in HTML, while the text keeps
        // the description as typed. This kind of entry has an empty icon cell.
        QTest::newRow("damage description is text")
            << int(eDamageCatelogChange) << 250 << "" << "<b>Crack</b> & \"joint\""
            << "\n\t<tr>\n\t  <td>002.50</td>\n\t  <td>TIME</td>\n\t  <td></td>\n"
               "\t  <td>&lt;b&gt;Crack&lt;/b&gt; &amp; &quot;joint&quot;</td>\n\t</tr>\n"
            << "002.50  TIME  [!] <b>Crack</b> & \"joint\"\n";
        // The link and the shown name are encoded differently. In the href the name's UTF-8 bytes
        // are percent-encoded, ü as %C3%BC, and # must be %23 or a browser would take the rest for
        // a fragment. The shown name is only HTML-escaped.
        QTest::newRow("link to an unusual name")
            << int(eImageCapture) << 99 << kFolder + "/Pipe #3 <ü>&.jpg" << ""
            << "\n\t<tr>\n\t  <td>000.99</td>\n\t  <td>TIME</td>\n\t  <td><img src=\"./.html_assets/imagecaptured.png\"/></td>\n"
               "\t  <td><a href=\"Pipe%20%233%20%3C%C3%BC%3E%26.jpg\">Pipe #3 &lt;ü&gt;&amp;.jpg</a></td>\n\t</tr>\n"
            << "000.99  TIME  [+] Pipe #3 <ü>&.jpg\n";
    }
    void entries()
    {
        QFETCH(int, op);
        QFETCH(int, meterCount);
        QFETCH(QString, path);
        QFETCH(QString, extra);
        QFETCH(QString, row);
        QFETCH(QString, line);
        SimFixture unit;
        QVERIFY(unit.isValid());
        CreateDCIMStructure(kFolder);
        // The page as it is before the entry; the expected page is built from it further down.
        const QByteArray before = readFile(unit.path(kPage));
        QVERIFY(before.endsWith("</table>\n</body>\n</html>\n"));

        // Brackets the call, so that the time in the entry can be checked without knowing it
        // beforehand.
        const QTime from = QTime::currentTime();
        UpdateLogFiles(static_cast<eLogFileOperation>(op), static_cast<unsigned short>(meterCount), path, extra);
        const QTime to = QTime::currentTime();

        const QString text = QString::fromUtf8(readFile(unit.path(kText)));
        const QStringList parts = line.split("TIME");
        QVERIFY2(text.startsWith(parts.at(0)) && text.endsWith(parts.at(1)), qPrintable(text));
        // The time has eight characters, hh:mm:ss, and stands where TIME splits the expected line.
        // It is checked against the bracket and then put into the expected line and row, so text
        // and page must carry the same time.
        const QString time = text.mid(parts.at(0).size(), 8);
        QVERIFY2(timeBetween(time, from, to), qPrintable(text));
        QCOMPARE(text, parts.at(0) + time + parts.at(1));

        QByteArray expected = before;
        // The new row goes right before the last table end, and the rest of the page must stay the
        // same to the byte.
        expected.insert(before.lastIndexOf("</table>"), QString(row).replace("TIME", time).toUtf8());
        QCOMPARE(QString::fromUtf8(readFile(unit.path(kPage))), QString::fromUtf8(expected));
    }

    // The text read back gives each entry as it was added, in order, and
    // passes over a line a power cut cut short.
    void textIsReadBack_data()
    {
        QTest::addColumn<int>("op");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<bool>("recovered");
        QTest::addColumn<QString>("subject");
        QTest::newRow("picture") << int(eImageCapture) << 1234 << "KOLV0007.jpg" << "" << false << "KOLV0007.jpg";
        // A length below zero has to come back with its sign.
        QTest::newRow("behind a reset") << int(eVideoStart) << -150 << "KOLV0008.avi" << "" << false << "KOLV0008.avi";
        // addRecovered() marks the subject itself, so the mark is part of what is read back.
        QTest::newRow("recovered stop") << int(eVideoStop) << 65535 << "KOLV0008.avi" << "" << true
                                        << "KOLV0008.avi (recovered)";
        QTest::newRow("rename") << int(eFileRename) << 1000 << "" << "KOLV0001.jpg -> Pipe 1.jpg" << false
                                << "KOLV0001.jpg -> Pipe 1.jpg";
        QTest::newRow("description") << int(eDamageCatelogChange) << 250 << "" << "Crack, joint" << false << "Crack, joint";
        // An empty description is still an entry and is read back with an empty subject, not
        // passed over.
        QTest::newRow("description removed") << int(eDamageCatelogChange) << 250 << "" << "" << false << "";
    }
    void textIsReadBack()
    {
        QFETCH(int, op);
        QFETCH(int, length);
        QFETCH(QString, fileName);
        QFETCH(QString, extra);
        QFETCH(bool, recovered);
        QFETCH(QString, subject);
        SimFixture unit;
        QVERIFY(unit.isValid());
        CreateDCIMStructure(kFolder);
        // Uses the class directly, since UpdateLogFiles() takes neither a negative length nor the
        // recovered mark.
        const OperationLog log(kFolder);
        log.add(eImageCapture, 1, "KOLV0001.jpg", "");
        if (recovered)
            log.addRecovered(static_cast<eLogFileOperation>(op), length, fileName);
        else
            log.add(static_cast<eLogFileOperation>(op), length, fileName, extra);
        QFile text(unit.path(kText));
        QVERIFY(text.open(QIODevice::Append));
        // The start of a line without its end, as a power cut leaves it. It must not turn up as a
        // third entry.
        text.write("012.3");
        text.close();

        const QList<OperationLog::Entry> entries = log.entries();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(0).subject, QStringLiteral("KOLV0001.jpg"));
        QCOMPARE(int(entries.at(1).op), op);
        QCOMPARE(entries.at(1).length, length);
        QCOMPARE(entries.at(1).subject, subject);
        QVERIFY(QTime::fromString(entries.at(1).time, "hh:mm:ss").isValid());
    }

    void entriesFollowOneAnother()
    {
        SimFixture unit;
        CreateDCIMStructure(kFolder);
        UpdateLogFiles(eImageCapture, 100, kFolder + "/KOLV0001.jpg", "");
        UpdateLogFiles(eVideoStart, 200, kFolder + "/KOLV0002.avi", "");
        UpdateLogFiles(eVideoStop, 300, kFolder + "/KOLV0002.avi", "");
        UpdateLogFiles(eFileDelete, 400, kFolder + "/KOLV0001.jpg", "");

        const QString page = QString::fromUtf8(readFile(unit.path(kPage)));
        // The deleted picture's capture row no longer links to it.
        const QStringList subjects = {"<td>KOLV0001.jpg</td>", ">KOLV0002.avi</a></td>",
                                      "<td>KOLV0002.avi</td>", "<td>KOLV0001.jpg</td>"};
        // The search starts at the table's heading, so that a name in the part above cannot pass
        // for a row.
        qsizetype at = page.indexOf("<th scope=\"col\"><img src=\"./.html_assets/information.png\"");
        for (const QString& subject : subjects) {
            // Each subject is looked for from the one before, which checks the order too:
            // KOLV0001.jpg is wanted twice, and the second find must lie further on. A subject
            // that is not found gives -1 and fails as well.
            const qsizetype next = page.indexOf(subject, at);
            QVERIFY2(next > at, qPrintable(subject));
            at = next;
        }
        QVERIFY(page.indexOf("</table>") > at);
        QVERIFY(page.endsWith("</table>\n</body>\n</html>\n"));
        QCOMPARE(QString::fromUtf8(readFile(unit.path(kText))).count('\n'), 4);
    }

    void rowsGoInFrontOfTheLastTableEnd()
    {
        SimFixture unit;
        CreateDCIMStructure(kFolder);
        // A page that is longer than what is read from its end at a time.
        const QByteArray page = "<table>" + QByteArray(10000, 'a') + "</table>" + QByteArray(5000, 'b')
            + "</table>" + QByteArray(9000, 'c');
        QVERIFY(writeAll(unit.path(kPage), page));
        UpdateLogFiles(eFileDelete, 0, kFolder + "/KOLV0001.jpg", "");
        const QByteArray written = readFile(unit.path(kPage));
        // The last table end begins at byte 15015: 7 + 10000 + 8 + 5000. Up to there the page must
        // be unchanged, then comes the row, then the old end with its 9000 bytes.
        QCOMPARE(written.left(15015), page.left(15015));
        QVERIFY(written.mid(15015).startsWith("\n\t<tr>\n"));
        QVERIFY(written.endsWith("</td>\n\t</tr>\n</table>" + QByteArray(9000, 'c')));
    }

    void withoutTableEndThePageIsKept_data()
    {
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("line");
        // A picture's entry only needs a place for its row, while a delete also has to take away
        // the link to the file. Neither finds a table end here, so the page stays as it is and the
        // text alone gets the entry.
        QTest::newRow("added row") << int(eImageCapture) << "  [+] KOLV0007.jpg\n";
        QTest::newRow("page written anew") << int(eFileDelete) << "  [X] KOLV0007.jpg\n";
    }
    void withoutTableEndThePageIsKept()
    {
        QFETCH(int, op);
        QFETCH(QString, line);
        SimFixture unit;
        CreateDCIMStructure(kFolder);
        const QByteArray page = "<html><body>no table <a href=\"KOLV0007.jpg\">KOLV0007.jpg</a></body></html>\n";
        QVERIFY(writeAll(unit.path(kPage), page));
        UpdateLogFiles(static_cast<eLogFileOperation>(op), 1234, kFolder + "/KOLV0007.jpg", "");
        QCOMPARE(readFile(unit.path(kPage)), page);
        QVERIFY(readFile(unit.path(kText)).endsWith(line.toUtf8()));
    }

    // Each step changes the card as the unit does and logs it: "+name" takes a
    // picture, "~name" records a spoken note (not logged), ">name" and "<name"
    // start and stop a video, "*old|new" renames, "xname" deletes and "-name"
    // logs a delete of a file that stays (its note alone went).
    void linksFollowTheFiles_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("cells");
        // A row keeps the name the file had when it was logged; only its link moves to the present
        // name.
        QTest::newRow("rename")
            << QStringList{"+KOLV0001.jpg", "+KOLV0002.jpg", "*KOLV0001.jpg|Pipe 1.jpg"}
            << QStringList{"<a href=\"Pipe%201.jpg\">KOLV0001.jpg</a>", "<a href=\"KOLV0002.jpg\">KOLV0002.jpg</a>",
                           "<a href=\"Pipe%201.jpg\">KOLV0001.jpg -&gt; Pipe 1.jpg</a>"};
        // The links of both earlier rows go on to B.jpg; none may stop at A.jpg, which no longer
        // exists.
        QTest::newRow("rename twice")
            << QStringList{"+KOLV0001.jpg", "*KOLV0001.jpg|A.jpg", "*A.jpg|B.jpg"}
            << QStringList{"<a href=\"B.jpg\">KOLV0001.jpg</a>", "<a href=\"B.jpg\">KOLV0001.jpg -&gt; A.jpg</a>",
                           "<a href=\"B.jpg\">A.jpg -&gt; B.jpg</a>"};
        // Only a link to exactly KOLV0001.jpg may change. The other names begin with it or share
        // its stem, so a comparison by prefix or without the suffix would redirect them as well.
        QTest::newRow("names that begin alike")
            << QStringList{"+KOLV0001.jpg", "+KOLV00011.jpg", ">KOLV0001.avi", "<KOLV0001.avi", "+KOLV0001.jpeg",
                           "+KOLV0001.jpg.jpg", "*KOLV0001.jpg|Main.jpg"}
            << QStringList{"<a href=\"Main.jpg\">KOLV0001.jpg</a>", "<a href=\"KOLV00011.jpg\">KOLV00011.jpg</a>",
                           "<a href=\"KOLV0001.avi\">KOLV0001.avi</a>", "KOLV0001.avi",
                           "<a href=\"KOLV0001.jpeg\">KOLV0001.jpeg</a>",
                           "<a href=\"KOLV0001.jpg.jpg\">KOLV0001.jpg.jpg</a>",
                           "<a href=\"Main.jpg\">KOLV0001.jpg -&gt; Main.jpg</a>"};
        // The two renames take turns, and each may move only the links to its own file. Six steps
        // give five rows, as recording the note is not logged.
        QTest::newRow("picture and its note renamed each on its own")
            << QStringList{"+KOLV0001.jpg", "~KOLV0001.wav", "*KOLV0001.jpg|Pipe.jpg", "*KOLV0001.wav|Pipe.wav",
                           "*Pipe.jpg|Main.jpg", "*Pipe.wav|Main.wav"}
            << QStringList{"<a href=\"Main.jpg\">KOLV0001.jpg</a>", "<a href=\"Main.jpg\">KOLV0001.jpg -&gt; Pipe.jpg</a>",
                           "<a href=\"Main.wav\">KOLV0001.wav -&gt; Pipe.wav</a>",
                           "<a href=\"Main.jpg\">Pipe.jpg -&gt; Main.jpg</a>",
                           "<a href=\"Main.wav\">Pipe.wav -&gt; Main.wav</a>"};
        // With an arrow inside a name, the subject "Pipe #3 <ü>&.jpg -> a -> b.jpg" could be split
        // in two places. Its link must still follow the file called "a -> b.jpg".
        QTest::newRow("arrows and markup in names")
            << QStringList{"+Pipe #3 <ü>&.jpg", "*Pipe #3 <ü>&.jpg|a -> b.jpg", "*a -> b.jpg|c.jpg"}
            << QStringList{"<a href=\"c.jpg\">Pipe #3 &lt;ü&gt;&amp;.jpg</a>",
                           "<a href=\"c.jpg\">Pipe #3 &lt;ü&gt;&amp;.jpg -&gt; a -&gt; b.jpg</a>",
                           "<a href=\"c.jpg\">a -&gt; b.jpg -&gt; c.jpg</a>"};
        QTest::newRow("delete")
            << QStringList{"+KOLV0001.jpg", "+KOLV0002.jpg", "xKOLV0001.jpg"}
            << QStringList{"KOLV0001.jpg", "<a href=\"KOLV0002.jpg\">KOLV0002.jpg</a>", "KOLV0001.jpg"};
        QTest::newRow("delete of a video")
            << QStringList{">KOLV0001.avi", "<KOLV0001.avi", "+KOLV00011.jpg", "xKOLV0001.avi"}
            << QStringList{"KOLV0001.avi", "KOLV0001.avi", "<a href=\"KOLV00011.jpg\">KOLV00011.jpg</a>",
                           "KOLV0001.avi"};
        QTest::newRow("delete of a name that begins others")
            << QStringList{"+KOLV0001.jpg", "+KOLV00011.jpg", ">KOLV0001.avi", "+KOLV0001.jpg.jpg", "xKOLV0001.jpg"}
            << QStringList{"KOLV0001.jpg", "<a href=\"KOLV00011.jpg\">KOLV00011.jpg</a>",
                           "<a href=\"KOLV0001.avi\">KOLV0001.avi</a>",
                           "<a href=\"KOLV0001.jpg.jpg\">KOLV0001.jpg.jpg</a>", "KOLV0001.jpg"};
        // The delete names Pipe.jpg, yet the capture's row, which shows the older name, must lose
        // its link as well, since that link had moved along with the rename.
        QTest::newRow("delete after a rename")
            << QStringList{"+KOLV0001.jpg", "*KOLV0001.jpg|Pipe.jpg", "xPipe.jpg"}
            << QStringList{"KOLV0001.jpg", "KOLV0001.jpg -&gt; Pipe.jpg", "Pipe.jpg"};
        // The last step logs a delete of KOLV0001.jpg while the picture is still there, and the
        // capture's row keeps its link: a link goes only with its file.
        QTest::newRow("the note alone deleted")
            << QStringList{"+KOLV0001.jpg", "~KOLV0001.wav", "xKOLV0001.wav", "-KOLV0001.jpg"}
            << QStringList{"<a href=\"KOLV0001.jpg\">KOLV0001.jpg</a>", "KOLV0001.wav", "KOLV0001.jpg"};
    }
    void linksFollowTheFiles()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, cells);
        SimFixture unit;
        QVERIFY(unit.isValid());
        CreateDCIMStructure(kFolder);
        QDir folder(unit.path(kFolder));
        // '*' and '~' are not in the map, and at() would throw for them; both are dealt with
        // before the lookup.
        const std::map<QChar, eLogFileOperation> ops = {{'+', eImageCapture}, {'>', eVideoStart}, {'<', eVideoStop},
                                                        {'x', eFileDelete},   {'-', eFileDelete}};
        QByteArray text;
        for (const QString& step : steps) {
            const QChar kind = step.at(0);
            const QString argument = step.mid(1);
            // Gives a rename the form it is logged in, "old -> new". The other steps have no bar,
            // so their name stays as it is.
            const QString name = QString(argument).replace('|', " -> ");
            // The card is changed first and the entry logged afterwards, so a renamed or deleted
            // file is already in its final state when the links are worked out.
            if (kind == '+' || kind == '~' || kind == '>')
                QVERIFY(writeAll(folder.filePath(name), "content"));
            else if (kind == '*')
                QVERIFY(folder.rename(argument.section('|', 0, 0), argument.section('|', 1)));
            else if (kind == 'x')
                QVERIFY(folder.remove(name));
            if (kind == '~')
                continue;
            if (kind == '*')
                UpdateLogFiles(eFileRename, 100, QString(), name);
            else
                UpdateLogFiles(ops.at(kind), 100, kFolder + '/' + name, QString());
            // The text keeps every line as it was written.
            const QByteArray written = readFile(unit.path(kText));
            QVERIFY(written.startsWith(text));
            QVERIFY2(written.endsWith(' ' + name.toUtf8() + '\n'), written.constData());
            text = written;
        }
        // One line for each step except the '~' ones, which are not logged.
        QCOMPARE(text.count('\n'), steps.size() - steps.filter(QRegularExpression("^~")).size());

        const QString page = QString::fromUtf8(readFile(unit.path(kPage)));
        QCOMPARE(subjectCells(page), cells);
        // Beyond the expected cells, no link on the page may lead to a missing file.
        for (const QString& target : linkTargets(page))
            QVERIFY2(folder.exists(target), qPrintable(target));
        QVERIFY(page.endsWith("\t</tr>\n</table>\n</body>\n</html>\n"));
    }

    // A rewritten page is a new file renamed over the old one: the old page is
    // never written in place, so a power cut leaves one of the two whole.
    void rewrittenPageReplacesTheOldOneWhole()
    {
        SimFixture unit;
        CreateDCIMStructure(kFolder);
        QDir folder(unit.path(kFolder));
        QVERIFY(writeAll(folder.filePath("KOLV0001.jpg"), "content"));
        UpdateLogFiles(eImageCapture, 100, kFolder + "/KOLV0001.jpg", "");
        const QByteArray before = readFile(unit.path(kPage));
        const QString earlier = unit.path(kFolder + "/earlier.html");
        // A second name for the old page's file. Writing the page in place would show through this
        // name as well; putting a new file in its place leaves this one as it was.
        QCOMPARE(::link(QFile::encodeName(unit.path(kPage)).constData(), QFile::encodeName(earlier).constData()), 0);

        QVERIFY(folder.rename("KOLV0001.jpg", "Pipe.jpg"));
        UpdateLogFiles(eFileRename, 100, "", "KOLV0001.jpg -> Pipe.jpg");
        QCOMPARE(readFile(earlier), before);
        QVERIFY(readFile(unit.path(kPage)).contains("<a href=\"Pipe.jpg\">KOLV0001.jpg</a>"));
    }

    // An entry goes into the log of the folder its file lies in, whichever
    // folder is the working one; one without a file into the working folder's.
    void entriesGoIntoTheFolderOfTheirFile()
    {
        SimFixture unit;
        const QString other = QStringLiteral("/media/mmcblk1p1/DCIM/100KOLVA/Pipe4");
        CreateDCIMStructure(other);
        // Made last, so this is the working folder and `other` is not.
        CreateDCIMStructure(kFolder);
        UpdateLogFiles(eVideoStop, 250, other + "/KOLV0003.avi", "");
        // Without a path there is no file to go by, so the entry belongs to the working folder.
        UpdateLogFiles(eDamageCatelogChange, 250, "", "Crack");
        const QByteArray otherText = readFile(unit.path(other + "/Pipe4.txt"));
        QVERIFY2(otherText.endsWith("  --| KOLV0003.avi\n"), otherText.constData());
        QVERIFY(!otherText.contains("Crack"));
        QVERIFY(readFile(unit.path(other + "/Pipe4.html")).contains("KOLV0003.avi"));
        const QByteArray workingText = readFile(unit.path(kText));
        QVERIFY(!workingText.contains("KOLV0003.avi"));
        QVERIFY(workingText.endsWith("  [!] Crack\n"));
    }

    void withoutPageNothingIsLogged()
    {
        SimFixture unit;
        CreateDCIMStructure(kFolder);
        QVERIFY(QFile::remove(unit.path(kPage)));
        UpdateLogFiles(eImageCapture, 1234, kFolder + "/KOLV0007.jpg", "");
        // Needs no file of its own, and still nothing is logged: it is the page that decides, and
        // no text is started without it.
        UpdateLogFiles(eDamageCatelogChange, 1234, "", "Crack");
        QVERIFY(!QFile::exists(unit.path(kPage)));
        QVERIFY(!QFile::exists(unit.path(kText)));
    }

    // A link in the place of the page or the text is never written through, also
    // when it leads out of the unit: a text gives way to a text of its own with the
    // entry, a page to a new page when the folder is made again. An entry without
    // a page of the folder's own is not logged.
    void linksAreNeverWrittenThrough_data()
    {
        QTest::addColumn<QString>("linked");
        // False plants a link to a file that does not exist, which a careless write would create
        // outside the unit.
        QTest::addColumn<bool>("targetExists");
        QTest::addColumn<bool>("folderMadeAgain");
        QTest::addColumn<bool>("logged");
        QTest::newRow("text to an outside file") << kText << true << false << true;
        QTest::newRow("text to nothing outside") << kText << false << false << true;
        // Here the link has to go, but nothing takes its place: neither page nor text is there
        // afterwards.
        QTest::newRow("page to an outside page, entry") << kPage << true << false << false;
        QTest::newRow("page to an outside page, folder made again") << kPage << true << true << true;
        QTest::newRow("page to nothing outside, folder made again") << kPage << false << true << true;
    }
    void linksAreNeverWrittenThrough()
    {
        QFETCH(QString, linked);
        QFETCH(bool, targetExists);
        QFETCH(bool, folderMadeAgain);
        QFETCH(bool, logged);
        SimFixture unit;
        CreateDCIMStructure(kFolder);
        // Kept to show later that the page is the folder's own and not the outside one.
        const QByteArray freshPage = readFile(unit.path(kPage));
        // A page with a table takes a row where it is, when the page is written.
        OutsideSentinel outside("<html><table>\n</table></html>\n");
        QVERIFY(outside.isValid());
        QVERIFY(OutsideSentinel::plantLink(unit.path(linked), outside.target(targetExists)));

        // A folder is made again, page and all, when its assets are missing.
        if (folderMadeAgain) {
            QVERIFY(QDir(unit.path(kFolder + "/.html_assets")).removeRecursively());
            CreateDCIMStructure(kFolder);
        }
        UpdateLogFiles(eVideoStop, 100, kFolder + "/KOLV0001.avi", "");

        QVERIFY(outside.untouched());
        // Holds in each row, also where the entry is not logged: the link itself is gone from the
        // folder.
        QVERIFY(!QFileInfo(unit.path(linked)).isSymLink());
        QCOMPARE(OutsideSentinel::isRegularFile(unit.path(kPage)), logged);
        QCOMPARE(OutsideSentinel::isRegularFile(unit.path(kText)), logged);
        if (!logged)
            return;
        const QByteArray page = readFile(unit.path(kPage));
        // Everything before the first entry's row must match the new page up to its table end, so
        // nothing of the outside page has come in.
        QCOMPARE(page.left(page.indexOf("\n\t<tr>\n\t  <td>")), freshPage.left(freshPage.lastIndexOf("</table>")));
        QCOMPARE(subjectCells(QString::fromUtf8(page)), QStringList{"KOLV0001.avi"});
        const QByteArray text = readFile(unit.path(kText));
        // A single line, so the text was begun anew and holds just this entry.
        QCOMPARE(text.count('\n'), 1);
        QVERIFY2(text.endsWith(" KOLV0001.avi\n"), text.constData());
    }

    // Each step changes the card and its log as a unit cut off at some moment
    // leaves them: "+name" takes a picture and ">name" starts a video, both
    // logged; "*old|new" renames, "!text" describes damage, both logged too;
    // "?name" leaves a file without an entry; "#N" and "%N" cut N bytes
    // off the end of the page and of the text; "-html" and "-txt" remove one.
    // `lines` are the text's lines afterwards, TIME standing for any time.
    void reconcileRepairsWhatACutOffLeft_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QStringList>("lines");
        const QString a = "<a href=\"KOLV0001.jpg\">KOLV0001.jpg</a>";
        const QString b = "<a href=\"KOLV0002.jpg\">KOLV0002.jpg</a>";
        QTest::newRow("nothing to repair")
            << QStringList{"+KOLV0001.jpg", "+KOLV0002.jpg"} << QStringList{a, b}
            << QStringList{"001.00  TIME  [+] KOLV0001.jpg", "001.00  TIME  [+] KOLV0002.jpg"};
        QTest::newRow("text lost its last line")
            << QStringList{"+KOLV0001.jpg", "+KOLV0002.jpg", "%31"} << QStringList{a, b}
            << QStringList{"001.00  TIME  [+] KOLV0001.jpg", "001.00  TIME  [+] KOLV0002.jpg"};
        // The second line has 35 bytes with its line break, so ten fewer leave it ending in "[+]
        // KOL". The page still has the whole row, and the line is restored from it.
        QTest::newRow("text line half written")
            << QStringList{"+KOLV0001.jpg", "+KOLV0002.jpg", "%10"} << QStringList{a, b}
            << QStringList{"001.00  TIME  [+] KOLV0001.jpg", "001.00  TIME  [+] KOLV0002.jpg"};
        // With the text gone, the page's rows supply each line: count, time, kind and subject.
        QTest::newRow("text removed")
            << QStringList{"+KOLV0001.jpg", ">KOLV0002.avi", "-txt"}
            << QStringList{a, "<a href=\"KOLV0002.avi\">KOLV0002.avi</a>"}
            << QStringList{"001.00  TIME  [+] KOLV0001.jpg", "001.00  TIME  |-- KOLV0002.avi"};
        // A file that neither log names gets an entry marked as recovered, with ---.-- for the
        // count nobody recorded. The suffix may be in capitals. KOLV0001_093015.jpg, named like a
        // marked-up copy, gets none.
        QTest::newRow("files without entries")
            << QStringList{"+KOLV0001.jpg", "?KOLV0002.jpg", "?KOLV0003.AVI", "?KOLV0001_093015.jpg"}
            << QStringList{a, "<a href=\"KOLV0002.jpg\">KOLV0002.jpg (recovered)</a>",
                           "<a href=\"KOLV0003.AVI\">KOLV0003.AVI (recovered)</a>"}
            << QStringList{"001.00  TIME  [+] KOLV0001.jpg", "---.--  TIME  [+] KOLV0002.jpg (recovered)",
                           "---.--  TIME  |-- KOLV0003.AVI (recovered)"};
        // The description's line has 45 bytes, so 46 also take the line break before it. Since the
        // line comes back from the page, the escaped characters have to be turned back into plain
        // ones.
        QTest::newRow("text lost a description with markup")
            << QStringList{"+KOLV0001.jpg", "!<b>Crack</b> & \"joint\"", "%46"}
            << QStringList{a, "&lt;b&gt;Crack&lt;/b&gt; &amp; &quot;joint&quot;"}
            << QStringList{"001.00  TIME  [+] KOLV0001.jpg", "001.00  TIME  [!] <b>Crack</b> & \"joint\""};
        // The page's closing tags take 25 of the 60 bytes and the row's end 7, so the cut goes 28
        // bytes into the rename's cell. The row comes back from the text, with its link to the new
        // name.
        QTest::newRow("page lost a rename")
            << QStringList{"+KOLV0001.jpg", "*KOLV0001.jpg|Pipe 1.jpg", "#60"}
            << QStringList{"<a href=\"Pipe%201.jpg\">KOLV0001.jpg</a>",
                           "<a href=\"Pipe%201.jpg\">KOLV0001.jpg -&gt; Pipe 1.jpg</a>"}
            << QStringList{"001.00  TIME  [+] KOLV0001.jpg", "001.00  TIME  [*] KOLV0001.jpg -> Pipe 1.jpg"};
        // Leaves "</tab" of the closing tags. Each row is whole, and only the end has to be put
        // back.
        QTest::newRow("page end cut off")
            << QStringList{"+KOLV0001.jpg", "+KOLV0002.jpg", "#20"} << QStringList{a, b}
            << QStringList{"001.00  TIME  [+] KOLV0001.jpg", "001.00  TIME  [+] KOLV0002.jpg"};
        // The row cut short must come back in its place, before the row of the entry logged after
        // the cut.
        QTest::newRow("last row cut, entries logged after it")
            << QStringList{"+KOLV0001.jpg", "+KOLV0002.jpg", "#60", "+KOLV0003.jpg"}
            << QStringList{a, b, "<a href=\"KOLV0003.jpg\">KOLV0003.jpg</a>"}
            << QStringList{"001.00  TIME  [+] KOLV0001.jpg", "001.00  TIME  [+] KOLV0002.jpg",
                           "001.00  TIME  [+] KOLV0003.jpg"};
        // The cut goes beyond the only entry's row into what stands above it, so the heading has
        // to be made again as well as the row.
        QTest::newRow("page cut in its heading")
            << QStringList{"+KOLV0001.jpg", "#600"} << QStringList{a} << QStringList{"001.00  TIME  [+] KOLV0001.jpg"};
        // The two sources are combined: the logged picture comes back from the text, the other one
        // from the folder itself.
        QTest::newRow("page removed, a picture taken after it")
            << QStringList{"+KOLV0001.jpg", "-html", "?KOLV0002.jpg"}
            << QStringList{a, "<a href=\"KOLV0002.jpg\">KOLV0002.jpg (recovered)</a>"}
            << QStringList{"001.00  TIME  [+] KOLV0001.jpg", "---.--  TIME  [+] KOLV0002.jpg (recovered)"};
    }
    void reconcileRepairsWhatACutOffLeft()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, cells);
        QFETCH(QStringList, lines);
        SimFixture unit;
        QVERIFY(unit.isValid());
        CreateDCIMStructure(kFolder);
        QDir folder(unit.path(kFolder));
        // Shortens a closed file from its end, as when its last bytes never reached the card.
        const auto cut = [](const QString& path, int bytes) {
            QFile file(path);
            return file.resize(file.size() - bytes);
        };
        for (const QString& step : steps) {
            const QChar kind = step.at(0);
            const QString argument = step.mid(1);
            if (kind == '+' || kind == '>' || kind == '?')
                QVERIFY(writeAll(folder.filePath(argument), "content"));
            // A '?' step ends after its file is written: that is the picture or video whose entry
            // was lost.
            if (kind == '+' || kind == '>') {
                UpdateLogFiles(kind == '+' ? eImageCapture : eVideoStart, 100, kFolder + '/' + argument, "");
            } else if (kind == '*') {
                QVERIFY(folder.rename(argument.section('|', 0, 0), argument.section('|', 1)));
                UpdateLogFiles(eFileRename, 100, QString(), QString(argument).replace('|', " -> "));
            } else if (kind == '!') {
                UpdateLogFiles(eDamageCatelogChange, 100, QString(), argument);
            } else if (kind == '#') {
                QVERIFY(cut(unit.path(kPage), argument.toInt()));
            } else if (kind == '%') {
                QVERIFY(cut(unit.path(kText), argument.toInt()));
            } else if (kind == '-') {
                // The argument is the suffix, so "-html" removes the page and "-txt" the text.
                QVERIFY(QFile::remove(unit.path(kFolder + "/17122026." + argument)));
            }
        }
        // The damaged page. What it holds up to its last whole row, with the 6 bytes of that row's
        // end tag and line break, must begin the repaired page.
        const QByteArray before = readFile(unit.path(kPage));

        reconcileLogFiles(kFolder);
        const QByteArray page = readFile(unit.path(kPage));
        QCOMPARE(subjectCells(QString::fromUtf8(page)), cells);
        QVERIFY2(page.endsWith("\t</tr>\n</table>\n</body>\n</html>\n"), page.constData());
        // The rows that were whole are kept as they were.
        QVERIFY(page.startsWith(before.left(before.lastIndexOf("</tr>\n") + 6)));
        const QString text = QString::fromUtf8(readFile(unit.path(kText)));
        // Escaped first, so that dots, brackets and plus signs stand for themselves. TIME comes
        // through that unchanged and is then replaced by a pattern that must stay unescaped.
        const QString pattern = QRegularExpression::escape(lines.join('\n') + '\n').replace("TIME", "[0-9]{2}:[0-9]{2}:[0-9]{2}");
        QVERIFY2(QRegularExpression('^' + pattern + '$').match(text).hasMatch(), qPrintable(text));

        // The next start finds nothing to do and writes neither file again.
        const QString earlierPage = unit.path(kFolder + "/earlier.html");
        const QString earlierText = unit.path(kFolder + "/earlier.txt");
        // The second names hold on to the present files. If the next run replaced one, the log's
        // name would lead to another inode, and the held number cannot be given out again
        // meanwhile.
        QCOMPARE(::link(QFile::encodeName(unit.path(kPage)).constData(), QFile::encodeName(earlierPage).constData()), 0);
        QCOMPARE(::link(QFile::encodeName(unit.path(kText)).constData(), QFile::encodeName(earlierText).constData()), 0);
        reconcileLogFiles(kFolder);
        QCOMPARE(inode(unit.path(kPage)), inode(earlierPage));
        QCOMPARE(inode(unit.path(kText)), inode(earlierText));
        // The inode stays the same when a file is changed in place, so the content is compared as
        // well.
        QCOMPARE(readFile(earlierPage), page);
        QCOMPARE(readFile(earlierText), text.toUtf8());
    }

    void browserShowsTheDescriptionAsText()
    {
        // The check needs a real browser and is skipped where none is installed.
        const QString chromium = QStandardPaths::findExecutable("chromium");
        if (chromium.isEmpty())
            QSKIP("no chromium on PATH");
        SimFixture unit;
        CreateDCIMStructure(kFolder);
        UpdateLogFiles(eImageCapture, 1234, kFolder + "/KOLV0007.jpg", "");
        UpdateLogFiles(eDamageCatelogChange, 1234, "", "<b>Crack</b> & \"joint\"");

        // A profile of its own keeps the run apart from the settings and locks of a browser in
        // use.
        QTemporaryDir profile;
        QVERIFY(profile.isValid());
        QStringList arguments = {"--headless", "--disable-gpu", "--no-first-run",
                                 "--disable-background-networking", "--disable-component-update",
                                 "--disable-sync", "--user-data-dir=" + profile.path()};
        // Chromium refuses to start as root with its sandbox on.
        if (geteuid() == 0)
            arguments << "--no-sandbox";
        // Prints the document as the browser has parsed it, which shows what became of the markup
        // in the description.
        arguments << "--dump-dom" << QUrl::fromLocalFile(unit.path(kPage)).toString();
        QProcess browser;
        browser.start(chromium, arguments);
        QVERIFY(browser.waitForFinished(120000));
        QCOMPARE(browser.exitCode(), 0);
        const QString dom = QString::fromUtf8(browser.readAllStandardOutput());

        // The page has &quot; here, but the browser writes plain quotation marks when it turns
        // text back into HTML, while <, > and & are escaped again.
        QVERIFY2(dom.contains("<td>&lt;b&gt;Crack&lt;/b&gt; &amp; \"joint\"</td>"), qPrintable(dom));
        QVERIFY(!dom.contains("<b>"));
        QVERIFY(dom.contains("<a href=\"KOLV0007.jpg\">KOLV0007.jpg</a>"));
        QVERIFY(dom.contains("<h1>17122026.html</h1>"));
        // The heading's row and one for each of the two entries.
        QCOMPARE(dom.count("<tr>"), 3);
    }
};

// No window system is needed: the tests work on files, and the browser is a headless process of
// its own.
QTEST_GUILESS_MAIN(TestOperationLog)
#include "tst_operationlog.moc"
