#pragma once
// The first picture of a video file, for thumbnails and the selected video.

#include <QImage>
#include <QString>

// Decodes the first frame of the file at `devicePath`; null when it cannot be read.
QImage firstVideoFrame(const QString& devicePath);
