#pragma once
// Reading back what the unit wrote: files, videos through ffprobe, sound
// through ffmpeg.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>

#include <cstdlib>
#include <cstring>

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The length of a video as ffprobe reads it; negative when it cannot.
inline double videoSeconds(const QString& path)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path});
    if (!probe.waitForFinished(10000) || probe.exitCode() != 0)
        return -1;
    bool ok = false;
    const double seconds = probe.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok ? seconds : -1;
}

// The frames of a video's picture, counted one by one, so that a file still
// being written is read as far as it is on the disk; -1 when it cannot be read.
inline int videoFrames(const QString& path)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-count_packets", "-select_streams", "v:0", "-show_entries",
                                            "stream=nb_read_packets", "-of", "csv=p=0", path});
    if (!probe.waitForFinished(10000) || probe.exitCode() != 0)
        return -1;
    bool ok = false;
    const int frames = probe.readAllStandardOutput().trimmed().toInt(&ok);
    return ok ? frames : -1;
}

// The largest sample of a sound file decoded to 16-bit mono; 0 when it cannot be read.
inline int peakSample(const QString& path)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", path, "-ac", "1", "-f", "s16le", "-"});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return 0;
    const QByteArray pcm = ffmpeg.readAllStandardOutput();
    int peak = 0;
    for (qsizetype at = 0; at + 1 < pcm.size(); at += 2) {
        qint16 sample;
        std::memcpy(&sample, pcm.constData() + at, sizeof sample);
        peak = qMax(peak, std::abs(int(sample)));
    }
    return peak;
}
