#pragma once
// The real kolva4 binary running offscreen on a simulated unit, driven through
// its control socket as kolva4-sim drives it.

#include <QProcess>
#include <QString>
#include <QStringList>

class RunningUnit {
public:
    // `root` is a laid-out simulated unit; `kolva4` the application binary.
    RunningUnit(const QString& root, const QString& kolva4);
    ~RunningUnit();
    RunningUnit(const RunningUnit&) = delete;
    RunningUnit& operator=(const RunningUnit&) = delete;

    // Starts the application and waits until its control socket answers.
    bool start(int timeoutMs = 20000);
    // One control request; true when the application answered ok.
    bool control(const QStringList& request, QString* reply = nullptr, int timeoutMs = 15000);
    // The reply text alone (the reason, when the application refused).
    QString ask(const QStringList& request);
    // Waits for the application to end by itself.
    bool waitForExit(int timeoutMs = 10000);
    bool isRunning() const;
    // The exit code once it ended normally; -1 after a crash or while running.
    int exitCode() const;
    // What the application printed (standard output and error together).
    QByteArray output();

private:
    QString m_root;
    QString m_kolva4;
    QProcess m_process;
};
