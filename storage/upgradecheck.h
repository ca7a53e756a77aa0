#pragma once
// Whether an upgrade package on the card may be installed, decided from its
// bytes alone: before anyone is asked about it and before tar reads it.
//
// The package "KOLVA4UPDT<name>.tar" needs "KOLVA4UPDT<name>.tar.sig" beside
// it: the 64-byte Ed25519 signature of the whole tar file by one of the
// upgrade keys (the build setting KOLVA_UPGRADE_PUBLIC_KEYS, and in simulation
// the simulated unit's stand-in key). A development build may accept packages
// without a signature (KOLVA_ALLOW_UNSIGNED_UPGRADES); a signature that is
// there must fit all the same.
//
// The first line of the package's command file names what was signed:
//     VERSION,<version>,<package file name>[,DOWNGRADE]
// The file name binds the signature to the name on the card, so that the
// signature of one package cannot be passed off for another by renaming both.
// A version not newer than the running one is refused unless the line ends
// in DOWNGRADE: a service downgrade, signed like any package.

#include <QString>

// Why the package at host path `package`, named `fileName` on the card, must
// not be installed on an application of version `runningVersion`; empty when
// it may be.
QString upgradeRefusal(const QString& package, const QString& fileName, const QString& runningVersion);
