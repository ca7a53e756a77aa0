// The service manager's watchdog on the real application: the test listens on
// the notification socket as the service manager would and keeps its deadline.

#include "sim/controlprotocol.h"
#include "tests/support/runningunit.h"
#include "tests/support/simfixture.h"
#include "tests/support/timescale.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QtTest>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <memory>

namespace {

// The service manager's end of NOTIFY_SOCKET: one datagram per notification.
class NotifySocket {
public:
    explicit NotifySocket(const QString& path)
        : m_fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        // An over-long path leaves m_bound false, as a failed socket() does. The `>=` keeps one
        // byte for the closing zero that the zeroed struct supplies: with a sun_path of 108 bytes,
        // 107 still fit.
        if (m_fd < 0 || name.size() >= qsizetype(sizeof(address.sun_path)))
            return;
        std::memcpy(address.sun_path, name.constData(), name.size());
        m_bound = ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~NotifySocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isBound() const { return m_bound; }

    // The next notification's lines, or nothing when none comes within `ms`.
    std::optional<QByteArrayList> next(int ms)
    {
        // A timeout and a failed poll both end as "nothing came".
        pollfd ready{m_fd, POLLIN, 0};
        if (::poll(&ready, 1, ms) != 1)
            return std::nullopt;
        char buffer[4096];
        const ssize_t size = ::recv(m_fd, buffer, sizeof(buffer), 0);
        if (size < 0)
            return std::nullopt;
        // One datagram may carry several lines: "READY=1\nWATCHDOG=1" becomes two entries.
        return QByteArray(buffer, size).split('\n');
    }

    // Waits up to `ms` for a notification holding `line`.
    bool waitFor(const QByteArray& line, int ms)
    {
        // One deadline covers the whole wait, so other notifications cannot prolong it. They are
        // read and dropped: a WATCHDOG=1 that comes while READY=1 is awaited is not seen by a
        // later call. The line must match whole.
        const QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            const std::optional<QByteArrayList> lines = next(int(deadline.remainingTime()));
            if (lines && lines->contains(line))
                return true;
        }
        return false;
    }

private:
    int m_fd;
    bool m_bound = false;
};

// Sets an environment variable for the application the test starts.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const QByteArray& value)
        : m_name(name)
    {
        qputenv(name, value);
    }
    // Removes the variable; a value it had before the test is not put back.
    ~ScopedVariable() { qunsetenv(m_name); }

private:
    // Only the pointer is kept, so the name must outlive this object, as a string literal does.
    const char* m_name;
};

}  // namespace

class TestWatchdog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theRunningApplicationFeedsTheWatchdogWithinItsInterval()
    {
        SimFixture unit;
        NotifySocket manager(unit.path("/run/notify.sock"));
        QVERIFY(manager.isBound());
        const int intervalMs = scaledMs(2000);
        ScopedVariable socket("NOTIFY_SOCKET", QFile::encodeName(unit.path("/run/notify.sock")));
        // The variable counts in microseconds: 2000 ms becomes 2000000. Widening before the
        // multiplication keeps a large scaled interval from overflowing int.
        ScopedVariable interval("WATCHDOG_USEC", QByteArray::number(qint64(intervalMs) * 1000));
        RunningUnit app(unit.root(), KOLVA4_BINARY);
        QVERIFY2(app.start(), app.output().constData());
        QVERIFY2(manager.waitFor("READY=1", scaledMs(20000)), app.output().constData());
        // Each pass gets a fresh interval, counted from the reading of the previous feed.
        for (int fed = 0; fed < 4; ++fed)
            QVERIFY2(manager.waitFor("WATCHDOG=1", intervalMs), qPrintable(QStringLiteral("feed %1").arg(fed)));
        QCOMPARE(app.ask({"state"}), QStringLiteral("eStateLive 0"));
    }

    void aStuckMainLoopLetsTheWatchdogExpire()
    {
        SimFixture unit;
        NotifySocket manager(unit.path("/run/notify.sock"));
        QVERIFY(manager.isBound());
        const int intervalMs = scaledMs(1000);
        ScopedVariable socket("NOTIFY_SOCKET", QFile::encodeName(unit.path("/run/notify.sock")));
        ScopedVariable interval("WATCHDOG_USEC", QByteArray::number(qint64(intervalMs) * 1000));
        RunningUnit app(unit.root(), KOLVA4_BINARY);
        QVERIFY2(app.start(), app.output().constData());
        QVERIFY(manager.waitFor("READY=1", scaledMs(20000)));
        // One feed must be seen before the hang; otherwise the later silence could come from an
        // application that never fed at all.
        QVERIFY(manager.waitFor("WATCHDOG=1", intervalMs));

        bool hung = false;
        QString reply;
        const QString root = unit.root();
        // The request runs on its own thread so that this one can keep timing the notifications
        // meanwhile.
        const std::unique_ptr<QThread> client(QThread::create([&] {
            // Four intervals leave room for a full silent one: if the last feed is read as a 4000
            // ms hang begins, the 1000 ms deadline passes with about 3000 ms to go.
            hung = sim::sendControlRequest(root, {"hang-main-loop", QString::number(4 * intervalMs)}, &reply,
                                           scaledMs(20000));
        }));
        client->start();
        // The service manager's deadline: the interval since the last WATCHDOG=1.
        bool expired = false;
        // A feed still read here restarts the interval. If the client finishes first, `expired`
        // stays false and the check below fails.
        while (!client->isFinished() && !expired)
            expired = !manager.waitFor("WATCHDOG=1", intervalMs);
        QVERIFY2(expired, "the watchdog was fed while the main loop stood still");
        // `hung` and `reply` are written by the client thread, so they are read only after it has
        // ended.
        QVERIFY(client->wait(scaledMs(20000)));
        QVERIFY2(hung, qPrintable(reply));
        QVERIFY2(manager.waitFor("WATCHDOG=1", intervalMs), "the main loop going again feeds the watchdog again");
    }
};

QTEST_GUILESS_MAIN(TestWatchdog)
#include "tst_watchdog.moc"
