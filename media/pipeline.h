#pragma once
// One GStreamer pipeline and everything that belongs to it: the element, its
// bus watch and its state changes. It reports through signals, emitted on the
// GUI thread because the watch sits on the default GLib main context, which the
// Qt event loop services. Destroying it stops the pipeline and removes the
// watch, so a message of an old pipeline never reaches anyone.

#include "media/gst_includes.h"
#include "media/gstpointer.h"

#include <QObject>
#include <QString>

#include <gst/gst.h>

class Pipeline : public QObject {
    Q_OBJECT

public:
    // How long a state change may take before it counts as failed.
    static constexpr int kStateChangeLimitMs = 5000;

    // `label` names the pipeline in diagnostics ("Video Input Pipeline").
    explicit Pipeline(const char* label, QObject* parent = nullptr);
    ~Pipeline() override;

    // Parses a description (adapted to the running profile) into a pipeline
    // called `name`, replacing the current one. False, with the reason in
    // diagnostics and in `why`, when it does not parse.
    bool build(const QString& description, const char* name, QString* why = nullptr);
    // Holds an assembled pipeline, replacing the current one: a floating
    // reference is sunk and kept; otherwise a reference of its own is taken
    // and the caller keeps theirs.
    void adopt(GstElement* pipeline);

    bool isBuilt() const { return bool(m_pipeline); }
    GstElement* element() const { return m_pipeline.get(); }
    // The element of that name inside the pipeline, or null.
    GstPointer<GstElement> child(const char* name) const;

    // State changes. play() and pause() return at once (the change may go on
    // asynchronously); false when the pipeline refuses it.
    bool play();
    bool pause();
    // Sends end of stream into the pipeline; `finished` follows once it has
    // passed every sink.
    void endStream();
    // Stops the pipeline and releases it, waiting for each step at most the
    // state change limit. No signal follows.
    void release();

    // The current state, not waiting for a change in progress.
    GstState state() const;

Q_SIGNALS:
    // The pipeline has reached PLAYING.
    void started();
    // End of stream has reached the bus: every sink has finished.
    void finished();
    // An error message; `reason` names the element and what went wrong,
    // `element` is the name of the element that posted it.
    void failed(const QString& reason, const QString& element);
    // A warning message, worded as `failed` words an error.
    void warned(const QString& reason);
    // Any other state change of the pipeline itself.
    void stateChanged(GstState from, GstState to);

private:
    static gboolean onBusMessage(GstBus* bus, GstMessage* message, gpointer self);
    void handle(GstMessage* message);
    void watch();

    const char* m_label;
    GstPointer<GstElement> m_pipeline;
    bool m_watched = false;
};

// A player's pipeline, owned by the application object: its end of stream
// releases it and sets `state` to eGSTStateReady; an error or a warning sets
// eGSTStateError.
Pipeline* newPlayerPipeline(const char* label, eGstreamerState* state);
