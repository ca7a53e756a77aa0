// A "df" report as the card's size and fill are read from it.

#include "fuzzunit.h"
#include "storage/dcim.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tSDcardInfo info{};
    readDiskUsageReport(fuzz::bytes(data, size), &info);
    return 0;
}
