/*
 * Translates main states to and from their written names through one table indexed by the state's
 * number. Going to a name is a range-checked lookup; coming back is a search of the same table, so
 * a name taken from it finds its own state again. This holds only while the table follows the
 * order of the enum.
 */
#include "mainstates.h"

#include <cstring>
#include <iterator>

namespace {

const char* const kStateNames[] = {
    "eStateLive",
    "eStateLiveZoomLevelIncrease",
    "eStateLiveZoomLevelDecrease",
    "eStateLiveLEDIncrease",
    "eStateLiveLEDDecrease",
    "eStateLiveDamageCatelog",
    "eStateCaptureModeChange",
    "eStateLiveSavingStill",
    "eStateLiveSavingMovieQueued",
    "eStateLiveSavingMovie",
    "eStateCaptureWindowEntry",
    "eStateCaptureWindowExit",
    "eStateEditorCaptureWindowEntry",
    "eStateEditorCaptureWindowExit",
    "eStateLiveTerminateSavingMovie",
    "eStateEnterPlaybackThumbnails",
    "eStatePlaybackThumbnailsPreviousPage",
    "eStatePlaybackThumbnailsNextPage",
    "eStatePlaybackThumbnailsSelectable",
    "eStatePlaybackPreviousSelectedThumbnail",
    "eStatePlaybackNextSelectedThumbnail",
    "eStatePlaybackNothingSaved",
    "eStatePlaybackSnapshot",
    "eStatePlaybackEditImage",
    "eStatePlaybackEditAddCircle",
    "eStatePlaybackEditAddArrow",
    "eStatePlaybackEditAddText",
    "eStatePlaybackEditColor",
    "eStatePlaybackEditSaveImage",
    "eStatePlaybackEditSaveImageExit",
    "eStatePlaybackEditDeleteItem",
    "eStateDamageCatelogEntry",
    "eStateDamageCatelogConfirm",
    "eStateDamageCatelogCancel",
    "eStatePlaybackSnapshotRecordingAudio",
    "eStatePlaybackSnapshotTerminateRecordingAudio",
    "eStatePlaybackSnapshotAudioQueued",
    "eStatePlaybackSnapshotAudioPlaying",
    "eStatePlaybackSnapshotAudioPaused",
    "eStatePlaybackMovieQueued",
    "eStatePlaybackMoviePlaying",
    "eStatePlaybackMovieResumePlaying",
    "eStatePlaybackMoviePaused",
    "eStatePlaybackRenameFile",
    "eStateVideoInputPipelineFailure",
    "eStateUsbActive",
    "eStateUsbDisconnected",
    "eStateToolsMenu",
    "eStateToolsMenuExit",
    "eStateToolsSetDate",
    "eStateFirmwareUpdate",
    "eStateFileDeleteImage",
    "eStateFileDeleteAudio",
    "eStateSDCardInserted",
    "eStateSDCardRemoved",
    "eStateSDCardCorrupt",
    "eStateSentinel",
};
// The + 1 counts the sentinel's own entry. A state added without a name stops the build; two
// entries in the wrong order do not, since only the number is compared.
static_assert(std::size(kStateNames) == eStateSentinel + 1);

}  // namespace

// A number outside the enum gives an empty string, not null, so a caller can print the result as
// it is.
const char* mainStateName(eMainStates state)
{
    return state >= 0 && state <= eStateSentinel ? kStateNames[state] : "";
}

// Names must match to the letter, case included. Without a match `*state` keeps its old value; the
// sentinel's name counts as a match.
bool mainStateFromName(const char* name, eMainStates* state)
{
    for (int i = 0; i <= eStateSentinel; ++i) {
        if (std::strcmp(kStateNames[i], name) == 0) {
            *state = static_cast<eMainStates>(i);
            return true;
        }
    }
    return false;
}
