#pragma once
// The camera pipeline: live view, the network stream, and AVI recordings with
// or without microphone sound, one form at a time, each built from a textual
// description. Every form ends one branch in an appsink whose frames go into
// the frame slots (appsinkframes.h). Recordings and the stream burn three text
// overlays into the picture.
//
// Requests are calls; what happens is reported by signals, on the GUI thread.
// A recording starts by ending the view's stream and ends by ending its own:
// the muxer finishes the file only once end of stream has passed through it.

#include "media/gst_includes.h"
#include "media/pipeline.h"
#include "media/webstream.h"

#include <QObject>
#include <QString>
#include <QTimer>

class CameraPipeline : public QObject {
    Q_OBJECT

public:
    explicit CameraPipeline(QObject* parent = nullptr);
    ~CameraPipeline() override;

    // The description of a form as the platform's elements name things, before
    // the running profile adapts it; empty for a mode that has no pipeline.
    static QString description(eGstreamerState mode);

    // Burnt into recordings and the stream; kept across pipelines.
    void setDamageDescription(const QString& text);  // empty: none shown
    void setCableLength(const QString& text);
    QString damageDescription() const { return m_damageDescription; }
    QString cableLength() const { return m_cableLength; }
    // Takes effect at the next build.
    void setClockShown(bool shown);
    void setSoundRecorded(bool on);
    void setStreamingAddress(const QString& address);
    // The view is the network stream instead of live view (next showView()).
    // The web view is served at once while streaming and an address is known;
    // it shows the encoder of whichever form runs, a recording's too.
    void setStreaming(bool on);
    bool streaming() const { return m_streaming; }
    // Digital zoom step 0 (none) to 10 (2x); live view crops at once, any
    // other form at its next live build.
    void setZoomStep(int step);
    int zoomStep() const { return m_zoomStep; }

    // Builds the view (the stream when asked for and an address is known,
    // else live view) and plays it, replacing whatever runs.
    void showView();
    // Ends the running form: a recording is finished first (recordingFinished
    // follows, also for one asked for that has not started), live view stops
    // at once. Nothing is built afterwards.
    void stop();
    // Stops at once without finishing anything (the card has gone, the
    // application ends). No signal follows but streamClientsChanged, when
    // the stream had clients.
    void release();
    // Records into `path` (a device path): the view ends, then the recording starts.
    void startRecording(const QString& path);
    // Ends the recording; recordingFinished follows once the file is
    // complete, then the view if `thenView`.
    void stopRecording(bool thenView = true);

    // The form running now; eGSTStateNull when none.
    eGstreamerState mode() const { return m_pipeline.isBuilt() ? m_builtMode : eGSTStateNull; }
    bool isRunning() const { return m_pipeline.isBuilt(); }
    // A recording has been asked for and its end not reported yet.
    bool recordingOpen() const { return m_recordingOpen; }
    // The clients the network stream (port 1234 and the web view) is served
    // to now; 0 without a stream.
    int streamClients() const { return m_streamClients; }
    // The web view: its status texts are kept by their owners through this.
    WebStream& webStream() { return m_web; }
    // For tests and diagnostics: the running pipeline's elements by name.
    const Pipeline& pipeline() const { return m_pipeline; }

Q_SIGNALS:
    // A form has been built and set playing ("mode" as in eGstreamerState).
    void built(eGstreamerState mode);
    // The recording's pipeline is playing: its file grows from now on.
    void recordingStarted(const QString& path);
    // The recording cannot go on. Whatever could be saved is being finished;
    // stopRecording() then completes it. `cardRefused` when the file sink's
    // writes failed: what is on the card is all the card took.
    void recordingFailed(const QString& reason, bool cardRefused);
    // The file of the recording is as complete as it will get; the pipeline has gone.
    void recordingFinished(const QString& path);
    // The camera cannot run (outside a recording); nothing is built until asked.
    void failed(const QString& reason);
    // A client has come to or gone from the network stream, or the stream
    // has ended with clients on it.
    void streamClientsChanged(int clients);

private:
    // What follows the end of the running form's stream.
    enum class AfterEnd { Nothing, Record, View };

    void build(eGstreamerState mode);
    // Stops and releases the running pipeline and forgets how its end was going.
    void dropPipeline();
    void endRunningForm(AfterEnd next);
    void onStarted();
    void onFinished();
    void onFailed(const QString& reason, const QString& element);
    void onEndOverdue();
    void afterEnd();
    void reportRecordingFinished();
    void reportBuildFailure(eGstreamerState mode, const QString& reason);
    void applyOverlays();
    void applyZoom();
    bool isRecordingForm() const;
    // The stream server's "client-added" and "client-socket-removed" (the
    // server's thread): the clients are counted again on the GUI thread.
    static void onStreamClientsChanged(GstElement* server, GObject* client, gpointer camera);
    void countStreamClients();
    void serveWebStream();
    // Buffer probe on the encoder's source pad (its streaming thread).
    static GstPadProbeReturn onEncodedPicture(GstPad* pad, GstPadProbeInfo* info, gpointer camera);

    // Outlives the pipeline, whose encoder hands it pictures.
    WebStream m_web;
    Pipeline m_pipeline{"Video Input Pipeline"};
    eGstreamerState m_builtMode = eGSTStateNull;
    AfterEnd m_afterEnd = AfterEnd::Nothing;
    // End of stream is sent only to a pipeline that has played; until then it waits.
    bool m_playedOnce = false;
    bool m_endWhenStarted = false;
    bool m_endSent = false;
    // A recording error is finishing the file with the one end of stream it sent.
    bool m_finishingAfterError = false;
    // A recording has started and its end has not been reported yet.
    bool m_recordingOpen = false;
    int m_streamClients = 0;
    QTimer m_endOverdue;

    QString m_recordingPath;
    QString m_damageDescription;
    QString m_cableLength;
    QString m_streamingAddress;
    bool m_clockShown = true;
    bool m_soundRecorded = true;
    bool m_streaming = false;
    int m_zoomStep = 0;
};
