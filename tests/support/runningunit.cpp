/*
 * Starts the kolva4 binary as a child process, sends it requests over its control socket and turns
 * the text replies into values a test can compare. Requests go through one private method; the
 * public ones build on it and, when a request fails, find out whether the process has ended. The
 * process's output gathers in one growing buffer, which is searched for a sanitizer report after
 * such an end and again on destruction. A test launches the process and waits until it answers
 * before it asks for anything else.
 */
#include "runningunit.h"

#include "sim/controlprotocol.h"
#include "tests/support/sanitizerreport.h"
#include "tests/support/timescale.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QProcessEnvironment>
#include <QTest>

#include <chrono>
#include <thread>

namespace {

// The readers below share the position `at`: each starts where the one before stopped. A literal
// that doesn't match leaves `at` where it was.
bool readLiteral(QStringView reply, qsizetype& at, QLatin1StringView literal)
{
    if (!reply.mid(at).startsWith(literal))
        return false;
    at += literal.size();
    return true;
}

bool readFlag(QStringView reply, qsizetype& at, bool* flag)
{
    if (at >= reply.size() || (reply.at(at) != u'0' && reply.at(at) != u'1'))
        return false;
    *flag = reply.at(at++) == u'1';
    return true;
}

// A quoted text at `at`, its escapes undone.
bool readQuoted(QStringView reply, qsizetype& at, QString* text)
{
    // A caller's text may hold a partial value after false, so it counts only when the whole reply
    // is read.
    if (at >= reply.size() || reply.at(at) != u'"')
        return false;
    ++at;
    while (at < reply.size()) {
        const QChar c = reply.at(at++);
        if (c == u'"')
            return true;
        if (c != u'\\') {
            text->append(c);
            continue;
        }
        // A backslash as the last character has nothing to escape, so the reply was cut short.
        if (at >= reply.size())
            return false;
        const QChar escaped = reply.at(at++);
        if (escaped == u'n')
            text->append(u'\n');
        else if (escaped == u'"' || escaped == u'\\')
            text->append(escaped);
        else
            return false;
    }
    // The reply ended before the closing quote.
    return false;
}

// Geometry comes last in the reply, so it takes all that is left and needs no position back.
// `10,20,300,40` gives a 300 by 40 rectangle at 10,20; a fifth number or trailing words make it
// fail.
bool readGeometry(QStringView reply, qsizetype at, QRect* geometry)
{
    const QList<QStringView> numbers = reply.mid(at).split(u',');
    if (numbers.size() != 4)
        return false;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = numbers.at(i).toInt(&ok);
        if (!ok)
            return false;
    }
    *geometry = QRect(values[0], values[1], values[2], values[3]);
    return true;
}

}  // namespace

WidgetView parseWidgetReply(const QString& reply)
{
    WidgetView view;
    qsizetype at = 0;
    // The order of the fields is fixed, and the first one that doesn't fit stops the reading.
    const bool whole = readLiteral(reply, at, QLatin1StringView("visible=")) && readFlag(reply, at, &view.visible)
        && readLiteral(reply, at, QLatin1StringView(" enabled=")) && readFlag(reply, at, &view.enabled)
        && readLiteral(reply, at, QLatin1StringView(" text=")) && readQuoted(reply, at, &view.text)
        && readLiteral(reply, at, QLatin1StringView(" icon=")) && readQuoted(reply, at, &view.icon)
        && readLiteral(reply, at, QLatin1StringView(" geometry=")) && readGeometry(reply, at, &view.geometry);
    // Fields read before the failure are dropped, so a caller never sees half a widget.
    if (!whole)
        return {};
    view.found = true;
    return view;
}

RunningUnit::RunningUnit(const QString& root, const QString& kolva4)
    : m_root(root)
    , m_kolva4(kolva4)
{
    // Sanitizers print on standard error; merging the channels brings their reports into what
    // output() reads.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

RunningUnit::~RunningUnit()
{
    if (isRunning()) {
        // The answer is ignored: a unit that doesn't quit is killed below after the wait.
        request({QStringLiteral("quit")}, nullptr, 15000);
        if (!m_process.waitForFinished(scaledMs(5000))) {
            m_process.kill();
            m_process.waitForFinished(scaledMs(5000));
        }
    }
    // A leak is reported only as the application ends.
    failOnSanitizerReport(QStringLiteral("kolva4 printed a sanitizer report"));
}

void RunningUnit::launch()
{
    // The child keeps the test's own environment, with only these two variables set over it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KOLVA_SIM_ROOT"), m_root);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m_process.setProcessEnvironment(environment);
    m_process.start(m_kolva4, {});
}

void RunningUnit::kill()
{
    m_process.kill();
    m_process.waitForFinished();
}

bool RunningUnit::waitUntilAnswering(int timeoutMs)
{
    // The start and the first answer each get the full limit, so the whole wait can last twice
    // `timeoutMs`.
    if (!m_process.waitForStarted(scaledMs(timeoutMs)))
        return false;
    const QDeadlineTimer deadline(scaledMs(timeoutMs));
    while (!deadline.hasExpired() && isRunning()) {
        // Uses request() rather than control(), because failed attempts are expected until the
        // socket is there.
        if (request({QStringLiteral("state")}, nullptr, 1000))
            return true;
        // Serves as the pause between attempts and lets QProcess notice an early end, which stops
        // the loop.
        m_process.waitForFinished(50);
    }
    explainFailure(QStringLiteral("start"));
    return false;
}

bool RunningUnit::waitForCardRead()
{
    // The order matters: live view may already be the state before the card is read, so waiting
    // for it first would prove nothing.
    return waitState(QStringLiteral("eStateSDCardInserted")) && waitState(QStringLiteral("eStateLive"))
           && enabled(QStringLiteral("btn_menu_Capture"));
}

bool RunningUnit::start(int timeoutMs)
{
    launch();
    return waitUntilAnswering(timeoutMs);
}

bool RunningUnit::startWithCardRead()
{
    return start() && waitForCardRead();
}

bool RunningUnit::request(const QStringList& request, QString* reply, int timeoutMs)
{
    QString text;
    // The text is handed on after a failure too, since it may carry the reason for a refusal.
    const bool ok = sim::sendControlRequest(m_root, request, &text, scaledMs(timeoutMs));
    if (reply)
        *reply = text;
    return ok;
}

bool RunningUnit::control(const QStringList& request, QString* reply, int timeoutMs)
{
    if (this->request(request, reply, timeoutMs))
        return true;
    explainFailure(request.join(QLatin1Char(' ')));
    return false;
}

void RunningUnit::explainFailure(const QString& during)
{
    // The socket closes an instant before the end of the process is seen.
    if (isRunning() && !m_process.waitForFinished(50))
        return;
    const QString end = m_process.exitStatus() == QProcess::CrashExit
        ? QStringLiteral("crashed")
        : QStringLiteral("exit code %1").arg(m_process.exitCode());
    const QString context = QStringLiteral("kolva4 ended during %1 (%2)").arg(during, end);
    if (!failOnSanitizerReport(context))
        qWarning("%s", qPrintable(context));
}

bool RunningUnit::failOnSanitizerReport(const QString& context)
{
    // True here also keeps explainFailure() from adding a warning about an end already reported.
    if (m_reportShown)
        return true;
    const QString report = firstSanitizerReport(output());
    if (report.isEmpty())
        return false;
    m_reportShown = true;
    // qFail() records the failure but doesn't leave the test function, so the callers carry on and
    // return as usual.
    QTest::qFail(qPrintable(context + QLatin1Char('\n') + report), __FILE__, __LINE__);
    return true;
}

QString RunningUnit::ask(const QStringList& request)
{
    QString reply;
    control(request, &reply);
    return reply;
}

bool RunningUnit::act(const QStringList& request)
{
    QString reply;
    if (control(request, &reply))
        return true;
    qWarning("%s: %s", qPrintable(request.join(QLatin1Char(' '))), qPrintable(reply));
    return false;
}

bool RunningUnit::click(const QString& name)
{
    return act({QStringLiteral("click"), name});
}

WidgetView RunningUnit::widget(const QString& name)
{
    QString reply;
    if (!control({QStringLiteral("widget"), name}, &reply)) {
        qWarning("widget %s: %s", qPrintable(name), qPrintable(reply));
        return {};
    }
    const WidgetView view = parseWidgetReply(reply);
    if (!view.found)
        qWarning("widget %s: unreadable reply %s", qPrintable(name), qPrintable(reply));
    return view;
}

// False for an unknown widget or a failed request as well as for a hidden one; widget() prints
// which of these failures it was.
bool RunningUnit::visible(const QString& name)
{
    return widget(name).visible;
}

bool RunningUnit::enabled(const QString& name)
{
    return widget(name).enabled;
}

QString RunningUnit::textOf(const QString& name)
{
    return widget(name).text;
}

QString RunningUnit::iconOf(const QString& name)
{
    return widget(name).icon;
}

QString RunningUnit::state()
{
    // Only the first word of the reply is the state's name.
    return ask({QStringLiteral("state")}).section(QLatin1Char(' '), 0, 0);
}

bool RunningUnit::waitState(const QString& name, int ms)
{
    QString reply;
    // The unit's own limit is the stretched one; the socket waits a little longer.
    if (control({QStringLiteral("wait-state"), name, QString::number(scaledMs(ms))}, &reply, ms + 5000))
        return true;
    qInfo("wait-state %s: %s", qPrintable(name), qPrintable(reply));
    return false;
}

QString RunningUnit::dialog()
{
    return ask({QStringLiteral("dialog")});
}

// Uses a socket of its own because request() would wait for the answer. The delay starts once the
// request has been written out.
bool RunningUnit::killDuring(const QStringList& request, int delayUs)
{
    QLocalSocket socket;
    socket.connectToServer(sim::controlSocketPath(m_root));
    if (!socket.waitForConnected(scaledMs(5000)))
        return false;
    socket.write(sim::encodeControlRequest(request));
    if (!socket.waitForBytesWritten(scaledMs(5000)))
        return false;
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
    m_process.kill();
    return m_process.waitForFinished(scaledMs(5000));
}

bool RunningUnit::waitForExit(int timeoutMs)
{
    // waitForFinished() returns false for a process that has already ended, so that case is
    // checked first.
    return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(scaledMs(timeoutMs));
}

bool RunningUnit::isRunning() const
{
    return m_process.state() != QProcess::NotRunning;
}

qint64 RunningUnit::processId() const
{
    return m_process.processId();
}

int RunningUnit::exitCode() const
{
    if (isRunning() || m_process.exitStatus() != QProcess::NormalExit)
        return -1;
    return m_process.exitCode();
}

QByteArray RunningUnit::output()
{
    // readAll() takes the bytes out of the process, so they are kept here; a report that arrives
    // in two pieces is still found whole.
    m_output += m_process.readAll();
    return m_output;
}

QString RunningUnit::cameraPipelinesUntilQuit()
{
    control({QStringLiteral("quit")});
    if (!waitForExit())
        return QStringLiteral("still running");
    QStringList modes;
    const QByteArray marker = "[CREATED][PLAYING] mode ";
    const QByteArray all = output();
    // Takes the one character after each marker: modes 0, 4 and 0 in the output give `0 4 0`.
    for (qsizetype at = all.indexOf(marker); at >= 0; at = all.indexOf(marker, at + 1))
        modes << QString::fromLatin1(all.mid(at + marker.size(), 1));
    return modes.join(QLatin1Char(' '));
}
