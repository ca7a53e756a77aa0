/*
 * Writes a recording's cue file second by second and reads such a file back into cues and marks.
 * The writer derives each cue's number and times from one counter, which open() resets and
 * writeDueCues() advances, so a call needs only the elapsed time and the texts shown. Reading
 * skips blocks that do not parse; damageMarks() then reduces the cues to the places where a
 * description begins.
 */
#include "storage/distancetrack.h"

#include "platform/symlinks.h"

#include <QDebug>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

QString cueTime(qint64 ms)
{
    return QStringLiteral("%1:%2:%3,%4")
        .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
        .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

// `first` is the capture holding the hours: 1 for the cue's start, 5 for its end.
qint64 cueMs(const QRegularExpressionMatch& match, int first)
{
    return match.captured(first).toLongLong() * 3600000 + match.captured(first + 1).toLongLong() * 60000
           + match.captured(first + 2).toLongLong() * 1000 + match.captured(first + 3).toLongLong();
}

}  // namespace

QString distanceTrackPath(const QString& videoPath)
{
    // A dot counts only after the last slash: in "/a.b/clip" it belongs to the folder, so the
    // suffix is added to the whole path.
    const qsizetype dot = videoPath.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = videoPath.lastIndexOf(QLatin1Char('/'));
    return (dot > slash ? videoPath.left(dot) : videoPath) + QStringLiteral(".srt");
}

bool DistanceTrackWriter::open(const QString& videoPath)
{
    close();
    m_cues = 0;
    const QString path = distanceTrackPath(videoPath);
    // Opening with Truncate would follow a link and empty the file it points to, so the link goes
    // first.
    if (!platform::removeSymLink(path))
        return false;
    m_file.setFileName(path);
    // Unbuffered: each cue reaches the card in one write of its own.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        qDebug() << "Distance track" << path << "not written:" << m_file.errorString();
        return false;
    }
    return true;
}

void DistanceTrackWriter::close()
{
    if (m_file.isOpen())
        m_file.close();
}

void DistanceTrackWriter::writeDueCues(qint64 elapsedMs, const QString& length, const QString& description)
{
    if (!m_file.isOpen() || elapsedMs < qint64(m_cues) * 1000)
        return;
    // Cues a stalled tick skipped carry what is shown now: the track has no gaps.
    QByteArray cues;
    // With one cue written and 2500 ms elapsed, the cues starting at 1000 and 2000 go out
    // together, and the next is due at 3000.
    while (qint64(m_cues) * 1000 <= elapsedMs) {
        const qint64 start = qint64(m_cues) * 1000;
        QString cue = QStringLiteral("%1\n%2 --> %3\n%4\n").arg(m_cues + 1).arg(cueTime(start), cueTime(start + 1000), length);
        if (!description.isEmpty())
            cue += description + QLatin1Char('\n');
        cues += cue.toUtf8() + '\n';
        ++m_cues;
    }
    // After a short write the track stays closed: later calls return at the check above, and no
    // cue follows a torn one.
    if (m_file.write(cues) != cues.size())
        close();
}

QList<DistanceCue> readDistanceTrack(const QString& trackPath)
{
    QFile file(trackPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression timing(
        QStringLiteral("^(\\d+):(\\d\\d):(\\d\\d)[,.](\\d{3}) --> (\\d+):(\\d\\d):(\\d\\d)[,.](\\d{3})"));
    QList<DistanceCue> cues;
    // Blocks apart by blank lines: number, timing, length, description.
    const QStringList blocks = QString::fromUtf8(file.readAll()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                                   .split(QStringLiteral("\n\n"), Qt::SkipEmptyParts);
    for (const QString& block : blocks) {
        const QStringList lines = block.trimmed().split(QLatin1Char('\n'));
        if (lines.size() < 3)
            continue;
        const QRegularExpressionMatch match = timing.match(lines.at(1));
        if (!match.hasMatch())
            continue;
        cues.append({cueMs(match, 1), cueMs(match, 5), lines.at(2), lines.mid(3).join(QLatin1Char(' '))});
    }
    return cues;
}

QList<DamageMark> damageMarks(const QList<DistanceCue>& cues)
{
    QList<DamageMark> marks;
    QString previous;
    for (const DistanceCue& cue : cues) {
        if (!cue.description.isEmpty() && cue.description != previous)
            marks.append({cue.startMs, cue.length, cue.description});
        // Empty descriptions are remembered too, so a description that returns after a gap gets a
        // second mark.
        previous = cue.description;
    }
    return marks;
}
