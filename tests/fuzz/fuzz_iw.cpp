// An "iw wlan0 link" report as the connected network's name is read from it.

#include "fuzzunit.h"
#include "settings/params.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    params::connectedNetworkIn(QString::fromUtf8(fuzz::bytes(data, size)));
    return 0;
}
