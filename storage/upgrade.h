#pragma once
// Software upgrade from the card: a tar package in the card's DCIM folder holds
// the command file "kolva4_update.txt" and the files it installs. Each line of
// the command file is "COMMAND,file name,target directory" with the commands
// ADD, OVERRIGHT, DELETE, MKDIR and RMDIR; its first line names the package's
// version and file name, which are checked with its signature before anything
// of it is run (storage/upgradecheck.h).

#include <QString>

#include <optional>

// File name (without folder) of the package chosen by SystemUpgradePresent().
extern QString upgradeFileName;

// Scans the card's DCIM folder: deletes packages that do not fit this software
// and chooses, of the fitting ones not refused before, the last in name order
// that passes the checks; returns whether there is one. Every package after it
// that fails is refused: logged in the event log with the reason, left on the
// card and passed over until forgetRefusedUpgrades(). `refused` tells whether
// this scan refused one.
bool SystemUpgradePresent(bool* refused = nullptr);

// The card went: packages refused on it are checked again on the next card.
void forgetRefusedUpgrades();

// Checks the chosen package once more (it is read again from the card), then
// unpacks it into /home/root/tmp, carries out its command file, removes the
// unpacked files and deletes the package from the card; a package that fails
// the checks now is refused and nothing of it is run.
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
