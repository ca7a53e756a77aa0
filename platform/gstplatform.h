#pragma once
// The media side of the platform: the unit's video elements, the display plane
// the live picture is drawn on, and the sound devices. On the unit the vendor's
// elements and ALSA are used; where they are missing (a host, a simulated unit)
// elements of our own with the same contracts take their place.

#include <gst/gst.h>

#include <QString>

class QWidget;

namespace platform {

// Registers, once after gst_init(), mfw_v4lsrc, mfw_ipucsc, mfw_v4lsink, vpuenc
// and mfw_mp3encoder where no element of that name exists yet, the
// simulation's live-paced sound stand-ins, and the zoom kolvazoom.
void registerMediaElements();

// Sets the margins a kolvazoom cuts off all at once; the next frame shows the
// window they leave, scaled onto the whole frame.
void setZoomMargins(GstElement* zoom, int left, int top, int right, int bottom);

// A pipeline description as the running profile must build it: in simulation
// the ALSA capture and playback elements become the sound stand-ins.
QString adaptPipelineDescription(const QString& description);

// The element that plays the part of `factoryName` ("alsasrc", "alsasink") in
// the running profile, for pipelines built element by element.
QString mediaElementName(const QString& factoryName);

// The sound output for a player that otherwise picks its own (playbin): null on
// the unit, where that default is the sound card; the headphones stand-in in
// simulation, where the default would find no sound card.
GstElement* makeSoundOutput();

// On a host, mfw_v4lsink draws into a plane at (axis-left, axis-top) of the
// window of `picture`, the widget the live picture belongs to: the plane lies
// directly above `picture` and below every widget above it (status bar,
// overlays), as the unit's video overlay shows through the picture area.
// Null detaches.
void setDisplayPlane(QWidget* picture);

// Whether the picture area shows the camera's plane: off the moment a screen
// without the live picture comes up, while the pipeline may still be stopping
// and drawing; on again with live view.
void showDisplayPlane(bool shown);

}  // namespace platform
