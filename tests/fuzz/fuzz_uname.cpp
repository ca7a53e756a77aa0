// A "uname -a" report as the device information's kernel text is taken from it.

#include "fuzzunit.h"
#include "settings/params.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    params::kernelInformationIn(QString::fromUtf8(fuzz::bytes(data, size)));
    return 0;
}
