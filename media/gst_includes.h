#pragma once
// Shared by the media pipelines: the state and form type. The playback and
// note pipelines keep a state word each, which the main window reads; the
// camera names its forms with it and reports through signals.

#include <QtGlobal>

enum eGstreamerState : qint32 {
    eGSTStateLiveVideo = 0,
    eGSTStateQueued = 1,
    eGSTStatePaused = 2,
    eGSTStatePlaying = 3,
    eGSTStateRecordingWithAudio = 4,
    eGSTStateRecordingWithoutAudio = 5,
    eGSTStateRecordingAudio = 6,
    eGSTStateStreaming = 7,
    eGSTStateNull = 8,
    eGSTStateReady = 9,
    eGSTStateError = 10
};
