#pragma once
// The control socket of a simulated unit: kolva4-sim connects to it and acts
// on the running application as a finger on the touch screen would (taps,
// drags, keys), or asks what the screen shows (state, what a finger can
// touch, widgets, dialog, screenshot). Requests are served on the GUI thread
// from the event loop, one at a time per connection; a connection that sends
// more than 64 kB ahead of its replies gets an error line and is closed. A
// verb that acts delivers its events first and answers once the application
// has settled: when the GUI thread's event loop has nothing left to do, after
// the handler returned or while a modal dialog it opened waits for a touch.
// wait-state is woken by every state change, so a short state is never missed:
// a state counts as reached when it is the current one or was entered since
// the last acting request or answered wait-state.

#include "mainwindow/mainstates.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;
class QTimer;
class QWidget;

class ControlServer : public QObject {
    Q_OBJECT

public:
    // `window` is the main window; `currentState` tells the main state.
    ControlServer(QWidget* window, std::function<eMainStates()> currentState, QObject* parent = nullptr);
    ~ControlServer() override;

    // Removes a stale socket file first. False (with the reason on stderr)
    // when the socket cannot be served.
    bool listen(const QString& socketPath);

    // The verb and arguments of one request line; false, with the reply's
    // text in `error`, for a line that is not a request of a known verb with
    // the number of arguments it takes.
    static bool readRequest(const QByteArray& line, QStringList* request, QString* error);

public Q_SLOTS:
    // The main window enters `state` (before its entry action runs): wakes
    // the requests waiting for it.
    void stateEntered(eMainStates state);

protected:
    // Records the order in which top-level windows are shown: the stacking
    // order of the screen.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What a request comes to: the reply, and for a verb that acts the
    // events to deliver before it.
    struct Outcome {
        bool ok = false;
        QString text;
        std::function<void()> deliver;
    };
    // An acting request whose reply waits until the application settles.
    struct Settling {
        QPointer<QLocalSocket> socket;
        QString text;
        // Its events have all been handled, or a modal dialog opened while
        // they were and now waits for a touch.
        bool ready = false;
    };
    struct StateWaiter {
        QPointer<QLocalSocket> socket;
        eMainStates wanted;
        QTimer* limit;
    };
    struct Connection {
        QByteArray received;
        bool busy = false;  // a request of this connection awaits its reply
    };
    // A resource picture as the naming of a shown one needs it: its size read
    // from the file's header, the hash of its pixels once it was a candidate.
    struct Picture {
        QString path;
        QSize size;
        std::optional<size_t> hash;
    };

    void acceptConnections();
    void receive(QLocalSocket* socket);
    // Answers `reason` and closes the connection, serving nothing more of it.
    void refuse(QLocalSocket* socket, const QString& reason);
    void serveNext(QPointer<QLocalSocket> socket);
    void answer(QPointer<QLocalSocket> socket, const Outcome& outcome);
    // Delivers the events of an acting request; the reply follows once settled.
    void act(QPointer<QLocalSocket> socket, const Outcome& outcome);
    // Answers, at the event loop's next idle moment, every settled request.
    void answerWhenIdle();
    static int onIdle(void* server);

    Outcome serve(const QStringList& request);
    Outcome click(const QString& name);
    Outcome tap(const QString& x, const QString& y);
    Outcome drag(const QStringList& coordinates);
    Outcome select(const QString& name, const QString& text);
    Outcome key(const QString& name);
    Outcome type(const QString& text);
    Outcome pressKey(const QString& caption);
    Outcome state() const;
    void waitState(QPointer<QLocalSocket> socket, const QStringList& arguments);
    Outcome widget(const QString& name);
    // Every button, list or tree item and drawing area a finger can touch
    // now, one a line: "X,Y DESCRIPTION" with the screen point of its centre.
    Outcome look() const;
    Outcome dialog() const;
    Outcome screenshot(const QString& fileName) const;
    // Blocks the GUI thread for `milliseconds`, as a main loop stuck in a
    // handler would: what the service manager's watchdog is there to notice.
    Outcome hangMainLoop(const QString& milliseconds);
    void quit(QPointer<QLocalSocket> socket);

    // The widget that takes touches: the open modal dialog, else the main window.
    QWidget* touchRoot() const;
    // The visible top-level windows, bottom first: the main window, the others
    // in the order they were shown, the active modal dialog last.
    QList<QWidget*> stackedWindows() const;
    // The window a touch at the screen point `global` lands on; nullptr when a
    // modal dialog is open and the point is outside it. `refusal` says why.
    QWidget* windowAt(QPoint global, QString* refusal) const;
    // Empty when a finger can touch `widget` at its point `local`, else why not.
    QString untouchable(QWidget* widget, QPoint local) const;
    // A tap at the screen point `global` of `window`.
    Outcome tapAt(QWidget* window, QPoint global, const QString& done);
    QString pictureShownBy(const QWidget* widget);

    QWidget* m_window;
    std::function<eMainStates()> m_currentState;
    QLocalServer* m_server;
    QHash<QLocalSocket*, Connection> m_connections;
    QHash<const QObject*, quint64> m_shownAt;  // when each window was last shown
    quint64 m_showCount = 0;
    std::optional<QList<Picture>> m_pictures;  // listed on first use
    QList<std::shared_ptr<Settling>> m_settling;
    unsigned m_idleSource = 0;  // the armed idle callback, 0 when none
    QList<StateWaiter> m_stateWaiters;
    // The states entered since the client last acted or waited for a state:
    // what a wait-state counts as reached besides the current state.
    QList<eMainStates> m_enteredSinceLook;
};
