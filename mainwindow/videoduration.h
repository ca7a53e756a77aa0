#pragma once
// The length of a video as the media tool reports it when asked about a file
// ("Duration: 00:01:23.45, ...").

#include <QByteArray>

// Seconds; 0 when the report holds no readable duration.
float videoDurationSeconds(const QByteArray& report);
