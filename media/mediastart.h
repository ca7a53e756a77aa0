#pragma once
// GStreamer's start for the application. The unit's start is sequential on the
// GUI thread except here: while the window is built, a thread of its own
// allocates the frame slots, runs gst_init (which reads the plugin registry),
// sets up the frame memory and the platform's elements and parses the live
// view's description. The window's
// first build of that description takes the parsed pipeline instead of parsing
// its own, so the GUI thread pays for neither.

#include <QByteArray>
#include <QString>

#include <gst/gst.h>

namespace media {

// Before the application object is made: where pipeline graphs are dumped (on
// the calling thread, as the environment is not thread-safe), then the
// thread that starts GStreamer and parses `description`.
void startMediaInBackground(const QString& description);

// GStreamer ready for the application, on the GUI thread: waits for the
// background start, or starts it here where there was none (a window made
// without it, as in tests). Once is enough; more calls change nothing.
void startMedia();

// The pipeline the background start parsed, when `adaptedDescription` is the
// one it parsed (floating, for the caller to adopt), once; null otherwise.
// GUI thread, after startMedia().
GstElement* takePreparedPipeline(const QByteArray& adaptedDescription);

}  // namespace media
