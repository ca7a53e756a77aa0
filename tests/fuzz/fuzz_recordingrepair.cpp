// An AVI on the card as the repair of unfinished recordings reads and mends it.
// Whatever it makes of the file, a second look finds it whole or leaves it.

#include "fuzzunit.h"
#include "storage/recordingrepair.h"

namespace {

const QString kRecording = QStringLiteral("/media/mmcblk1p1/DCIM/100KOLVA/KOLV0001.avi");

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString file = fuzz::writeUnitFile(kRecording, fuzz::bytes(data, size));
    isUnfinishedRecording(file);
    const RecordingRepair repair = repairRecording(file);
    if (repair.outcome == RecordingRepair::Repaired) {
        fuzz::require(!isUnfinishedRecording(file), "a repaired recording is unfinished");
        fuzz::require(repairRecording(file).outcome == RecordingRepair::Whole, "a repaired recording is repaired again");
    }
    return 0;
}
