/*
 * Builds a PDF report of one working folder and puts it into that folder. observationsOf() replays
 * the operation log into a list of captures and recordings, then checks it against the files
 * present and adds notes, marked-up copies and damage marks. renderInspectionReport() works out
 * the page count first, because each footer names the total, and then has ReportPainter draw the
 * cover and the table rows into a memory buffer. Only placeInspectionReport() writes to the card,
 * taking the finished bytes.
 */
#include "storage/inspectionreport.h"

#include "platform/profile.h"
#include "platform/symlinks.h"
#include "storage/distancetrack.h"
#include "storage/operationlog.h"

#include <QBuffer>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

#include <cstdio>
#include <iterator>
#include <optional>

namespace {

// The page at 150 dots an inch: A4 less 12 mm all round is 1098 x 1612.
constexpr int kResolution = 150;
constexpr qreal kMarginMm = 12;
constexpr int kRowHeight = 150;
constexpr int kHeaderHeight = 50;
constexpr int kFooterHeight = 40;
const QSize kThumbnail(108, 90);
constexpr int kThumbnailGap = 8;
// The file names above the thumbnails, two lines of them.
constexpr int kNamesHeight = 40;
// A damage description belongs to the place where it was chosen: a picture
// this close to it (hundredths of the unit) was taken there.
constexpr int kDescriptionReach = 10;
const QString kFont = QStringLiteral("DejaVu Sans");

struct Column {
    const char* title;
    int width;
};
enum ColumnIndex { kLength, kTime, kPicture, kDescription, kNote, kVideo };
// The entries stand in the order of ColumnIndex, which indexes them. The widths add up to 1098,
// the full printable width, so widening one column means narrowing another.
constexpr Column kColumns[] = {{"Length", 120}, {"Time", 110}, {"Pictures", 340},
                               {"Damage description", 230}, {"Note", 70}, {"Video", 228}};

// One table row. `file` is the name without folder and follows renames; lengths are in hundredths
// of the unit; `endLength` stays unset until a stop entry for the recording is found; `marks` is
// filled for videos, `note` and `markedUp` for pictures.
struct Observation {
    QString file;
    int length = 0;
    QString time;
    bool video = false;
    std::optional<int> endLength;
    QString description;
    QStringList markedUp;
    bool note = false;
    QList<DamageMark> marks;
};

QString withoutRecovered(QString subject)
{
    subject.remove(QStringLiteral(" (recovered)"));
    return subject;
}

QString baseName(const QString& file)
{
    return file.left(file.lastIndexOf(QLatin1Char('.')));
}

// The log's captures and recordings that are still in the folder, under the
// names they have now.
QList<Observation> observationsOf(const QString& folder, const QDir& listing)
{
    QList<Observation> observations;
    QString description;
    int describedAt = 0;
    // Entries are replayed in log order: a stop or rename looks only at the observations already
    // collected, under the names they have by then.
    for (const OperationLog::Entry& entry : OperationLog(folder).entries()) {
        const QString subject = withoutRecovered(entry.subject);
        switch (entry.op) {
        case eDamageCatelogChange:
            description = subject;
            describedAt = entry.length;
            break;
        case eImageCapture:
        case eVideoStart: {
            Observation seen;
            seen.file = subject;
            seen.length = entry.length;
            seen.time = entry.time;
            seen.video = entry.op == eVideoStart;
            // A description chosen at 250 is given to a picture at 260 but not to one at 261. It
            // is kept when out of reach, so going back to that place applies it again.
            if (qAbs(entry.length - describedAt) <= kDescriptionReach)
                seen.description = description;
            observations.append(seen);
            break;
        }
        case eVideoStop:
            for (Observation& seen : observations) {
                if (seen.video && seen.file == subject)
                    seen.endLength = entry.length;
            }
            break;
        case eFileRename: {
            const QStringList names = subject.split(QStringLiteral(" -> "));
            // Applying each rename in turn follows chains: after "A.jpg -> B.jpg" and "B.jpg ->
            // C.jpg" the observation stands under C.jpg. A subject that does not split into
            // exactly two names changes nothing.
            for (Observation& seen : observations) {
                if (names.size() == 2 && seen.file == names.at(0))
                    seen.file = names.at(1);
            }
            break;
        }
        // Nothing to do here: the check against the folder after the loop drops files that are
        // gone. It has to wait until then, because names are final only once all renames are
        // applied.
        case eFileDelete:
            break;
        }
    }
    observations.removeIf([&listing](const Observation& seen) { return !listing.exists(seen.file); });

    const QStringList pictures = listing.entryList({QStringLiteral("*.jpg"), QStringLiteral("*.jpeg")}, QDir::Files, QDir::Name);
    for (Observation& seen : observations) {
        const QString base = baseName(seen.file);
        if (seen.video) {
            seen.marks = damageMarks(readDistanceTrack(listing.filePath(distanceTrackPath(seen.file))));
            continue;
        }
        seen.note = listing.exists(base + QStringLiteral(".wav"));
        // A marked-up copy is named after its source and the time it was saved.
        const QRegularExpression copy(QStringLiteral("^%1(_[0-9]+)+\\.jpe?g$").arg(QRegularExpression::escape(base)),
                                      QRegularExpression::CaseInsensitiveOption);
        // For KOLV0007 this picks KOLV0007_093015.jpg and also a copy of that copy,
        // KOLV0007_093015_101500.jpg.
        seen.markedUp = pictures.filter(copy);
    }
    // A marked-up copy shows beside its source, not as an observation of its own.
    QStringList copies;
    for (const Observation& seen : observations)
        copies += seen.markedUp;
    observations.removeIf([&copies](const Observation& seen) { return copies.contains(seen.file); });
    return observations;
}

// Has the reader scale to the thumbnail box, keeping the proportions: 640 x 480 becomes 108 x 81.
// When the size is not known beforehand the picture is read as it is and scaled when drawn; an
// unreadable file gives a null image.
QImage thumbnail(const QString& path)
{
    QImageReader reader(path);
    const QSize size = reader.size();
    if (size.isValid())
        reader.setScaledSize(size.scaled(kThumbnail, Qt::KeepAspectRatio));
    return reader.read();
}

// Draws the report in a fixed order: cover() once, then newTablePage() before the rows of each
// page, then end(). The painter starts in the constructor, so the writer's resolution, page size
// and margins must be set before. `writer` and `unit` are held by reference and must outlive it.
class ReportPainter {
public:
    ReportPainter(QPdfWriter& writer, const ReportUnit& unit, int pages) : m_painter(&writer), m_writer(writer), m_unit(unit), m_pages(pages) {}

    bool isActive() const { return m_painter.isActive(); }
    QString length(int hundredths) const
    {
        return QString::number(double(hundredths) / 100.0, 'f', 2) + m_unit.lengthUnit;
    }
    void cover(const QString& folderName, const QString& firstDate, const QString& lastDate, int longest, int observations)
    {
        const int width = m_painter.viewport().width();
        m_painter.setFont(QFont(kFont, 22, QFont::Bold));
        m_painter.drawText(QRect(0, 100, width, 80), Qt::AlignLeft, QStringLiteral("Inspection report"));
        m_painter.setFont(QFont(kFont, 22));
        m_painter.drawText(QRect(0, 180, width, 80), Qt::AlignLeft, folderName);
        const QList<std::pair<QString, QString>> lines = {
            {QStringLiteral("First date"), firstDate},
            {QStringLiteral("Last date"), lastDate},
            {QStringLiteral("Unit serial"), m_unit.serial},
            {QStringLiteral("Firmware"), m_unit.firmware},
            {QStringLiteral("Longest cable length"), length(longest)},
            {QStringLiteral("Observations"), QString::number(observations)}};
        m_painter.setFont(QFont(kFont, 12));
        int y = 340;
        for (const auto& [name, value] : lines) {
            m_painter.drawText(QRect(0, y, 420, 40), Qt::AlignLeft, name);
            m_painter.drawText(QRect(420, y, width - 420, 40), Qt::AlignLeft, value);
            y += 50;
        }
        footer();
    }
    void newTablePage()
    {
        m_writer.newPage();
        m_painter.setFont(QFont(kFont, 9, QFont::Bold));
        int x = 0;
        for (const Column& column : kColumns) {
            m_painter.drawText(QRect(x, 0, column.width, kHeaderHeight - 10), Qt::AlignLeft | Qt::AlignBottom,
                               QString::fromLatin1(column.title));
            x += column.width;
        }
        m_painter.drawLine(0, kHeaderHeight - 4, x, kHeaderHeight - 4);
        m_y = kHeaderHeight;
        footer();
    }
    void row(const Observation& seen, const QDir& listing)
    {
        int x[std::size(kColumns) + 1] = {0};
        for (size_t n = 0; n < std::size(kColumns); ++n)
            x[n + 1] = x[n] + kColumns[n].width;
        const auto cell = [&](ColumnIndex column) {
            return QRect(x[column] + 4, m_y + 6, kColumns[column].width - 12, kRowHeight - 12);
        };
        m_painter.setFont(QFont(kFont, 9));
        m_painter.drawText(cell(kLength), Qt::TextWordWrap, length(seen.length));
        m_painter.drawText(cell(kTime), Qt::TextWordWrap, seen.time);
        m_painter.drawText(cell(kDescription), Qt::TextWordWrap, seen.description);
        if (!seen.video)
            m_painter.drawText(cell(kNote), Qt::TextWordWrap, seen.note ? QStringLiteral("yes") : QStringLiteral("no"));

        QStringList shown{seen.file};
        shown += seen.markedUp;
        const QRect pictures = cell(kPicture);
        m_painter.setFont(QFont(kFont, 8));
        m_painter.drawText(QRect(pictures.topLeft(), QSize(pictures.width(), kNamesHeight)), Qt::TextWordWrap,
                           shown.join(QStringLiteral(", ")));
        // The pictures share the 328 dots of the cell: one or two keep the full 108, three get
        // (328 - 16) / 3 = 104 each, four get 76.
        const int each = qMin(kThumbnail.width(), (pictures.width() - kThumbnailGap * int(shown.size() - 1)) / int(shown.size()));
        int left = pictures.left();
        for (const QString& name : shown) {
            const QString source = seen.video ? listing.filePath(QStringLiteral(".thumbs/") + baseName(name) + QStringLiteral(".jpg"))
                                              : listing.filePath(name);
            const QImage picture = thumbnail(source);
            const QRect frame(left, pictures.top() + kNamesHeight, each, kThumbnail.height());
            // An unreadable picture leaves its place blank, while `left` still moves on for the
            // next one.
            if (!picture.isNull())
                m_painter.drawImage(QRect(QPoint(), picture.size().scaled(frame.size(), Qt::KeepAspectRatio)).translated(frame.topLeft()),
                                    picture);
            left += each + kThumbnailGap;
        }

        if (seen.video) {
            QStringList lines{QStringLiteral("start %1").arg(length(seen.length)),
                              seen.endLength ? QStringLiteral("end %1").arg(length(*seen.endLength)) : QStringLiteral("end unknown")};
            for (const DamageMark& mark : seen.marks)
                lines << QStringLiteral("%1 at %2").arg(mark.description, mark.length);
            m_painter.setFont(QFont(kFont, 8));
            m_painter.drawText(cell(kVideo), Qt::TextWordWrap, lines.join(QLatin1Char('\n')));
        }
        m_y += kRowHeight;
        m_painter.setPen(QColor(180, 180, 180));
        m_painter.drawLine(0, m_y - 2, x[std::size(kColumns)], m_y - 2);
        // Back to black, or the text of later rows and the footers would come out in the grey of
        // the line.
        m_painter.setPen(Qt::black);
    }
    void end() { m_painter.end(); }

private:
    // Counts the page as it draws, so it must run exactly once per page for "Page 2 of 4" to be
    // right.
    void footer()
    {
        const QRect page = m_painter.viewport();
        m_painter.setFont(QFont(kFont, 8));
        m_painter.drawText(QRect(0, page.height() - kFooterHeight, page.width(), kFooterHeight), Qt::AlignRight | Qt::AlignBottom,
                           QStringLiteral("Page %1 of %2").arg(++m_page).arg(m_pages));
    }

    QPainter m_painter;
    QPdfWriter& m_writer;
    const ReportUnit& m_unit;
    int m_pages;
    int m_page = 0;
    int m_y = 0;
};

// The length a cue shows, in hundredths, when it is one in the report's unit
// (not raw counts, not the board's silence).
std::optional<int> cueLength(const QString& text, const QString& unit)
{
    bool number = false;
    // qMin keeps the cut within a text shorter than the unit. With the unit "m", "12.34m" gives
    // 1234.
    const double value = text.chopped(qMin(text.size(), unit.size())).toDouble(&number);
    return number && text.endsWith(unit) ? std::optional<int>(qRound(value * 100.0)) : std::nullopt;
}

}  // namespace

QString inspectionReportPath(const QString& folder)
{
    // The folder's name is used twice: "/x/03052024" gives "/x/03052024/03052024.pdf". With a
    // trailing slash the name would come out empty.
    return folder + QLatin1Char('/') + QFileInfo(folder).fileName() + QStringLiteral(".pdf");
}

QByteArray renderInspectionReport(const QString& folder, const ReportUnit& unit, const std::atomic<bool>& cancelled)
{
    const QDir listing(platform::devicePath(folder));
    const QList<Observation> observations = observationsOf(folder, listing);

    int longest = 0;
    // Every entry counts here, also those of files deleted since, so the longest length can exceed
    // all lengths in the table.
    for (const OperationLog::Entry& entry : OperationLog(folder).entries())
        longest = qMax(longest, entry.length);
    QDateTime first;
    QDateTime last;
    for (const Observation& seen : observations) {
        const QDateTime modified = QFileInfo(listing.filePath(seen.file)).lastModified();
        first = first.isValid() ? qMin(first, modified) : modified;
        last = last.isValid() ? qMax(last, modified) : modified;
        if (seen.video) {
            // The cable may go further during a recording than its start and stop entries tell, so
            // the cues count as well; one that holds no length gives 0 and changes nothing.
            for (const DistanceCue& cue : readDistanceTrack(listing.filePath(distanceTrackPath(seen.file))))
                longest = qMax(longest, cueLength(cue.length, unit.lengthUnit).value_or(0));
        }
    }

    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    QPdfWriter writer(&pdf);
    writer.setResolution(kResolution);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter);
    writer.setTitle(QStringLiteral("Inspection report %1").arg(QFileInfo(folder).fileName()));
    writer.setCreator(QStringLiteral("kolva4"));

    // With 1612 dots of height, (1612 - 50 - 40) / 150 gives 10 rows; 21 observations then need
    // (21 + 9) / 10 = 3 table pages.
    const int rowsPerPage = (writer.height() - kHeaderHeight - kFooterHeight) / kRowHeight;
    const int tablePages = int((observations.size() + rowsPerPage - 1) / rowsPerPage);
    // One cover and at least one table page: without observations the report still gets an empty
    // table, since the first newTablePage() below is unconditional.
    ReportPainter page(writer, unit, 1 + qMax(1, tablePages));
    if (!page.isActive())
        return {};
    const QString dateFormat = QStringLiteral("dd.MM.yyyy");
    page.cover(QFileInfo(folder).fileName(), first.isValid() ? first.toString(dateFormat) : QString(),
               last.isValid() ? last.toString(dateFormat) : QString(), longest, int(observations.size()));
    page.newTablePage();
    for (qsizetype n = 0; n < observations.size(); ++n) {
        if (cancelled)
            return {};
        // The first table page is already open at n = 0; with 10 rows a page, new ones begin at
        // 10, 20 and so on, in step with tablePages.
        if (n > 0 && n % rowsPerPage == 0)
            page.newTablePage();
        page.row(observations.at(n), listing);
    }
    // Ending the painter completes the PDF in the buffer, so the bytes are taken only afterwards.
    page.end();
    return pdf.data();
}

bool placeInspectionReport(const QString& folder, const QByteArray& pdf)
{
    const QString path = platform::devicePath(inspectionReportPath(folder));
    const QFileInfo target(path);
    // Hidden and of no listed type: what a pulled card leaves of it is never shown.
    const QString temporary = target.path() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".part");
    // Opening the temporary file would follow a link of that name and overwrite what it points to.
    if (!platform::removeSymLink(temporary) || !platform::removeSymLink(path))
        return false;
    QFile file(temporary);
    // The temporary file lies in the report's own folder because rename() works only within one
    // file system. The error is looked at again after close(), which can still fail.
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(pdf) == pdf.size() && file.flush();
    file.close();
    // rename() replaces an earlier report in one step.
    if (written && file.error() == QFileDevice::NoError
        && std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) == 0)
        return true;
    qDebug() << "Inspection report" << path << "not written:" << file.errorString();
    // A failed attempt takes its partial file away; an earlier report that is a regular file stays
    // as it was.
    QFile::remove(temporary);
    return false;
}
