/*
 * Creates Ed25519 key pairs and signs package files with them through libsodium. Both entry points
 * start the library first and report a failure as false, with its text in `error`. The key file
 * links them: makeSigningKey stores only the seed there, as hexadecimal, and signPackage reads it
 * back and derives the same pair again.
 */
#include "packagesigning.h"

#include <QFile>

#include <sodium.h>

namespace sim {
namespace {

// Returns false so that a caller can report and leave in one statement; `error` may be null.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

bool writeFile(const QString& path, const QByteArray& content, QFile::Permissions permissions, QString* error)
{
    QFile file(path);
    // The permissions are set while the file is still empty, so a private seed is not written
    // before access is narrowed.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !file.setPermissions(permissions)
        || file.write(content) != content.size())
        return fail(error, QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    return true;
}

}  // namespace

bool makeSigningKey(const QString& keyFile, const QString& publicKeyFile, QString* error)
{
    // sodium_init gives 1 when the library already runs, so only a negative result is a failure.
    if (sodium_init() < 0)
        return fail(error, QStringLiteral("the cryptography library cannot start"));
    unsigned char seed[crypto_sign_SEEDBYTES];
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    randombytes_buf(seed, sizeof seed);
    crypto_sign_seed_keypair(publicKey, secretKey, seed);
    const QByteArray seedHex = QByteArray(reinterpret_cast<const char*>(seed), sizeof seed).toHex() + '\n';
    sodium_memzero(seed, sizeof seed);
    sodium_memzero(secretKey, sizeof secretKey);
    const QByteArray publicHex = QByteArray(reinterpret_cast<const char*>(publicKey), sizeof publicKey).toHex() + '\n';
    return writeFile(keyFile, seedHex, QFile::ReadOwner | QFile::WriteOwner, error)
        && writeFile(publicKeyFile, publicHex, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther,
                     error);
}

bool signPackage(const QString& package, const QString& keyFile, QString* error)
{
    if (sodium_init() < 0)
        return fail(error, QStringLiteral("the cryptography library cannot start"));
    QFile key(keyFile);
    if (!key.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("cannot read the key file %1: %2").arg(keyFile, key.errorString()));
    // fromHex skips characters that are not hexadecimal, so the size check below decides: 64
    // digits give 32 bytes and pass, 62 give 31 and fail.
    const QByteArray seed = QByteArray::fromHex(key.readAll().trimmed());
    if (seed.size() != crypto_sign_SEEDBYTES)
        return fail(error, QStringLiteral("%1 holds no key (64 hexadecimal digits)").arg(keyFile));
    QFile tar(package);
    if (!tar.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("cannot read %1: %2").arg(package, tar.errorString()));
    const QByteArray content = tar.readAll();

    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(publicKey, secretKey, reinterpret_cast<const unsigned char*>(seed.constData()));
    QByteArray signature(crypto_sign_BYTES, '\0');
    // The signature goes out as raw bytes, not hexadecimal; its length is fixed, so none is asked
    // for.
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(content.constData()), content.size(), secretKey);
    sodium_memzero(secretKey, sizeof secretKey);
    const auto readable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    return writeFile(package + QStringLiteral(".sig"), signature, readable, error);
}

}  // namespace sim
