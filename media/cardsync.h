#pragma once
// A file written by a pipeline reaches the card at least every two seconds: a
// power cut loses no more than that. The sink's streaming thread asks the card
// to store the file's data once the interval has passed, never the GUI thread.

#include <gst/gst.h>

#include <QString>

// The longest time written data may wait for the card.
constexpr qint64 kCardSyncIntervalMs = 2000;

// `fileSink` writes `path`; from now on its data is stored every interval.
void syncToCardWhileWriting(GstElement* fileSink, const QString& path);
