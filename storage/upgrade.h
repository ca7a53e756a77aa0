#pragma once
// Software upgrade from the card: a tar package in the card's DCIM folder holds
// the command file "kolva4_update.txt" and the files it installs. Each line of
// the command file is "COMMAND,file name,target directory" with the commands
// ADD, OVERRIGHT, DELETE, MKDIR and RMDIR.

#include <QString>

// File name (without folder) of the package chosen by SystemUpgradePresent().
extern QString upgradeFileName;

// Scans the card's DCIM folder: deletes packages that do not fit this software,
// chooses the last fitting one in name order and returns whether there is one.
bool SystemUpgradePresent();

// Unpacks the chosen package into /home/root/tmp, carries out its command file,
// removes the unpacked files and deletes the package from the card.
void ProcessSystemUpgrade();
