// Wi-Fi side of the settings: the hotspot's passphrase and network name in the
// access point's configuration, and the mode and addresses found on wlan0. The
// access point is recognised by its address alone: the hotspot configuration
// gives wlan0 an address containing "5.1".

#include "params.h"

#include "platform/commandrunner.h"
#include "platform/profile.h"
#include "platform/symlinks.h"

#include <QDebug>
#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace {

const QString kHostapdConf = QStringLiteral("/etc/hostapd.conf");
const QString kHotspotScript = QStringLiteral("/home/root/kolva4_app/hotspot.sh");
const QString kInfraScript = QStringLiteral("/home/root/kolva4_app/infra.sh");
const QString kPassphraseKey = QStringLiteral("wpa_passphrase=");

bool readWhole(const QString& devicePath, QByteArray* contents)
{
    QFile file(platform::devicePath(devicePath));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    *contents = file.readAll();
    return true;
}

// The text after the first `marker` at or after `from`, up to (not including)
// `end` or the end of the text; empty when the marker does not follow. `next`
// receives where the search may go on.
QString textAfter(const QString& text, const QString& marker, qsizetype from, QChar end,
                  qsizetype* next = nullptr)
{
    const qsizetype at = text.indexOf(marker, from);
    if (at < 0) {
        if (next)
            *next = from;
        return QString();
    }
    const qsizetype start = at + marker.size();
    qsizetype stop = text.indexOf(end, start);
    if (stop < 0)
        stop = text.size();
    if (next)
        *next = stop;
    return text.mid(start, stop - start);
}

// The access point starts only with a passphrase of 8 to 63 printable ASCII
// characters; the configuration is read line by line.
bool isUsablePassphrase(const QByteArray& passphrase)
{
    if (passphrase.size() < 8 || passphrase.size() > 63)
        return false;
    return std::all_of(passphrase.cbegin(), passphrase.cend(), [](char c) { return c >= ' ' && c <= '~'; });
}

QString commandOutput(const QString& program, const QStringList& arguments = {})
{
    return QString::fromUtf8(platform::runCommand(program, arguments).standardOutput);
}

}  // namespace

void params::GetWIFIHotspotPW()
{
    QByteArray contents;
    if (!readWhole(kHostapdConf, &contents))
        return;
    g_GlobalSystemSettings.WIFIHotSpotPW = textAfter(QString::fromUtf8(contents), kPassphraseKey, 0, u'\n');
}

void params::SetWIFIHotspotPW(QString oldPassword, QString newPassword)
{
    QByteArray contents;
    if (!readWhole(kHostapdConf, &contents))
        return;
    // Only the passphrase's own value changes: a network name or another key that
    // happens to contain the old passphrase stays as it is.
    const QByteArray key = kPassphraseKey.toUtf8();
    const qsizetype keyAt = contents.indexOf(key);
    if (keyAt < 0 || oldPassword.isEmpty())
        return;
    const qsizetype valueStart = keyAt + key.size();
    qsizetype valueEnd = contents.indexOf('\n', valueStart);
    if (valueEnd < 0)
        valueEnd = contents.size();
    QByteArray value = contents.mid(valueStart, valueEnd - valueStart);
    value.replace(oldPassword.toUtf8(), newPassword.toUtf8());
    if (!isUsablePassphrase(value)) {
        qDebug() << "The hotspot passphrase stays: a passphrase has 8 to 63 printable characters";
        return;
    }
    contents.replace(valueStart, valueEnd - valueStart, value);

    // Renamed over the old file, so a power cut never leaves the access point
    // without a configuration; a link in its place is replaced, not written through.
    const QString path = platform::devicePath(kHostapdConf);
    if (!platform::removeSymLink(path))
        return;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return;
    file.write(contents);
    if (!file.commit())
        return;
    GetWIFIHotspotPW();
}

std::optional<params::WlanAddresses> params::wlanAddressesIn(const QString& report)
{
    const qsizetype wlan = report.indexOf(QLatin1String("wlan0"));
    if (wlan <= 0)
        return std::nullopt;
    WlanAddresses addresses;
    qsizetype next = wlan;
    addresses.macAddress = textAfter(report, QStringLiteral("HWaddr "), wlan, u' ', &next);
    addresses.ipAddress = textAfter(report, QStringLiteral("inet addr:"), next, u' ');
    return addresses;
}

QString params::connectedNetworkIn(const QString& report)
{
    return textAfter(report, QStringLiteral("SSID: "), 0, u'\n');
}

void params::GetWifiStatus()
{
    _GlobalSystemSettings& s = g_GlobalSystemSettings;
    if (const std::optional<WlanAddresses> wlan = wlanAddressesIn(commandOutput(QStringLiteral("ifconfig")))) {
        s.WIFImacAddress = wlan->macAddress;
        s.WIFIipAddr = wlan->ipAddress;
    } else {
        s.WIFIipAddr.clear();
    }

    if (s.WIFIipAddr.contains(QLatin1String("5.1"))) {
        s.bWIFIHotSpotActive = 1;
    } else {
        s.bWIFIHotSpotActive = 0;
        const QString link = commandOutput(QStringLiteral("iw"), {QStringLiteral("wlan0"), QStringLiteral("link")});
        s.WIFIConnectedSSID = connectedNetworkIn(link);
    }

    QByteArray contents;
    if (readWhole(kHostapdConf, &contents))
        s.WIFIHotSpotSSID = textAfter(QString::fromUtf8(contents), QStringLiteral("ssid="), 0, u'\n');
}

void params::configureWifi()
{
    platform::runCommand(g_GlobalSystemSettings.bWIFIHotSpotActive == 1 ? kHotspotScript : kInfraScript);
    GetWifiStatus();
}

void params::toggleWifiMode()
{
    _GlobalSystemSettings& s = g_GlobalSystemSettings;
    if (s.bWIFIHotSpotActive == 1) {
        s.bWIFIHotSpotActive = 0;
        platform::runCommand(kInfraScript);
    } else {
        s.bWIFIHotSpotActive = 1;
        platform::runCommand(kHotspotScript);
    }
    GetWifiStatus();
    WriteGlobalSystemSettingsFile(false);
}
