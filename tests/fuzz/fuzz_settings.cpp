// The settings file as the unit reads it at start: whatever the file holds,
// the indexes later code looks tables up with stay within their tables.

#include "fuzzunit.h"
#include "settings/params.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::writeUnitFile(QStringLiteral("/home/root/kolva4_app/globlsystemsettings_default.xml"),
                        fuzz::bytes(data, size));
    params* settings = params::getInstance();
    settings->ReadSystemSettingsConfig();
    const _GlobalSystemSettings* record = settings->getParams();
    fuzz::require(record->AutoShutdownIdx >= 0 && record->AutoShutdownIdx < 4,
                  "AutoShutdownIdx indexes AutoShutdownOptions");
    fuzz::require(record->LanguageIdx < eTheEnd, "LanguageIdx indexes the languages");
    return 0;
}
