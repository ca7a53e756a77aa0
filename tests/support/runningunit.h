#pragma once
// The real kolva4 binary running offscreen on a simulated unit, driven through
// its control socket as kolva4-sim drives it. A request or wait that fails
// because the application ended says so. A sanitizer report in its output fails
// the running test with the report's first lines: at that request or wait, or
// else when the unit is destroyed.

#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

// A widget as the reply to `widget NAME` describes it.
struct WidgetView {
    bool found = false;  // false when the unit knows no such widget or the reply is not one
    bool visible = false;
    bool enabled = false;
    QString text;
    QString icon;
    QRect geometry;
};

// The reply `visible=1 enabled=0 text="…" icon=":/…" geometry=x,y,w,h`, with
// text and icon quoted and `\\`, `\"` and `\n` escaped inside the quotes.
WidgetView parseWidgetReply(const QString& reply);

class RunningUnit {
public:
    // `root` is a laid-out simulated unit; `kolva4` the application binary.
    RunningUnit(const QString& root, const QString& kolva4);
    ~RunningUnit();
    RunningUnit(const RunningUnit&) = delete;
    RunningUnit& operator=(const RunningUnit&) = delete;

    // Every time limit below is stretched by scaledMs().

    // Starts the application without waiting for it.
    void launch();
    // Waits until the launched application's control socket answers.
    bool waitUntilAnswering(int timeoutMs = 20000);
    // Waits until the application has read the card (a second after start and
    // a second for the card to settle) and is back in live view, the capture
    // button offered.
    bool waitForCardRead();
    // launch() and waitUntilAnswering().
    bool start(int timeoutMs = 20000);
    // start() and waitForCardRead().
    bool startWithCardRead();
    // One control request; true when the application answered ok.
    bool control(const QStringList& request, QString* reply = nullptr, int timeoutMs = 15000);
    // The reply text alone (the reason, when the application refused).
    QString ask(const QStringList& request);
    // One request that acts on the unit; a refusal is printed with its reason.
    bool act(const QStringList& request);
    bool click(const QString& name);

    WidgetView widget(const QString& name);
    bool visible(const QString& name);
    bool enabled(const QString& name);
    QString textOf(const QString& name);
    QString iconOf(const QString& name);
    // The main state's name, as `eStateLive`.
    QString state();
    // True once `name` is the main state, or was entered since the last acting
    // request or answered waitState, within `ms`.
    bool waitState(const QString& name, int ms = 5000);
    // The open modal dialog's class name, or `none`.
    QString dialog();

    // Ends the application at once (SIGKILL), as a power cut would.
    void kill();
    // Sends `request` and, without waiting for its answer, ends the application
    // `delayUs` microseconds later with SIGKILL, as a power cut ends a unit in
    // the middle of what it does. True once it is gone.
    bool killDuring(const QStringList& request, int delayUs);

    // Waits for the application to end by itself.
    bool waitForExit(int timeoutMs = 10000);
    bool isRunning() const;
    // The application's process id while it runs, else 0.
    qint64 processId() const;
    // The exit code once it ended normally; -1 after a crash or while running.
    int exitCode() const;
    // Everything the application printed so far (standard output and error together).
    QByteArray output();
    // Quits the application and gives the modes of the camera pipelines it
    // built, in order, as "0 4 0", once its buffered output is all there.
    QString cameraPipelinesUntilQuit();

private:
    bool request(const QStringList& request, QString* reply, int timeoutMs);
    // After a failed request or wait `during`: says so when the application has
    // ended, and fails the test with its report if it printed one.
    void explainFailure(const QString& during);
    // Fails the running test once when the output holds a sanitizer report.
    bool failOnSanitizerReport(const QString& context);

    QString m_root;
    QString m_kolva4;
    QProcess m_process;
    QByteArray m_output;
    bool m_reportShown = false;
};
