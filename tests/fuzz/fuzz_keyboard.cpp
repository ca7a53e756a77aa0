// A keyboard layout file as the on-screen keyboard reads it: the keyboard is
// built from it and every key is pressed in every mode it reaches.

#include "dialogs/keyboardwidget.h"
#include "fuzzunit.h"

namespace {

constexpr eKeyboardState kStates[] = {eDefault, eShifted, eShiftLocked, eExtended1, eExtended2};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString layout = fuzz::writeUnitFile(QStringLiteral("/home/root/kolva4_app/keyboard.xml"),
                                               fuzz::bytes(data, size));
    keyboardWidget keyboard(QStringLiteral("text"), layout, true, nullptr);
    keyboard.init(nullptr);
    const int keys = keyboard.keyCount();
    fuzz::require(keys >= 0 && keys <= keyboardWidget::kMaxKeys, "keyCount is at most kMaxKeys");
    for (const eKeyboardState state : kStates) {
        for (int key = 0; key < keys; ++key) {
            keyboard.characterTypedIn(key, state);
            keyboard.stateAfterKey(key, state);
        }
    }
    for (int round = 0; round < 2; ++round) {
        for (int key = 0; key < keys; ++key)
            keyboard.KeyboardClicked(key);
    }
    return 0;
}
