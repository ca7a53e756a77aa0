#pragma once
// Shared by every media pipeline: the state word type. Each pipeline keeps one
// global state word; the main window polls them.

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
    eGSTStateError = 10,
    eGSTStateVideoRecordError = 11
};
