#pragma once
// Media files made with ffmpeg for a test to put on the card.

#include <QProcess>
#include <QString>
#include <QStringList>

// A Motion-JPEG clip of `seconds` as the unit records them: 720 x 576 at 25
// frames a second, the test picture moving.
inline bool makeClip(const QString& file, int seconds)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=size=720x576:rate=25"),
                  QStringLiteral("-t"), QString::number(seconds), QStringLiteral("-c:v"), QStringLiteral("mjpeg"),
                  QStringLiteral("-f"), QStringLiteral("avi"), file});
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
}

// A spoken note of `seconds`: a 440 Hz tone.
inline bool makeNote(const QString& file, int seconds = 1)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                            QStringLiteral("sine=frequency=440:duration=%1").arg(seconds), file});
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
}
