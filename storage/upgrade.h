#pragma once
// Software upgrade from the card: a tar package in the card's DCIM folder holds
// the command file "kolva4_update.txt" and the files it installs. Each line of
// the command file is "COMMAND,file name,target directory" with the commands
// ADD, OVERRIGHT, DELETE, MKDIR and RMDIR.

#include <QString>

#include <optional>

// File name (without folder) of the package chosen by SystemUpgradePresent().
extern QString upgradeFileName;

// Scans the card's DCIM folder: deletes packages that do not fit this software,
// chooses the last fitting one in name order and returns whether there is one.
bool SystemUpgradePresent();

// Unpacks the chosen package into /home/root/tmp, carries out its command file,
// removes the unpacked files and deletes the package from the card.
void ProcessSystemUpgrade();

// One line of the command file: what it does with the file `name` in the
// target `directory`.
struct UpgradeCommand {
    bool install = false;  // ADD, OVERRIGHT
    bool remove = false;  // DELETE
    bool makeDir = false;  // MKDIR
    bool removeDirectory = false;  // RMDIR
    QString name;
    QString directory;
};

// Nothing for a line without a command, or without a file name and an
// absolute target directory.
std::optional<UpgradeCommand> readUpgradeCommand(const QString& line);
