#pragma once
// Signing upgrade packages, for service staff and tests: a package
// "KOLVA4UPDT<name>.tar" is accepted with "KOLVA4UPDT<name>.tar.sig" beside it,
// the 64-byte Ed25519 signature of the tar file's bytes. A key file holds the
// private key's 32-byte seed in hexadecimal, a public key file the public key
// in hexadecimal, as the build setting KOLVA_UPGRADE_PUBLIC_KEYS takes it.

#include <QString>

namespace sim {

// Makes a new key pair into `keyFile` (readable by its owner only) and
// `publicKeyFile`.
bool makeSigningKey(const QString& keyFile, const QString& publicKeyFile, QString* error);

// Writes the signature of `package` with the key in `keyFile` to `package` + ".sig".
bool signPackage(const QString& package, const QString& keyFile, QString* error);

}  // namespace sim
