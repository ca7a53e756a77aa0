/*
 * Maps a package's tar into memory and runs a chain of checks on it, the first failure giving the
 * reason returned. A signature is verified over the whole mapping before any header is parsed.
 * Then the archive is walked from header to header to copy out the command file, whose first line
 * is held against the file name on the card and the running version. The byte views point into the
 * mapping, so they are good only while the QFile in upgradeRefusal() lives.
 */
#include "upgradecheck.h"

#include "platform/profile.h"
#include "unitsecrets.h"

#include <QByteArrayView>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QVersionNumber>

#include <optional>

#include <sodium.h>

namespace {

const QByteArray kCommandFile = QByteArrayLiteral("kolva4_update.txt");
constexpr qsizetype kTarBlock = 512;

// A number field of a tar header: octal digits, led by spaces and ended by
// NUL or space; nullopt for anything else.
std::optional<qint64> octalField(QByteArrayView field)
{
    qsizetype at = 0;
    while (at < field.size() && field.at(at) == ' ')
        ++at;
    qint64 value = 0;
    qsizetype digits = 0;
    for (; at < field.size() && field.at(at) >= '0' && field.at(at) <= '7'; ++at, ++digits)
        value = value * 8 + (field.at(at) - '0');
    // Eleven digits are at most 8589934591, far inside a qint64, and leave a 12-byte field room
    // for its end mark. "00000001750" and a NUL give 1000.
    if (digits == 0 || digits > 11 || (at < field.size() && field.at(at) != '\0' && field.at(at) != ' '))
        return std::nullopt;
    return value;
}

// A NUL-ended text field.
QByteArray textField(QByteArrayView field)
{
    const qsizetype end = field.indexOf('\0');
    return (end < 0 ? field : field.first(end)).toByteArray();
}

bool checksumFits(QByteArrayView header)
{
    // The checksum's own bytes, 148 to 155, count as eight spaces. A field that cannot be read
    // gives nullopt, which equals no sum.
    qint64 sum = 0;
    for (qsizetype at = 0; at < kTarBlock; ++at)
        sum += at >= 148 && at < 156 ? ' ' : static_cast<unsigned char>(header.at(at));
    return octalField(header.sliced(148, 8)) == sum;
}

// The member name as tar unpacks it: without leading slashes and "./".
QByteArray unpackedName(QByteArray name)
{
    // The prefixes can be mixed, so it strips until neither is left: ".//./a" becomes "/./a", then
    // "./a", then "a".
    for (;;) {
        if (name.startsWith('/'))
            name.remove(0, 1);
        else if (name.startsWith("./"))
            name.remove(0, 2);
        else
            return name;
    }
}

// The command file the package unpacks to (the last regular member of that
// name, as tar leaves it); nullopt when there is none or the archive is
// damaged: a header whose checksum is wrong or a member that runs past the end.
std::optional<QByteArray> commandFileOf(QByteArrayView archive)
{
    std::optional<QByteArray> found;
    QByteArray longName;
    qsizetype at = 0;
    for (; at + kTarBlock <= archive.size(); ) {
        const QByteArrayView header = archive.sliced(at, kTarBlock);
        if (header.count('\0') == kTarBlock)
            return found;
        const std::optional<qint64> size = octalField(header.sliced(124, 12));
        const qsizetype data = at + kTarBlock;
        // The loop condition keeps `data` within the archive, so the subtraction cannot go below
        // zero, and no size read from the file is added to an offset before it is checked.
        if (!checksumFits(header) || !size || *size > archive.size() - data)
            return std::nullopt;
        const QByteArrayView content = archive.sliced(data, *size);
        const char type = header.at(156);
        if (type == 'L') {
            // A GNU long-name member carries the name of the member after it, so the name is kept
            // for the next header.
            longName = textField(content);
        } else {
            QByteArray name = textField(header.first(100));
            const QByteArray prefix = textField(header.sliced(345, 155));
            // Only the POSIX magic, ended by NUL, marks bytes 345 onwards as a name prefix; the
            // old GNU format uses them differently.
            if (header.sliced(257, 6) == QByteArrayView("ustar\0", 6) && !prefix.isEmpty())
                name = prefix + '/' + name;
            if (!longName.isEmpty())
                name = longName;
            longName.clear();
            if ((type == '0' || type == '\0') && unpackedName(name) == kCommandFile)
                found = content.toByteArray();
        }
        // Content is padded to whole blocks: 1000 bytes take up 1024, so the next header starts
        // 1536 bytes after this one.
        at = data + (*size + kTarBlock - 1) / kTarBlock * kTarBlock;
    }
    // An archive ends with zero blocks; one cut short is damaged.
    return std::nullopt;
}

bool signedByTrustedKey(QByteArrayView content, const QByteArray& signature)
{
    if (signature.size() != crypto_sign_BYTES)
        return false;
    for (const QString& hex : unitsecrets::upgradePublicKeys() + platform::standInUpgradeKeys()) {
        const QByteArray key = QByteArray::fromHex(hex.toLatin1());
        // libsodium reads a fixed number of key bytes, so a key that decodes to any other length
        // is skipped.
        if (key.size() != crypto_sign_PUBLICKEYBYTES)
            continue;
        if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                        reinterpret_cast<const unsigned char*>(content.data()), content.size(),
                                        reinterpret_cast<const unsigned char*>(key.constData()))
            == 0)
            return true;
    }
    return false;
}

}  // namespace

QString upgradeRefusal(const QString& package, const QString& fileName, const QString& runningVersion)
{
    if (sodium_init() < 0)
        return QStringLiteral("the signature cannot be checked");
    QFile tar(package);
    if (!tar.open(QIODevice::ReadOnly))
        return QStringLiteral("the package cannot be read");
    const uchar* mapped = tar.map(0, tar.size());
    if (!mapped)
        return QStringLiteral("the package cannot be read");
    const QByteArrayView content(mapped, tar.size());

    // Only a regular file is read as the signature: reading a FIFO would wait
    // for a writer for good.
    QFile signatureFile(package + QStringLiteral(".sig"));
    const QFileInfo signatureInfo(signatureFile);
    if (signatureInfo.exists() && (signatureInfo.isSymLink() || !signatureInfo.isFile()))
        return QStringLiteral("its signature is not a regular file");
    if (signatureFile.open(QIODevice::ReadOnly)) {
        // Asks for one byte more than a signature has, so that a longer file fails the length
        // check instead of being cut to fit.
        if (!signedByTrustedKey(content, signatureFile.read(crypto_sign_BYTES + 1)))
            return QStringLiteral("the signature does not fit the package or any upgrade key");
    } else if (!unitsecrets::allowsUnsignedUpgrades) {
        return QStringLiteral("it has no signature");
    }

    const std::optional<QByteArray> commands = commandFileOf(content);
    if (!commands)
        return QStringLiteral("the package is damaged or has no command file");
    const QStringList fields
        = QString::fromUtf8(commands->left(commands->indexOf('\n'))).trimmed().split(QLatin1Char(','));
    const bool downgrade = fields.size() == 4 && fields.at(3) == QLatin1String("DOWNGRADE");
    qsizetype versionEnd = 0;
    // `versionEnd` is where parsing stopped: "1.2rc" reads as 1.2 with 3 of 5 characters used and
    // is refused. A missing field gives a null version, which ends the condition below before
    // at(1) is reached.
    const QVersionNumber version = QVersionNumber::fromString(fields.value(1), &versionEnd);
    if (fields.first() != QLatin1String("VERSION") || (fields.size() != 3 && !downgrade) || version.isNull()
        || versionEnd != fields.at(1).size())
        return QStringLiteral("its command file does not start with its version");
    if (fields.at(2) != fileName)
        return QStringLiteral("it was made as %1").arg(fields.at(2));
    // Versions compare number by number, so 1.10 is newer than 1.9; an equal version is refused
    // too.
    if (!downgrade && version <= QVersionNumber::fromString(runningVersion))
        return QStringLiteral("version %1 is not newer than %2").arg(fields.at(1), runningVersion);
    return QString();
}
