#pragma once
// The control socket of a simulated unit: kolva4-sim connects to it and acts
// on the running application as a finger on the touch screen would (taps,
// drags, keys), or asks what the screen shows (state, widgets, dialog,
// screenshot). Requests are served on the GUI thread from the event loop; a
// verb that acts replies first and then delivers its events, so a tap that
// opens a modal dialog does not hold back the answer.

#include "mainwindow/mainstates.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QLocalServer;
class QLocalSocket;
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

protected:
    // Records the order in which top-level windows are shown: the stacking
    // order of the screen.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What a request comes to: the reply, and what to do once it is written.
    struct Outcome {
        bool ok = false;
        QString text;
        std::function<void()> afterReply;
    };
    struct Connection {
        QByteArray received;
        bool busy = false;  // a request of this connection awaits its reply
    };
    struct Picture {
        QString path;
        QImage image;
    };

    void acceptConnections();
    void receive(QLocalSocket* socket);
    void serveNext(QPointer<QLocalSocket> socket);
    void answer(QPointer<QLocalSocket> socket, const Outcome& outcome);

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
    Outcome dialog() const;
    Outcome screenshot(const QString& fileName) const;
    Outcome quit(QPointer<QLocalSocket> socket);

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
    // A tap at the screen point `global` of `window`, delivered after the reply.
    Outcome tapAt(QWidget* window, QPoint global, const QString& done);
    QString pictureShownBy(const QWidget* widget);

    QWidget* m_window;
    std::function<eMainStates()> m_currentState;
    QLocalServer* m_server;
    QHash<QLocalSocket*, Connection> m_connections;
    QHash<const QObject*, quint64> m_shownAt;  // when each window was last shown
    quint64 m_showCount = 0;
    std::optional<QList<Picture>> m_pictures;  // loaded on first use
};
