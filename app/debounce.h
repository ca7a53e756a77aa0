#pragma once
// The application object. It sees every input event of the application: the
// power key starts the orderly shutdown, and every touch restarts the auto
// power-off countdown. It never consumes an event. While the unit is at work
// without a touch (a host on the card, a recording, a watched stream) the
// countdown is held.

#include <QApplication>
#include <QTimer>

class params;

class debounce : public QApplication {
    Q_OBJECT

public:
    debounce(int& argc, char** argv);

    void init();
    void stopAutoShutdownTimer();
    // The countdown, for the tools page and for tests of its state.
    const QTimer& autoShutdownTimer() const { return m_AutoShutdownTimer; }

Q_SIGNALS:
    void ProcessSystemShutdown();

public Q_SLOTS:
    void onInitAutoShutdownTimer();
    void onresetAutoShutdownTimer();
    // Held, the countdown stops and nothing starts it; released, it starts
    // again at full length.
    void holdAutoShutdown(bool held);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private Q_SLOTS:
    void AutoShutDownExpired();

private:
    int countdownMs() const;

    params* m_pParams = nullptr;
    QTimer m_AutoShutdownTimer;
    bool m_held = false;
};
