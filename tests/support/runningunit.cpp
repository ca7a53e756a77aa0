#include "runningunit.h"

#include "sim/controlprotocol.h"

#include <QDeadlineTimer>
#include <QProcessEnvironment>

RunningUnit::RunningUnit(const QString& root, const QString& kolva4)
    : m_root(root)
    , m_kolva4(kolva4)
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

RunningUnit::~RunningUnit()
{
    if (isRunning()) {
        control({QStringLiteral("quit")});
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
}

bool RunningUnit::start(int timeoutMs)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KOLVA_SIM_ROOT"), m_root);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m_process.setProcessEnvironment(environment);
    m_process.start(m_kolva4, {});
    if (!m_process.waitForStarted(timeoutMs))
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired() && isRunning()) {
        if (control({QStringLiteral("state")}, nullptr, 1000))
            return true;
        m_process.waitForFinished(50);
    }
    return false;
}

bool RunningUnit::control(const QStringList& request, QString* reply, int timeoutMs)
{
    QString text;
    const bool ok = sim::sendControlRequest(m_root, request, &text, timeoutMs);
    if (reply)
        *reply = text;
    return ok;
}

QString RunningUnit::ask(const QStringList& request)
{
    QString reply;
    control(request, &reply);
    return reply;
}

bool RunningUnit::waitForExit(int timeoutMs)
{
    return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(timeoutMs);
}

bool RunningUnit::isRunning() const
{
    return m_process.state() != QProcess::NotRunning;
}

int RunningUnit::exitCode() const
{
    if (isRunning() || m_process.exitStatus() != QProcess::NormalExit)
        return -1;
    return m_process.exitCode();
}

QByteArray RunningUnit::output()
{
    return m_process.readAll();
}
