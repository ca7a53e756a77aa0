#pragma once
// The states of the main state machine: every screen and every long operation
// of the unit is a state or a short chain of states.

// What the capture button makes in live view.
enum eCaptureModes : int { eStillImageCapture = 0, eVideoCapture = 1 };

enum eMainStates {
    eStateLive = 0,
    eStateLiveZoomLevelIncrease = 1,
    eStateLiveZoomLevelDecrease = 2,
    eStateLiveLEDIncrease = 3,
    eStateLiveLEDDecrease = 4,
    eStateLiveDamageCatelog = 5,
    eStateCaptureModeChange = 6,
    eStateLiveSavingStill = 7,
    eStateLiveSavingMovieQueued = 8,
    eStateLiveSavingMovie = 9,
    eStateCaptureWindowEntry = 10,
    eStateCaptureWindowExit = 11,
    eStateEditorCaptureWindowEntry = 12,
    eStateEditorCaptureWindowExit = 13,
    eStateLiveTerminateSavingMovie = 14,
    eStateEnterPlaybackThumbnails = 15,
    eStatePlaybackThumbnailsPreviousPage = 16,
    eStatePlaybackThumbnailsNextPage = 17,
    eStatePlaybackThumbnailsSelectable = 18,
    eStatePlaybackPreviousSelectedThumbnail = 19,
    eStatePlaybackNextSelectedThumbnail = 20,
    eStatePlaybackNothingSaved = 21,
    eStatePlaybackSnapshot = 22,
    eStatePlaybackEditImage = 23,
    eStatePlaybackEditAddCircle = 24,
    eStatePlaybackEditAddArrow = 25,
    eStatePlaybackEditAddText = 26,
    eStatePlaybackEditColor = 27,
    eStatePlaybackEditSaveImage = 28,
    eStatePlaybackEditSaveImageExit = 29,
    eStatePlaybackEditDeleteItem = 30,
    eStateDamageCatelogEntry = 31,
    eStateDamageCatelogConfirm = 32,
    eStateDamageCatelogCancel = 33,
    eStatePlaybackSnapshotRecordingAudio = 34,
    eStatePlaybackSnapshotTerminateRecordingAudio = 35,
    eStatePlaybackSnapshotAudioQueued = 36,
    eStatePlaybackSnapshotAudioPlaying = 37,
    eStatePlaybackSnapshotAudioPaused = 38,
    eStatePlaybackMovieQueued = 39,
    eStatePlaybackMoviePlaying = 40,
    eStatePlaybackMovieResumePlaying = 41,
    eStatePlaybackMoviePaused = 42,
    eStatePlaybackRenameFile = 43,
    eStateVideoInputPipelineFailure = 44,
    eStateUsbActive = 45,
    eStateUsbDisconnected = 46,
    eStateToolsMenu = 47,
    eStateToolsMenuExit = 48,
    eStateToolsSetDate = 49,
    eStateFirmwareUpdate = 50,
    eStateFileDeleteImage = 51,
    eStateFileDeleteAudio = 52,
    eStateSDCardInserted = 53,
    eStateSDCardRemoved = 54,
    eStateSDCardCorrupt = 55,
    eStateSentinel = 56,
    eStates = eStateSentinel
};

// The enumerator's name, as service tools show it ("eStateLive").
const char* mainStateName(eMainStates state);

// The state of that name; false when there is none.
bool mainStateFromName(const char* name, eMainStates* state);
