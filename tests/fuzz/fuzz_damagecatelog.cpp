// A damage catalogue file as the catalogue dialog reads it into its list.

#include "dialogs/damagecatelog.h"
#include "fuzzunit.h"
#include "settings/params.h"

namespace {

const QString kCatalogue = QStringLiteral("/home/root/kolva4_app/damagecatelog_en.txt");

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startApplication();
    params::getInstance()->getParams()->damageCatelog_filename = kCatalogue;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::writeUnitFile(kCatalogue, fuzz::bytes(data, size));
    DamageCatelog catalogue(nullptr);
    catalogue.init();
    return 0;
}
