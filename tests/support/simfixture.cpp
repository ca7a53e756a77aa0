/*
 * Lays out a simulated unit in a temporary folder, points the platform at its root and returns to
 * the unit profile on destruction, while paths and the commands log resolve through that same
 * unit.
 */
#include "simfixture.h"

#include "platform/profile.h"

#include <QFile>

#include <cstdio>

SimFixture::SimFixture()
    : m_unit(m_dir.path())
{
    QString error;
    if (!m_dir.isValid())
        error = QStringLiteral("no temporary folder: %1").arg(m_dir.errorString());
    else
        m_valid = m_unit.init(&error);
    // Either failure leaves m_valid false and returns before the profile switch, so the platform
    // is not pointed at a root without a layout.
    if (!m_valid) {
        std::fprintf(stderr, "The simulated unit could not be laid out: %s\n", qPrintable(error));
        return;
    }
    platform::useSimulationRoot(m_unit.root());
}

SimFixture::~SimFixture()
{
    platform::useUnitProfile();
}

bool SimFixture::isValid() const
{
    return m_valid;
}

QString SimFixture::root() const
{
    return m_unit.root();
}

QString SimFixture::path(const QString& devicePath) const
{
    return m_unit.path(devicePath);
}

sim::SimulatedUnit& SimFixture::unit()
{
    return m_unit;
}

QStringList SimFixture::commandsLog() const
{
    QFile log(path(QStringLiteral("/var/log/commands.log")));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void SimFixture::clearCommandsLog()
{
    QFile::remove(path(QStringLiteral("/var/log/commands.log")));
}
