#include "operationlog.h"

#include "dcim.h"

#include "platform/profile.h"
#include "platform/symlinks.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStringList>
#include <QTime>
#include <QUrl>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

const QString kAssetResourceFolder = QStringLiteral(":/html_assets/html_assets/");
const QString kPageTemplate = QStringLiteral(":/html_assets/html_assets/html.tmpl");
const QStringList kAssetNames = {
    QStringLiteral("bg.jpg"),          QStringLiteral("deleted.png"),
    QStringLiteral("imagecaptured.png"), QStringLiteral("information.png"),
    QStringLiteral("renamed.png"),     QStringLiteral("orvantis_website_logo.png"),
    QStringLiteral("ruler.png"),       QStringLiteral("start.png"),
    QStringLiteral("stop.png"),        QStringLiteral("style.css"),
    QStringLiteral("time.png")};
const QByteArray kTableEnd = QByteArrayLiteral("</table>");
const QByteArray kLinkEnd = QByteArrayLiteral("</a>");
const QString kRenameArrow = QStringLiteral(" -> ");

// How an operation shows in the page and in the text.
struct EntryFormat {
    QString icon;      // in ./.html_assets; empty for an empty icon cell
    bool linked;       // the subject links to the file beside the page
    QString mark;      // between the time and the subject in the text
};

std::optional<EntryFormat> entryFormat(eLogFileOperation op)
{
    switch (op) {
    case eImageCapture: return EntryFormat{QStringLiteral("imagecaptured.png"), true, QStringLiteral("[+]")};
    case eVideoStart: return EntryFormat{QStringLiteral("start.png"), true, QStringLiteral("|--")};
    case eVideoStop: return EntryFormat{QStringLiteral("stop.png"), false, QStringLiteral("--|")};
    case eFileDelete: return EntryFormat{QStringLiteral("deleted.png"), false, QStringLiteral("[X]")};
    case eFileRename: return EntryFormat{QStringLiteral("renamed.png"), false, QStringLiteral("[*]")};
    case eDamageCatelogChange: return EntryFormat{QString(), false, QStringLiteral("[!]")};
    }
    return std::nullopt;
}

QString lastComponent(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Hundredths as a number with two decimals, at least six digits: 012.34, -001.50.
QString cableLength(int hundredths)
{
    const int magnitude = qAbs(hundredths);
    const QString digits = QStringLiteral("%1.%2")
                               .arg(magnitude / 100)
                               .arg(magnitude % 100, 2, 10, QLatin1Char('0'))
                               .rightJustified(6, QLatin1Char('0'));
    return hundredths < 0 ? QLatin1Char('-') + digits : digits;
}

// The opening of a link to `fileName` beside the page, as every row writes it.
QByteArray linkStart(const QString& fileName)
{
    return "<a href=\"" + QUrl::toPercentEncoding(fileName) + "\">";
}

// The subject is text on the page; with a `target` it links to that file next to the page.
QString pageRow(const EntryFormat& format, const QString& cable, const QString& time, const QString& subject,
                const QString& target)
{
    const QString text = subject.toHtmlEscaped();
    const QString subjectCell = target.isEmpty()
        ? text
        : QString::fromLatin1(linkStart(target)) + text + QString::fromLatin1(kLinkEnd);
    const QString iconCell = format.icon.isEmpty()
        ? QStringLiteral("<td></td>")
        : QStringLiteral("<td><img src=\"./.html_assets/%1\"/></td>").arg(format.icon);
    return QStringLiteral("\n\t<tr>\n\t  <td>") + cable + QStringLiteral("</td>\n\t  <td>") + time
        + QStringLiteral("</td>\n\t  ") + iconCell + QStringLiteral("\n\t  <td>") + subjectCell
        + QStringLiteral("</td>\n\t</tr>\n");
}

QString textLine(const EntryFormat& format, const QString& cable, const QString& time, const QString& subject)
{
    return cable.leftJustified(8, QLatin1Char(' ')) + time + QStringLiteral("  ") + format.mark
        + QLatin1Char(' ') + subject + QLatin1Char('\n');
}

// Offset of the last "</table>" of the open page, read backwards from its end in
// chunks so that a long page costs no more than a short one; -1 when it has none.
qint64 lastTableEnd(QFile& page)
{
    constexpr qint64 kChunk = 4096;
    qint64 end = page.size();
    QByteArray following;   // the start of the chunk read before, for a marker across chunks
    while (end > 0) {
        const qint64 start = std::max<qint64>(0, end - kChunk);
        if (!page.seek(start))
            return -1;
        const QByteArray chunk = page.read(end - start) + following;
        const qsizetype at = chunk.lastIndexOf(kTableEnd);
        if (at >= 0)
            return start + at;
        following = chunk.left(kTableEnd.size() - 1);
        end = start;
    }
    return -1;
}

// Where the links to a file go after an entry: `to` is its new name, empty for none.
struct Relink {
    QString from;
    QString to;
};

// A rename's "old -> new", either name possibly holding the arrow itself: the split
// is the one whose new name is in `folder`. Without one the rename did not reach
// the card and no link follows it.
std::optional<Relink> renameOnCard(const QString& extra, const QString& folder)
{
    for (qsizetype at = extra.indexOf(kRenameArrow); at >= 0; at = extra.indexOf(kRenameArrow, at + 1)) {
        Relink rename{extra.left(at), extra.mid(at + kRenameArrow.size())};
        if (!rename.to.isEmpty() && QFileInfo::exists(folder + QLatin1Char('/') + rename.to))
            return rename;
    }
    return std::nullopt;
}

// The page with every link to exactly `relink.from` pointing at `relink.to`, or,
// without a new name, reduced to its text. The text of a link stays as written.
QByteArray relinked(const QByteArray& page, const Relink& relink)
{
    const QByteArray from = linkStart(relink.from);
    const QByteArray to = relink.to.isEmpty() ? QByteArray() : linkStart(relink.to);
    QByteArray result;
    qsizetype done = 0;
    for (qsizetype at = page.indexOf(from); at >= 0; at = page.indexOf(from, done)) {
        const qsizetype start = at + from.size();
        const qsizetype end = page.indexOf(kLinkEnd, start);
        if (end < 0)
            break;
        const QByteArray text = page.mid(start, end - start);
        result += page.mid(done, at - done) + (relink.to.isEmpty() ? text : to + text + kLinkEnd);
        done = end + kLinkEnd.size();
    }
    return result + page.mid(done);
}

// The row goes in front of the last "</table>"; only that table end and what
// follows it are written again, the rows before it are never touched. A page
// without a table end is kept as it is. False when the page could not be written.
bool appendRow(QFile& page, const QByteArray& row)
{
    const qint64 tableEnd = lastTableEnd(page);
    if (tableEnd < 0)
        return true;
    page.seek(tableEnd);
    const QByteArray written = row + page.readAll();
    page.seek(tableEnd);
    return page.write(written) == written.size();
}

// As appendRow, with the links of the whole page following `relink`. The page is
// written anew beside it and renamed over it: a power cut leaves the old page or
// the new, never a part of either.
bool rewritePage(QFile& page, const QByteArray& row, const Relink& relink)
{
    if (!page.seek(0))
        return false;
    QByteArray content = relinked(page.readAll(), relink);
    const qsizetype tableEnd = content.lastIndexOf(kTableEnd);
    if (tableEnd < 0)
        return true;
    content.insert(tableEnd, row);
    QSaveFile rewritten(page.fileName());
    return rewritten.open(QIODevice::WriteOnly) && rewritten.write(content) == content.size() && rewritten.commit();
}

// An entry as both logs tell it: the page's row and the text's line of one
// operation carry the same four parts.
struct LogEntry {
    QString cable;
    QString time;
    QString mark;
    QString subject;

    QString key() const { return QStringList{cable, time, mark, subject}.join(QLatin1Char('\t')); }
};

const QByteArray kPageEnd = QByteArrayLiteral("</table>\n</body>\n</html>\n");
const QString kUnknownCable = QStringLiteral("---.--");

QByteArray withoutBlanks(QByteArray text)
{
    text.removeIf([](char c) { return QChar::isSpace(uchar(c)); });
    return text;
}

// The operation whose page icon or text mark (`part`) is `value`.
std::optional<eLogFileOperation> operationWith(QString EntryFormat::*part, const QString& value)
{
    for (const eLogFileOperation op :
         {eImageCapture, eVideoStart, eVideoStop, eFileDelete, eFileRename, eDamageCatelogChange}) {
        if ((*entryFormat(op)).*part == value)
            return op;
    }
    return std::nullopt;
}

QString htmlUnescaped(QString text)
{
    return text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

// The entries of the rows in `page` that have the layout pageRow() writes.
QList<LogEntry> pageEntries(const QString& page)
{
    static const QRegularExpression row(QStringLiteral(
        "\n\t<tr>\n\t  <td>([^<]*)</td>\n\t  <td>([^<]*)</td>"
        "\n\t  <td>(?:<img src=\"\\./\\.html_assets/([^\"]*)\"/>)?</td>"
        "\n\t  <td>(?:<a href=\"[^\"]*\">)?([^<]*)(?:</a>)?</td>\n\t</tr>\n"));
    QList<LogEntry> entries;
    for (auto match = row.globalMatch(page); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        if (const auto op = operationWith(&EntryFormat::icon, found.captured(3))) {
            entries.append(
                {found.captured(1), found.captured(2), entryFormat(*op)->mark, htmlUnescaped(found.captured(4))});
        }
    }
    return entries;
}

// The entries of the whole lines of `text` that have the layout textLine() writes.
QList<LogEntry> textEntries(const QString& text)
{
    static const QRegularExpression line(QStringLiteral("^(\\S+) +(\\d\\d:\\d\\d:\\d\\d)  (\\S{3}) (.*)\n"),
                                         QRegularExpression::MultilineOption);
    QList<LogEntry> entries;
    for (auto match = line.globalMatch(text); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        if (operationWith(&EntryFormat::mark, found.captured(3)))
            entries.append({found.captured(1), found.captured(2), found.captured(3), found.captured(4)});
    }
    return entries;
}

// The entries of `from`, in order, that `in` lacks; an entry written twice counts twice.
QList<LogEntry> missingFrom(const QList<LogEntry>& in, const QList<LogEntry>& from)
{
    QHash<QString, int> present;
    for (const LogEntry& entry : in)
        ++present[entry.key()];
    QList<LogEntry> missing;
    for (const LogEntry& entry : from) {
        int& count = present[entry.key()];
        if (count > 0)
            --count;
        else
            missing.append(entry);
    }
    return missing;
}

// The files the links of `page` point at.
QSet<QString> linkTargets(const QString& page)
{
    static const QRegularExpression link(QStringLiteral("<a href=\"([^\"]*)\">"));
    QSet<QString> targets;
    for (auto match = link.globalMatch(page); match.hasNext();)
        targets.insert(QUrl::fromPercentEncoding(match.next().captured(1).toLatin1()));
    return targets;
}

// The pictures and videos of `folder` that the unit lists, oldest first;
// marked-up copies, which are never logged, left out.
QFileInfoList loggedFiles(const QString& folder)
{
    static const QRegularExpression markedUp(QStringLiteral("_[0-9]{6}(?:_[0-9]+)?\\.jpg$"),
                                             QRegularExpression::CaseInsensitiveOption);
    QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"),
                                                      QStringLiteral("*.JPG"), QStringLiteral("*.JPEG"),
                                                      QStringLiteral("*.avi"), QStringLiteral("*.AVI")},
                                                     QDir::Files, QDir::Unsorted);
    files.removeIf([](const QFileInfo& file) { return file.size() < 1 || markedUp.match(file.fileName()).hasMatch(); });
    // Each file's time is read once: making a local date and time is dear, and
    // a sort of a big folder would make hundreds of thousands.
    struct Dated {
        qint64 modified;
        QString name;
        QFileInfo file;
    };
    std::vector<Dated> dated;
    dated.reserve(size_t(files.size()));
    for (const QFileInfo& file : std::as_const(files))
        dated.push_back({file.lastModified().toMSecsSinceEpoch(), file.fileName(), file});
    std::sort(dated.begin(), dated.end(), [](const Dated& a, const Dated& b) {
        return a.modified != b.modified ? a.modified < b.modified : a.name < b.name;
    });
    QFileInfoList sorted;
    sorted.reserve(files.size());
    for (Dated& entry : dated)
        sorted.append(std::move(entry.file));
    return sorted;
}

// The page's row for an entry of the text (its mark a known one): it links as add() would link it now.
QString rowOf(const LogEntry& entry, const QString& folder)
{
    const eLogFileOperation op = *operationWith(&EntryFormat::mark, entry.mark);
    const EntryFormat format = *entryFormat(op);
    QString target;
    if (op == eFileRename) {
        if (const std::optional<Relink> rename = renameOnCard(entry.subject, folder))
            target = rename->to;
    } else if (format.linked && QFileInfo::exists(folder + QLatin1Char('/') + entry.subject)) {
        target = entry.subject;
    }
    return pageRow(format, entry.cable, entry.time, entry.subject, target);
}

bool writeWhole(const QString& path, const QByteArray& content)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.commit();
}

}  // namespace

OperationLog::OperationLog(QString folder)
    : m_folder(std::move(folder))
{
}

QString OperationLog::base() const
{
    return m_folder + QLatin1Char('/') + lastComponent(m_folder);
}

void OperationLog::createAssets() const
{
    const QString assets = platform::devicePath(m_folder + QStringLiteral("/.html_assets"));
    QDir().mkpath(assets);
    for (const QString& name : kAssetNames) {
        QFile source(kAssetResourceFolder + name);
        QFile target(assets + QLatin1Char('/') + name);
        // NewOnly keeps an asset that is there already.
        if (source.open(QIODevice::ReadOnly) && target.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            target.write(source.readAll());
    }
}

void OperationLog::createPage(bool datedDefault) const
{
    const QString name = lastComponent(m_folder);
    const QString date = datedDefault ? QDate::currentDate().toString(QStringLiteral("dd-MM-yyyy")) : name;
    const QString title = datedDefault ? name + QStringLiteral(".html") : name;
    const QString pagePath = platform::devicePath(base() + QStringLiteral(".html"));

    // A page that is there already is kept and only filled in again; a link in
    // its place is no page of the folder and gives way to a new one.
    if (!platform::removeSymLink(pagePath))
        return;
    QFile source(QFile::exists(pagePath) ? pagePath : kPageTemplate);
    if (!source.open(QIODevice::ReadOnly)) {
        qDebug() << "Couldn't read the log page template" << source.fileName();
        return;
    }
    QString content = QString::fromUtf8(source.readAll());
    source.close();
    content.replace(QStringLiteral("logfilename"), name.toHtmlEscaped());
    content.replace(QStringLiteral("2014-06-26"), date.toHtmlEscaped());
    content.replace(QStringLiteral("20140709.html"), title.toHtmlEscaped());

    // Written beside the page and renamed over it: a power cut leaves the old page or the new.
    QSaveFile page(pagePath);
    if (!page.open(QIODevice::WriteOnly)) {
        qDebug() << "Couldn't write the log page" << pagePath;
        return;
    }
    page.write(content.toUtf8());
    page.commit();
}

void OperationLog::add(eLogFileOperation op, int length, const QString& fileName, QString extra) const
{
    add(op, length, fileName, std::move(extra), false);
}

void OperationLog::add(eLogFileOperation op, int length, const QString& fileName, QString extra, bool recovered) const
{
    const std::optional<EntryFormat> format = entryFormat(op);
    if (!format) {
        qDebug() << "No log entry for operation" << op;
        return;
    }
    const QString base = platform::devicePath(this->base());
    // Without a page that can be read and written nothing is logged, also not in the
    // text. A link in the page's place is removed, so the page is not written through it.
    QFile page(base + QStringLiteral(".html"));
    if (!platform::removeSymLink(page.fileName()) || !page.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return;

    const QString cable = cableLength(length);
    const QString time = QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
    extra = extra.trimmed();
    const QString subject = op == eFileRename || op == eDamageCatelogChange ? extra : fileName;
    const QString shownSubject = recovered ? subject + QStringLiteral(" (recovered)") : subject;

    // The page links only to files on the card: a rename takes the file's links to
    // its new name, a delete leaves its rows as text. A delete that left the file
    // (its spoken note alone went) keeps them.
    const QString folder = platform::devicePath(m_folder);
    std::optional<Relink> relink;
    if (op == eFileRename)
        relink = renameOnCard(extra, folder);
    else if (op == eFileDelete && !QFileInfo::exists(folder + QLatin1Char('/') + subject))
        relink = Relink{subject, QString()};
    // A rename's row links to the new name.
    QString target = format->linked ? subject : QString();
    if (op == eFileRename && relink)
        target = relink->to;
    const QByteArray row = pageRow(*format, cable, time, shownSubject, target).toUtf8();

    if (!(relink ? rewritePage(page, row, *relink) : appendRow(page, row))) {
        qDebug() << "Couldn't write the log page" << page.fileName();
        return;
    }
    page.close();

    // A link in the text's place gives way to a text of the folder's own.
    QFile text(base + QStringLiteral(".txt"));
    if (!platform::removeSymLink(text.fileName()) || !text.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    text.write(textLine(*format, cable, time, shownSubject).toUtf8());
}

void OperationLog::addRecovered(eLogFileOperation op, int length, const QString& fileName) const
{
    add(op, length, fileName, QString(), true);
}

void OperationLog::reconcile(bool datedDefault) const
{
    const QString base = platform::devicePath(this->base());
    const QString pagePath = base + QStringLiteral(".html");
    const QString textPath = base + QStringLiteral(".txt");
    QFile pageFile(pagePath);
    // A page without a single whole row, not even the heading, has nothing to keep: it is made anew.
    if (pageFile.open(QIODevice::ReadOnly) && !pageFile.readAll().contains("</tr>\n")) {
        pageFile.close();
        QFile::remove(pagePath);
    }
    pageFile.close();
    if (!QFile::exists(pagePath))
        createPage(datedDefault);
    if (!pageFile.open(QIODevice::ReadOnly)) {
        qDebug() << "Couldn't read the log page" << pagePath;
        return;
    }
    const QByteArray page = pageFile.readAll();
    pageFile.close();
    QFile textFile(textPath);
    const QByteArray text = textFile.open(QIODevice::ReadOnly) ? textFile.readAll() : QByteArray();
    textFile.close();

    // The rows stay in front of the last table end when the page's end follows
    // it; otherwise the page is cut after its last whole row and ended anew.
    const qsizetype tableEnd = page.lastIndexOf(kTableEnd);
    const bool soundEnd = tableEnd >= 0 && withoutBlanks(page.mid(tableEnd)) == withoutBlanks(kPageEnd);
    qsizetype keep = tableEnd;
    QByteArray end = page.mid(tableEnd);
    if (!soundEnd) {
        keep = page.lastIndexOf("</tr>\n") + 6;
        end = kPageEnd;
    }
    const QByteArray kept = page.left(keep);
    // A line the cut-off unit left half written is no entry; the text keeps its whole lines.
    const QByteArray wholeText = text.left(text.lastIndexOf('\n') + 1);

    const QString folder = platform::devicePath(m_folder);
    const QList<LogEntry> rows = pageEntries(QString::fromUtf8(kept));
    const QList<LogEntry> lines = textEntries(QString::fromUtf8(wholeText));
    QByteArray addedRows;
    for (const LogEntry& entry : missingFrom(rows, lines))
        addedRows += rowOf(entry, folder).toUtf8();
    QByteArray addedLines;
    for (const LogEntry& entry : missingFrom(lines, rows)) {
        const EntryFormat format = *entryFormat(*operationWith(&EntryFormat::mark, entry.mark));
        addedLines += textLine(format, entry.cable, entry.time, entry.subject).toUtf8();
    }

    const QSet<QString> linked = linkTargets(QString::fromUtf8(kept + addedRows));
    for (const QFileInfo& file : loggedFiles(folder)) {
        if (linked.contains(file.fileName()))
            continue;
        const EntryFormat format = *entryFormat(file.suffix().compare(QLatin1String("avi"), Qt::CaseInsensitive) == 0
                                                    ? eVideoStart
                                                    : eImageCapture);
        const QString time = file.lastModified().toString(QStringLiteral("hh:mm:ss"));
        const QString subject = file.fileName() + QStringLiteral(" (recovered)");
        addedRows += pageRow(format, kUnknownCable, time, subject, file.fileName()).toUtf8();
        addedLines += textLine(format, kUnknownCable, time, subject).toUtf8();
    }

    if ((!soundEnd || !addedRows.isEmpty()) && !writeWhole(pagePath, kept + addedRows + end))
        qDebug() << "Couldn't write the log page" << pagePath;
    if ((wholeText.size() != text.size() || !addedLines.isEmpty()) && !writeWhole(textPath, wholeText + addedLines))
        qDebug() << "Couldn't write the log text" << textPath;
}

QList<OperationLog::Entry> OperationLog::entries() const
{
    QFile text(platform::devicePath(base()) + QStringLiteral(".txt"));
    if (!text.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression line(
        QStringLiteral("^(-?\\d+)\\.(\\d\\d) *(\\d\\d:\\d\\d:\\d\\d)  (\\S+) ?(.*)$"));
    QList<Entry> entries;
    while (!text.atEnd()) {
        QString read = QString::fromUtf8(text.readLine());
        if (read.endsWith(QLatin1Char('\n')))
            read.chop(1);
        const QRegularExpressionMatch match = line.match(read);
        if (!match.hasMatch())
            continue;
        std::optional<eLogFileOperation> op;
        for (const eLogFileOperation known : {eImageCapture, eVideoStart, eVideoStop, eFileDelete, eFileRename, eDamageCatelogChange}) {
            if (entryFormat(known)->mark == match.captured(4))
                op = known;
        }
        if (!op)
            continue;
        const int whole = match.captured(1).toInt();
        const int hundredths = qAbs(whole) * 100 + match.captured(2).toInt();
        entries.append({*op, match.captured(1).startsWith(QLatin1Char('-')) ? -hundredths : hundredths,
                        match.captured(3), match.captured(5)});
    }
    return entries;
}

void createHTMLAssets()
{
    OperationLog(g_SavedFSInfo.currRootDirectory).createAssets();
}

void createLogHTMLlog(QString folder)
{
    OperationLog(g_SavedFSInfo.currRootDirectory).createPage(folder.isEmpty());
}

void UpdateLogFiles(eLogFileOperation op, int length, QString path, QString extra)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) {
        OperationLog(g_SavedFSInfo.currRootDirectory).add(op, length, path, std::move(extra));
        return;
    }
    OperationLog(path.left(slash)).add(op, length, path.mid(slash + 1), std::move(extra));
}

void reconcileLogFiles(QString folder)
{
    OperationLog(g_SavedFSInfo.currRootDirectory).reconcile(folder.isEmpty());
}
