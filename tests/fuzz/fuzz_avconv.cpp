// The media tool's report on a video as its length is read from it: the
// length is a number of seconds that the playback's count of nanoseconds (an
// unsigned 64-bit number) holds.

#include "fuzzunit.h"
#include "mainwindow/videoduration.h"

#include <cmath>
#include <limits>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const float seconds = videoDurationSeconds(fuzz::bytes(data, size));
    const float nanoseconds = seconds * 1000000000.0f;
    fuzz::require(std::isfinite(nanoseconds) && nanoseconds >= 0
                      && nanoseconds < float(std::numeric_limits<quint64>::max()),
                  "a video's length fits the playback's nanoseconds");
    return 0;
}
