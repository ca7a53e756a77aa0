// The command file of an upgrade package, read line by line as the upgrade
// reads it: a command it accepts names an absolute target directory.

#include "fuzzunit.h"
#include "storage/upgrade.h"

#include <QDir>
#include <QTextStream>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray contents = fuzz::bytes(data, size);
    QTextStream lines(&contents, QIODevice::ReadOnly | QIODevice::Text);
    QString line;
    while (lines.readLineInto(&line)) {
        const std::optional<UpgradeCommand> command = readUpgradeCommand(line);
        if (command)
            fuzz::require(QDir::isAbsolutePath(command->directory), "an accepted command has an absolute target");
    }
    return 0;
}
