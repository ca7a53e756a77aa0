/*
 * Keeps a simulated unit as a folder tree: device files, system files and the card's contents lie
 * under one root, and a hardware event is mostly a change to a file there. init lays the tree out
 * and must come first; the event methods then rewrite, patch or remove single files, which they
 * find through path. The state lives in those files rather than in the object, so it outlasts the
 * process. Card insertion, removal and corruption also append kernel lines to the message log,
 * after the files have changed. Refusing writes is the exception: it changes a limit of the
 * running application's process.
 */
#include "simunit.h"

#include "hardware/i2c.h"
#include "packagesigning.h"
#include "unitsecrets.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <ctime>

#include <sys/resource.h>

namespace sim {
namespace {

// These paths are written as the unit sees them; each has to go through SimulatedUnit::path before
// use, or it would name a file of the host.
constexpr auto kCardMountPoint = "/media/mmcblk1p1";
constexpr auto kCardStateFile = "/sim/card/state";
constexpr auto kRemovedCardFolder = "/sim/card/removed";
constexpr auto kCardMounted = "mounted";
constexpr auto kCardRemoved = "removed";
constexpr auto kAvailableSpaceFile = "/sim/card/avail-kb";
// While it exists, something holds the card's file system: umount refuses.
constexpr auto kCardBusyFile = "/sim/card/busy";
// Absent while no failures are asked for; boardFail writes "on" or a count into it.
constexpr auto kBoardFailFile = "/sim/board/fail";
constexpr auto kRegisterFile = "/dev/i2c-4";
constexpr auto kUsbStateFile = "/sys/class/extcon/ci_hdrc.0/state";
constexpr auto kDecoderStatusFile =
    "/sys/devices/soc0/soc.1/2100000.aips-bus/21a8000.i2c/i2c-2/2-0020/adv7180_reg.10";
constexpr auto kVideoSignalFile = "/sim/video/signal";
// The capture device the camera source opens instead of its test picture.
constexpr auto kCaptureDeviceFile = "/sim/video/device";
constexpr auto kPictureMotionFile = "/sim/video/motion";
// The unit's capture device, never laid out in the root.
constexpr auto kMissingCaptureDevice = "/dev/video0";
// The running application announces its process id here.
constexpr auto kApplicationIdFile = "/run/kolva4.pid";
// The stand-in key pair that upgrade packages of this unit are signed with.
constexpr auto kSigningKeyFile = "/sim/upgrade/signing.key";
constexpr auto kSigningPublicKeyFile = "/sim/upgrade/signing.pub";
// init derives both addresses from the root once; afterwards the content of these files counts.
constexpr auto kHotspotAddressFile = "/sim/wifi/ap-address";
constexpr auto kClientAddressFile = "/sim/wifi/client-address";
constexpr int kRegisterCount = 16;

// What the kernel logs when the card is inserted.
const QStringList kInsertMessages = {
    QStringLiteral("mmc1: new high speed SDHC card at address 0007"),
    QStringLiteral("mmcblk1: mmc1:0007 SD08G 7.28 GiB"),
    QStringLiteral(" mmcblk1: p1"),
};
// What it logs next when the card's file system is damaged.
const QStringList kFileSystemErrorMessages = {
    QStringLiteral("FAT-fs (mmcblk1p1): error, fat_free_clusters: invalid cluster chain"),
    QStringLiteral("FAT-fs (mmcblk1p1): Filesystem has been set read-only"),
};

// One named value in the register file. The width also decides how setBoard checks a number and
// how board reads it back: two bytes come back signed, one byte unsigned.
struct BoardRegister {
    const char* name;
    int offset;
    int width;      // bytes, high byte first
    bool settable;  // the algorithm is the application's to write
};

constexpr BoardRegister kBoardRegisters[] = {
    {"fw", twiFWVersion, 1, true},
    {"battery", twiBatteryReadingHighByte, 2, true},
    {"cable", twiMeterCountHighByte, 2, true},
    {"algorithm", twiMeterCountAlgorithm, 1, false},
    {"raw", twiEncoderCountHighByte, 2, true},
    {"lock", twiEqualizerLock, 1, true},
    {"temp", twiBatteryTempHighByte, 2, true},
    {"reel60", twiCable60Meter, 1, true},
    {"supply", twiExternalSupplyPresent, 1, true},
};

// The stand-ins of bin/ and the script each is written from.
struct StandIn {
    const char* name;
    const char* script;
};

// Names may share a script: date, hwclock and amixer are all written from record-only.
constexpr StandIn kStandIns[] = {
    {"poweroff", "poweroff"}, {"modprobe", "modprobe"}, {"rmmod", "rmmod"},
    {"date", "record-only"},  {"hwclock", "record-only"}, {"amixer", "record-only"},
    {"umount", "umount"},     {"ifconfig", "ifconfig"}, {"iw", "iw"},
    {"avconv", "avconv"},     {"tar", "host-own"},     {"sync", "host-own"},
    {"uname", "host-own"},
};

// These go beside the application, three folders below the root, so init gives them a longer way
// up than the scripts in bin.
constexpr const char* kModeScripts[] = {"hotspot.sh", "infra.sh"};

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// The name must match exactly, case included; null means there is no such register.
const BoardRegister* findRegister(const QString& name)
{
    for (const BoardRegister& reg : kBoardRegisters) {
        if (name == QLatin1String(reg.name))
            return &reg;
    }
    return nullptr;
}

// Lists the names for error texts. With `settableOnly` the algorithm register is left out, so
// setBoard does not offer a name it would refuse.
QString registerNames(bool settableOnly)
{
    QStringList names;
    for (const BoardRegister& reg : kBoardRegisters) {
        if (reg.settable || !settableOnly)
            names << QLatin1String(reg.name);
    }
    return names.join(QLatin1Char(' '));
}

// A file that cannot be opened reads as empty, so callers cannot tell a missing file from an empty
// one and must treat both alike.
QByteArray readWhole(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the whole content and creates the file if need be; a short write counts as a failure
// too.
bool writeFile(const QString& path, const QByteArray& content, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        return fail(error, QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    return true;
}

// Writes `content` only where nothing of that name exists yet (a link
// included, so an existing link is never followed out of the root).
bool createFile(const QString& path, const QByteArray& content, QString* error)
{
    // exists() follows a link and is false for one whose target is missing, so links need their
    // own test.
    if (QFileInfo(path).exists() || QFileInfo(path).isSymLink())
        return true;
    QFile file(path);
    // NewOnly makes the open fail if the name has appeared since the test, instead of overwriting
    // it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(content) != content.size())
        return fail(error, QStringLiteral("cannot create %1: %2").arg(path, file.errorString()));
    return true;
}

// Replaces whatever has that name by a fresh executable script.
bool writeScript(const QString& path, const QByteArray& content, QString* error)
{
    // Removing first takes away a link itself rather than writing through it. If the old entry
    // stays, the NewOnly open below fails and reports it.
    QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(content) != content.size())
        return fail(error, QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    const auto executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
        | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    if (!file.setPermissions(executable))
        return fail(error, QStringLiteral("cannot make %1 executable: %2").arg(path, file.errorString()));
    return true;
}

QByteArray scriptResource(const QString& name)
{
    return readWhole(QStringLiteral(":/kolva-sim/") + name);
}

// The prologue finds the root `toRoot` above the script's own folder.
QByteArray composeScript(const QString& body, const QByteArray& toRoot)
{
    // The marker is replaced only in the prologue, before the body is added, so a body that
    // happened to contain the same text would stay as it is.
    QByteArray script = scriptResource(QStringLiteral("prologue.sh"));
    script.replace("@TO_ROOT@", toRoot);
    return script + '\n' + scriptResource(body);
}

// The register values of a new unit. Bytes not set here stay 0, which includes the cable count,
// the raw count and the external supply.
QByteArray factoryRegisters()
{
    QByteArray bytes(kRegisterCount, '\0');
    // Stores the high byte first, as setBoard and board do: 950 is 0x03B6 and becomes 0x03, 0xB6.
    const auto put16 = [&bytes](int offset, int value) {
        bytes[offset] = static_cast<char>((value >> 8) & 0xff);
        bytes[offset + 1] = static_cast<char>(value & 0xff);
    };
    bytes[twiFWVersion] = 0x61;
    put16(twiBatteryReadingHighByte, 950);
    bytes[twiMeterCountAlgorithm] = 2;
    bytes[twiEqualizerLock] = 1;
    put16(twiBatteryTempHighByte, 400);
    return bytes;
}

QByteArray factoryHostapdConf()
{
    const QStringList lines = {
        QStringLiteral("interface=wlan0"),
        QStringLiteral("driver=nl80211"),
        QStringLiteral("ssid=KOLVA4-UNIT"),
        QStringLiteral("hw_mode=g"),
        QStringLiteral("channel=6"),
        QStringLiteral("macaddr_acl=0"),
        QStringLiteral("auth_algs=1"),
        QStringLiteral("ignore_broadcast_ssid=0"),
        QStringLiteral("wpa=2"),
        QStringLiteral("wpa_passphrase=") + unitsecrets::factoryWifiPassphrase(),
        QStringLiteral("wpa_key_mgmt=WPA-PSK"),
        QStringLiteral("rsn_pairwise=CCMP"),
    };
    return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

// A number drawn from the unit's root for `purpose`, another one for every `attempt`.
quint64 drawFromRoot(const QString& root, const char* purpose, int attempt)
{
    // The first eight bytes of a SHA-256 digest serve as the number. The same root, purpose and
    // attempt give the same result, so a unit's addresses are repeatable, while another root will
    // very likely get others.
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray(purpose) + ' ' + QByteArray::number(attempt) + ' ' + QFile::encodeName(root),
        QCryptographicHash::Sha256);
    return qFromBigEndian<quint64>(digest.constData());
}

// Both addresses lie in 127.A.B.C with A from 1 (clear of 127.0.0.1 and the
// host's other 127.0.x.x) and C neither 0 nor 255 (wlan0's netmask is /24).
QString loopbackAddress(quint64 a, quint64 b, quint64 c)
{
    return QStringLiteral("127.%1.%2.%3").arg(a).arg(b).arg(c);
}

// The access point's address contains "5.1", as the hotspot configuration's
// does: B ends in 5 and C starts with 1.
QString hotspotAddressFor(const QString& root)
{
    // One number supplies all three parts: each remainder picks a part and the division removes
    // what was used, so the next part does not depend on the same remainder.
    quint64 n = drawFromRoot(root, "ap", 0);
    const quint64 a = 1 + n % 255;
    n /= 255;
    // Gives 5, 15, 25 and so on up to 255, so B ends in 5 every time.
    const quint64 b = 5 + 10 * (n % 26);
    n /= 26;
    // The 111 values of C in turn: 1, 10 to 19, 100 to 199.
    const quint64 i = n % 111;
    // For i = 0 this is 1; i = 1 to 10 gives 10 to 19; i = 11 to 110 gives 100 to 199. With A = 1,
    // B = 5 and i = 11 the address is 127.1.5.100.
    const quint64 c = i == 0 ? 1 : i <= 10 ? 9 + i : 89 + i;
    return loopbackAddress(a, b, c);
}

// The client's address never contains "5.1", so client mode is never taken
// for the access point; draws that do are passed over.
QString clientAddressFor(const QString& root)
{
    // A new attempt changes the digest and so the whole address; without it a rejected draw would
    // repeat for ever.
    for (int attempt = 0;; ++attempt) {
        quint64 n = drawFromRoot(root, "client", attempt);
        const quint64 a = 1 + n % 255;
        n /= 255;
        const quint64 b = n % 256;
        n /= 256;
        const QString address = loopbackAddress(a, b, 1 + n % 254);
        if (!address.contains(QLatin1String("5.1")))
            return address;
    }
}

// Only the last line tells whether a host is attached; the other three stay at 0 in both cases.
QByteArray usbState(bool hostAttached)
{
    return hostAttached ? QByteArrayLiteral("USB-HOST=0\nDOCK=0\nJIG=0\nUSB=1\n")
                        : QByteArrayLiteral("USB-HOST=0\nDOCK=0\nJIG=0\nUSB=0\n");
}

// "Dec 18 12:46:23 kolva4 kernel: [  123.456789] " as syslog writes it, with
// the host's time since boot standing in for the unit's.
QString kernelLinePrefix()
{
    const QDateTime now = QDateTime::currentDateTime();
    // The C locale keeps the month name English whatever the host's language, and the day is
    // padded with a space to two places, as in "Dec  8".
    const QString stamp = QStringLiteral("%1 %2 %3")
                              .arg(QLocale::c().monthName(now.date().month(), QLocale::ShortFormat))
                              .arg(now.date().day(), 2, 10, QLatin1Char(' '))
                              .arg(now.time().toString(QStringLiteral("HH:mm:ss")));
    timespec uptime{};
    clock_gettime(CLOCK_BOOTTIME, &uptime);
    // Nanoseconds are cut to microseconds and padded with zeros to six digits: 5000 ns after
    // second 123 gives "  123.000005".
    return QStringLiteral("%1 kolva4 kernel: [%2.%3] ")
        .arg(stamp)
        .arg(static_cast<qlonglong>(uptime.tv_sec), 5, 10, QLatin1Char(' '))
        .arg(static_cast<qlonglong>(uptime.tv_nsec / 1000), 6, 10, QLatin1Char('0'));
}

}  // namespace

// The root is made absolute here, so a later change of the working directory does not move the
// unit, and the addresses drawn from it do not depend on how it was spelled. Nothing is created
// until init.
SimulatedUnit::SimulatedUnit(const QString& root)
    : m_root(QDir(root).absolutePath())
{
}

QString SimulatedUnit::root() const
{
    return m_root;
}

// Maps a path on the unit to its place under the root. The added slash is merged by cleanPath, so
// "/dev/i2c-4" and "dev/i2c-4" lead to the same file.
QString SimulatedUnit::path(const QString& devicePath) const
{
    return m_root + QDir::cleanPath(QLatin1Char('/') + devicePath);
}

// Can be called again on a root already in use: folders, state files, the key and the card keep
// what they hold, while the scripts are written afresh each time. It stops at the first failure
// and leaves what was made so far, which a later call completes.
bool SimulatedUnit::init(QString* error)
{
    const QStringList folders = {
        QStringLiteral("/home/root/kolva4_app/damagecatelog"),
        QStringLiteral("/etc"),
        QLatin1String(kCardMountPoint),
        QStringLiteral("/var/log"),
        QStringLiteral("/sys/class/backlight/backlight_lcdgrp.26"),
        QStringLiteral("/sys/class/backlight/extledcontrol.27"),
        QStringLiteral("/sys/devices/soc0/soc.1/2100000.aips-bus/21a8000.i2c/i2c-2/2-0020"),
        QStringLiteral("/sys/class/extcon/ci_hdrc.0"),
        QStringLiteral("/dev"),
        QStringLiteral("/sim/card"),
        QStringLiteral("/sim/wifi"),
        QStringLiteral("/sim/usb"),
        QStringLiteral("/sim/audio"),
        QStringLiteral("/sim/board"),
        QStringLiteral("/sim/video"),
        QStringLiteral("/sim/upgrade"),
        QStringLiteral("/run"),
        QStringLiteral("/bin"),
    };
    for (const QString& folder : folders) {
        if (!QDir().mkpath(path(folder)))
            return fail(error, QStringLiteral("cannot create the folder %1").arg(path(folder)));
    }

    // Starting contents, used only where a file is missing. The card size of 7634944 kB is 7.28
    // GiB, the figure in the insertion messages, so the two should change together.
    const struct {
        const char* path;
        QByteArray content;
    } stateFiles[] = {
        {"/etc/hostapd.conf", factoryHostapdConf()},
        {"/var/log/messages", {}},
        {"/sys/class/backlight/backlight_lcdgrp.26/brightness", "7"},
        {"/sys/class/backlight/extledcontrol.27/brightness", "0"},
        {"/sys/devices/soc0/soc.1/2100000.aips-bus/21a8000.i2c/i2c-2/2-0020/adv7180_reg", {}},
        {kDecoderStatusFile, "0x01"},
        {kVideoSignalFile, "1"},
        {kUsbStateFile, usbState(false)},
        {kRegisterFile, factoryRegisters()},
        {"/sim/card/size-kb", "7634944"},
        {"/sim/wifi/mode", "ap"},
        {"/sim/wifi/mac", "00:1E:C0:8A:3B:5F"},
        {"/sim/wifi/network", "Site-Office"},
        {kHotspotAddressFile, hotspotAddressFor(m_root).toLatin1()},
        {kClientAddressFile, clientAddressFor(m_root).toLatin1()},
    };
    for (const auto& file : stateFiles) {
        if (!createFile(path(QLatin1String(file.path)), file.content, error))
            return false;
    }

    // An existing key is kept, because a new pair would no longer match packages signed earlier or
    // a public key already handed out.
    if (!QFileInfo::exists(signingKeyFile())
        && !makeSigningKey(signingKeyFile(), path(QLatin1String(kSigningPublicKeyFile)), error))
        return false;

    // The unit leaves the factory with the damage catalogue of every language.
    const QDir catalogues(QStringLiteral(":/damagecatelog/damagecatelog"));
    for (const QString& name : catalogues.entryList(QDir::Files)) {
        if (!createFile(path(QStringLiteral("/home/root/kolva4_app/damagecatelog/") + name),
                        readWhole(catalogues.filePath(name)), error))
            return false;
    }

    // A unit without card state has the factory card in its slot.
    if (!QFileInfo::exists(path(QLatin1String(kCardStateFile)))) {
        // DCIM is made only along with the first card state. Doing it on every start would put a
        // folder into the empty slot of a unit whose card is out.
        if (!QDir().mkpath(path(QLatin1String(kCardMountPoint)) + QStringLiteral("/DCIM")))
            return fail(error, QStringLiteral("cannot create the card's DCIM folder"));
        if (!createFile(path(QLatin1String(kCardStateFile)), kCardMounted, error))
            return false;
    }

    for (const StandIn& standIn : kStandIns) {
        const QString target = path(QStringLiteral("/bin/") + QLatin1String(standIn.name));
        const QString body = QStringLiteral("bin/") + QLatin1String(standIn.script);
        // ".." leads from bin up to the root; the mode scripts below lie in home/root/kolva4_app
        // and need three steps.
        if (!writeScript(target, composeScript(body, ".."), error))
            return false;
    }
    for (const char* script : kModeScripts) {
        const QString target = path(QStringLiteral("/home/root/kolva4_app/") + QLatin1String(script));
        const QString body = QStringLiteral("app/") + QLatin1String(script);
        if (!writeScript(target, composeScript(body, "../../.."), error))
            return false;
    }
    return true;
}

QString SimulatedUnit::signingKeyFile() const
{
    return path(QLatin1String(kSigningKeyFile));
}

// Reads the file rather than deriving the address again, so an edited address takes effect; the
// result is empty if the file cannot be read.
QString SimulatedUnit::hotspotAddress() const
{
    return QString::fromLatin1(readWhole(path(QLatin1String(kHotspotAddressFile))).trimmed());
}

QString SimulatedUnit::clientAddress() const
{
    return QString::fromLatin1(readWhole(path(QLatin1String(kClientAddressFile))).trimmed());
}

// Runs one card event by name. The kernel lines follow only when the files were changed
// successfully, so whoever reacts to the log finds the card's contents already in place.
bool SimulatedUnit::card(const QString& action, QString* error)
{
    if (action == QLatin1String("insert"))
        return insertCard(error) && appendKernelMessages(kInsertMessages, error);
    if (action == QLatin1String("remove"))
        return removeCard(error) && appendKernelMessages({QStringLiteral("mmc1: card 0007 removed")}, error);
    if (action == QLatin1String("corrupt")) {
        // A card that is out goes into the slot; either way the kernel finds
        // and mounts it, then reports the damaged file system.
        const QString stateFile = path(QLatin1String(kCardStateFile));
        // Only the text "removed" means that the card is out; any other state, or a missing state
        // file, counts as a card in the slot.
        const bool out = readWhole(stateFile).trimmed() == kCardRemoved;
        // For a card already in the slot no files move; its state is just set back to mounted.
        const bool found = out ? insertCard(error) : writeFile(stateFile, kCardMounted, error);
        return found && appendKernelMessages(kInsertMessages + kFileSystemErrorMessages, error);
    }
    // A nearly full card: 5120 kB, or 5 MB, are left rather than none. The action "space" ends
    // this by deleting the file.
    if (action == QLatin1String("full"))
        return writeFile(path(QLatin1String(kAvailableSpaceFile)), "5120", error);
    if (action == QLatin1String("busy"))
        return writeFile(path(QLatin1String(kCardBusyFile)), "1", error);
    if (action == QLatin1String("refuse") || action == QLatin1String("accept"))
        return refuseApplicationWrites(action == QLatin1String("refuse"), error);
    // "space" undoes "full" and "idle" undoes "busy". A marker that is not there counts as
    // success, so both can be repeated.
    if (action == QLatin1String("space") || action == QLatin1String("idle")) {
        const QString marker = path(QLatin1String(action == QLatin1String("space") ? kAvailableSpaceFile : kCardBusyFile));
        if (QFileInfo::exists(marker) && !QFile::remove(marker))
            return fail(error, QStringLiteral("cannot remove %1").arg(marker));
        return true;
    }
    return fail(error, QStringLiteral("unknown card action \"%1\" (insert, remove, corrupt, full, space, busy, idle, refuse, accept)")
                           .arg(action));
}

// Sets the state file outright, so attaching twice is no error, unlike inserting a card twice. No
// kernel lines are logged for USB.
bool SimulatedUnit::usb(const QString& action, QString* error)
{
    if (action != QLatin1String("attach") && action != QLatin1String("detach"))
        return fail(error, QStringLiteral("unknown usb action \"%1\" (attach, detach)").arg(action));
    return writeFile(path(QLatin1String(kUsbStateFile)), usbState(action == QLatin1String("attach")),
                     error);
}

// Writes one named register in place. An unknown name, a register that is not settable or a value
// out of range is refused before the file is opened.
bool SimulatedUnit::setBoard(const QString& name, int value, QString* error)
{
    const BoardRegister* reg = findRegister(name);
    if (!reg || !reg->settable)
        return fail(error, QStringLiteral("no settable board register \"%1\" (%2)")
                               .arg(name, registerNames(true)));
    // The range covers signed and unsigned readings of the same bytes: for two bytes, -1 and 65535
    // both store 0xFF 0xFF.
    const int lowest = reg->width == 2 ? -32768 : -128;
    const int highest = reg->width == 2 ? 65535 : 255;
    if (value < lowest || value > highest)
        return fail(error, QStringLiteral("%1 takes %2 to %3, not %4")
                               .arg(name)
                               .arg(lowest)
                               .arg(highest)
                               .arg(value));
    QByteArray bytes;
    if (reg->width == 2)
        bytes.append(static_cast<char>((value >> 8) & 0xff));
    bytes.append(static_cast<char>(value & 0xff));

    // ReadWrite without Truncate keeps the other registers; opening the file for writing only
    // would empty it.
    QFile registers(path(QLatin1String(kRegisterFile)));
    if (!registers.open(QIODevice::ReadWrite) || !registers.seek(reg->offset)
        || registers.write(bytes) != bytes.size())
        return fail(error, QStringLiteral("cannot write the register file %1: %2")
                               .arg(registers.fileName(), registers.errorString()));
    return true;
}

// Reads any named register, the algorithm included. `value` must not be null and is set only on
// success.
bool SimulatedUnit::board(const QString& name, int* value, QString* error) const
{
    const BoardRegister* reg = findRegister(name);
    if (!reg)
        return fail(error, QStringLiteral("no board register \"%1\" (%2)").arg(name, registerNames(false)));
    QFile registers(path(QLatin1String(kRegisterFile)));
    if (!registers.open(QIODevice::ReadOnly) || !registers.seek(reg->offset))
        return fail(error, QStringLiteral("cannot read the register file %1: %2")
                               .arg(registers.fileName(), registers.errorString()));
    const QByteArray bytes = registers.read(reg->width);
    if (bytes.size() != reg->width)
        return fail(error, QStringLiteral("the register file %1 is too short").arg(registers.fileName()));
    // The quint8 casts stop a byte such as 0xB6 from being sign-extended and spoiling the high
    // byte. The qint16 cast then gives the pair its sign: 0x03 0xB6 is 950, 0xFF 0xFF is -1. A
    // single byte stays unsigned, so -1 set there reads back as 255.
    if (reg->width == 2)
        *value = static_cast<qint16>((static_cast<quint8>(bytes[0]) << 8) | static_cast<quint8>(bytes[1]));
    else
        *value = static_cast<quint8>(bytes[0]);
    return true;
}

// Takes "on", "off" or a decimal count. "off" deletes the file and succeeds even if there is none.
bool SimulatedUnit::boardFail(const QString& spec, QString* error)
{
    const QString failFile = path(QLatin1String(kBoardFailFile));
    if (spec == QLatin1String("off")) {
        if (QFileInfo::exists(failFile) && !QFile::remove(failFile))
            return fail(error, QStringLiteral("cannot remove %1").arg(failFile));
        return true;
    }
    if (spec == QLatin1String("on"))
        return writeFile(failFile, "on", error);
    bool isCount = false;
    const int count = spec.toInt(&isCount, 10);
    // Zero and negative counts are refused; "off" is the way to end the failures.
    if (!isCount || count < 1)
        return fail(error, QStringLiteral("board fail takes on, off or a count of failing transactions, not \"%1\"")
                               .arg(spec));
    return writeFile(failFile, QByteArray::number(count), error);
}

// The decoder's status register and the video signal file describe the same signal, so both are
// written. If the first write fails the second is not tried.
bool SimulatedUnit::signal(const QString& action, QString* error)
{
    if (action != QLatin1String("on") && action != QLatin1String("off"))
        return fail(error, QStringLiteral("unknown signal action \"%1\" (on, off)").arg(action));
    const bool on = action == QLatin1String("on");
    return writeFile(path(QLatin1String(kDecoderStatusFile)), on ? "0x01" : "0x00", error)
        && writeFile(path(QLatin1String(kVideoSignalFile)), on ? "1" : "0", error);
}

// Handles two independent settings: whether the capture device is there, and whether the picture
// moves. Plugging in or out leaves the motion file alone.
bool SimulatedUnit::camera(const QString& action, QString* error)
{
    const QString deviceFile = path(QLatin1String(kCaptureDeviceFile));
    // Names a device inside the root that init never creates, so opening it finds nothing.
    if (action == QLatin1String("unplug"))
        return writeFile(deviceFile, QFile::encodeName(path(QLatin1String(kMissingCaptureDevice))), error);
    if (action == QLatin1String("plug")) {
        // Without the file no device is named, which is also how init leaves the unit; plugging in
        // twice is therefore no error.
        if (QFileInfo::exists(deviceFile) && !QFile::remove(deviceFile))
            return fail(error, QStringLiteral("cannot remove %1").arg(deviceFile));
        return true;
    }
    if (action == QLatin1String("still") || action == QLatin1String("moving"))
        return writeFile(path(QLatin1String(kPictureMotionFile)), action == QLatin1String("still") ? "0" : "1", error);
    return fail(error, QStringLiteral("unknown camera action \"%1\" (unplug, plug, still, moving)").arg(action));
}

// Moves every entry of `from`, hidden ones included, into `to`.
bool SimulatedUnit::moveCardContents(const QString& from, const QString& to, QString* error) const
{
    QDir source(from);
    // The list is taken before anything moves, so the renames do not disturb it. The dot entries
    // must stay out, as they name the folder itself and its parent.
    const QStringList entries =
        source.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        // Stops at the first entry that cannot be moved; those moved before it stay in `to`.
        if (!QDir().rename(source.filePath(entry), to + QLatin1Char('/') + entry))
            return fail(error, QStringLiteral("cannot move %1 to %2").arg(source.filePath(entry), to));
    }
    return true;
}

// Brings the contents back from the folder where removeCard put them. The state is written last,
// so after a failed move the card still counts as removed and the insertion can be tried again
// with what is left.
bool SimulatedUnit::insertCard(QString* error)
{
    const QString stateFile = path(QLatin1String(kCardStateFile));
    if (readWhole(stateFile).trimmed() != kCardRemoved)
        return fail(error, QStringLiteral("the card is already in the slot"));
    const QString removed = path(QLatin1String(kRemovedCardFolder));
    if (!moveCardContents(removed, path(QLatin1String(kCardMountPoint)), error))
        return false;
    // rmdir deletes only an empty folder, so an entry left behind makes the insertion fail instead
    // of being lost. The folder also has to go because removeCard refuses to work while it exists.
    if (!QDir().rmdir(removed))
        return fail(error, QStringLiteral("cannot remove %1").arg(removed));
    return writeFile(stateFile, kCardMounted, error);
}

// Takes the contents out of the mount point but keeps the mount folder, which is then empty as on
// a unit without a card.
bool SimulatedUnit::removeCard(QString* error)
{
    const QString stateFile = path(QLatin1String(kCardStateFile));
    if (readWhole(stateFile).trimmed() == kCardRemoved)
        return fail(error, QStringLiteral("there is no card in the slot"));
    const QString removed = path(QLatin1String(kRemovedCardFolder));
    // A folder already there may hold another card's files, and moving into it would mix the two.
    if (QFileInfo::exists(removed))
        return fail(error, QStringLiteral("%1 is in the way of the card's contents").arg(removed));
    if (!QDir().mkpath(removed))
        return fail(error, QStringLiteral("cannot create %1").arg(removed));
    // The state changes only after every entry has moved, so "removed" is not recorded for a card
    // whose files are partly still in the slot.
    return moveCardContents(path(QLatin1String(kCardMountPoint)), removed, error)
        && writeFile(stateFile, kCardRemoved, error);
}

// A card that takes no more data is the application's file-size limit at 0:
// its real write calls fail with EFBIG (the simulation profile ignores
// SIGXFSZ), whatever the file, while the card's free space reads as before.
// Unlike a mount it needs no privilege and unlike file modes it holds for root
// too.
bool SimulatedUnit::refuseApplicationWrites(bool refuse, QString* error) const
{
    const QString idFile = path(QLatin1String(kApplicationIdFile));
    bool isNumber = false;
    // An empty or unreadable id file leaves isNumber false. The test for a positive id matters
    // because prlimit takes 0 as the calling process, which would limit the simulator itself.
    const pid_t pid = static_cast<pid_t>(readWhole(idFile).trimmed().toLong(&isNumber));
    // A stale process id may belong to another program by now: only the application is limited.
    if (!isNumber || pid <= 0
        || readWhole(QStringLiteral("/proc/%1/comm").arg(pid)).trimmed() != QByteArrayLiteral("kolva4"))
        return fail(error, QStringLiteral("no application runs on this unit (%1)").arg(idFile));
    // The present limits are read first because setting them needs both values, and the hard one
    // has to be passed back unchanged.
    rlimit limit{};
    if (::prlimit(pid, RLIMIT_FSIZE, nullptr, &limit) != 0)
        return fail(error, QStringLiteral("cannot read the file-size limit of process %1: %2")
                               .arg(pid)
                               .arg(QString::fromLocal8Bit(std::strerror(errno))));
    // Only the soft limit moves. Lowering the hard one could not be undone without privilege; as
    // it stays, "accept" can raise the soft limit to it again.
    limit.rlim_cur = refuse ? 0 : limit.rlim_max;
    if (::prlimit(pid, RLIMIT_FSIZE, &limit, nullptr) != 0)
        return fail(error, QStringLiteral("cannot set the file-size limit of process %1: %2")
                               .arg(pid)
                               .arg(QString::fromLocal8Bit(std::strerror(errno))));
    return true;
}

// All lines of one event go out in one write, so a watcher of the file sees
// them as one batch.
bool SimulatedUnit::appendKernelMessages(const QStringList& texts, QString* error) const
{
    // One prefix serves the whole batch, so all lines of an event carry the same time.
    const QString prefix = kernelLinePrefix();
    QByteArray batch;
    for (const QString& text : texts)
        batch += (prefix + text + QLatin1Char('\n')).toUtf8();
    QFile messages(path(QStringLiteral("/var/log/messages")));
    // Unbuffered passes the batch straight to the system, so a failed write shows here and not at
    // closing. Append adds it at the end, after whatever others have logged meanwhile.
    if (!messages.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)
        || messages.write(batch) != batch.size())
        return fail(error, QStringLiteral("cannot append to %1: %2")
                               .arg(messages.fileName(), messages.errorString()));
    return true;
}

}  // namespace sim
