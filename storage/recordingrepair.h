#pragma once
// Recordings that were never finished. The muxer writes an AVI's header with
// placeholder sizes at the start and its index and true sizes only at the end
// of the stream; a power cut, a pulled card or a crash leaves a file whose
// frames are all there but which players give no length and no index. The
// repair cuts such a file after its last whole chunk, builds the index from the
// chunks and sets the header's sizes and counts from what is there.
//
// The repair works in place, in an order that a second cut at any moment
// leaves a file that is still recognised as unfinished and repaired again with
// nothing lost: first the partial chunk goes, then the index is appended, then
// the header is set, the data list's size last. A temporary copy would double
// the space a long recording needs on a card that may be full.

#include <QString>
#include <QtGlobal>

struct RecordingRepair {
    enum Outcome {
        Whole,          // finished by its writer, or repaired before
        Repaired,       // was unfinished, is whole now
        NotRepairable,  // not an AVI, or nothing of a recording in it
    };
    Outcome outcome = Whole;
    qint64 videoFrames = 0;
    // The video's length by its frames and frame rate.
    double seconds = 0;
    // Why the file could not be repaired.
    QString reason;
};

// Whether the AVI at `path` (a host path) lacks what its writer adds at its
// end. Reads only the header and the few bytes after the data list.
bool isUnfinishedRecording(const QString& path);

// Repairs the AVI at `path` (a host path) if it is unfinished; a whole file is
// left as it is.
RecordingRepair repairRecording(const QString& path);
