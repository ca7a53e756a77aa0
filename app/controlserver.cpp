/*
 * Lets a client on a local socket operate and inspect the running Qt interface, with one reply for
 * each request line. Received bytes collect per connection, serveNext() takes one line at a time,
 * and the handlers return an Outcome that holds either a finished reply or a `deliver` function
 * with the input events to send. Outcomes with events go through act(), which queues a Settling
 * entry, runs the events and leaves the reply to a GLib idle callback, so that the client hears
 * back after the interface has reacted. Waiting for a state runs beside this: stateEntered() must
 * be told of each entry, and it either ends a waiter or remembers the state for the next wait.
 * Modal dialogs run nested event loops inside the delivered events, which is why sockets and
 * widgets are held by QPointer and why the shared lists are changed before control is handed on.
 */
#include "controlserver.h"
#include "heapinuse.h"

#include "dialogs/keyboardwidget.h"
#include "sim/controlprotocol.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsView>
#include <QIcon>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaEnum>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <QWidget>

#include <glib.h>

#include <algorithm>
#include <cstdio>

namespace {

// The last step multiplies by kDragSteps and divides by it again, so the final move lands exactly
// on the end point whatever this number is.
constexpr int kDragSteps = 10;
// A request is a line of a few hundred bytes at most. What a connection sent
// and is not served yet is held up to this size: more, and the connection is
// told so and closed, so that no client can take the unit's memory.
constexpr qsizetype kMaxWaitingBytes = 64 * 1024;
// The ":/" prefix makes this a folder of the Qt resources built into the program, not of the file
// system.
const QString kPictureFolder = QStringLiteral(":/MyGraphicResources/graphics/");
// Pictures are compared in the format a pixmap keeps them in, so that a
// picture and its pixmap compare equal pixel for pixel.
constexpr QImage::Format kPictureFormat = QImage::Format_ARGB32_Premultiplied;

// A widget as a reply names it: its object name; the viewport of a list,
// tree or graphics view after its view; another unnamed or internal widget by
// its class and the named widget it is in.
QString describe(const QWidget* widget)
{
    // Names that begin with "qt_" are given by Qt to its own helper widgets, such as
    // "qt_scrollarea_viewport". They repeat all over the interface, so they count here as no name.
    const QString name = widget->objectName();
    if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")))
        return name;
    // The view may itself be unnamed, so it is described by the same rules: the viewport of a
    // named list "files" becomes "viewport of files".
    if (const auto* area = qobject_cast<const QAbstractScrollArea*>(widget->parentWidget());
        area && area->viewport() == widget)
        return QStringLiteral("viewport of %1").arg(describe(area));
    const QString what = QString::fromLatin1(widget->metaObject()->className());
    // Walks outwards to the nearest named ancestor; when none has a usable name, the class name
    // alone is returned.
    for (const QWidget* outer = widget->parentWidget(); outer; outer = outer->parentWidget()) {
        if (!outer->objectName().isEmpty() && !outer->objectName().startsWith(QLatin1String("qt_")))
            return QStringLiteral("%1 in %2").arg(what, outer->objectName());
    }
    return what;
}

// A main state as the replies name it: "eStateLive 0".
QString stateText(eMainStates state)
{
    return QStringLiteral("%1 %2").arg(QLatin1String(mainStateName(state))).arg(int(state));
}

QString className(const QObject* object)
{
    return QString::fromLatin1(object->metaObject()->className());
}

// The widget of that name under `root` (or `root` itself); a visible one
// when names repeat on pages of which only one is shown.
QWidget* findNamed(QWidget* root, const QString& name)
{
    // findChildren() searches all levels below root but leaves out root itself, hence the separate
    // test that puts root first.
    QList<QWidget*> candidates = root->findChildren<QWidget*>(name);
    if (root->objectName() == name)
        candidates.prepend(root);
    const auto visible = std::find_if(candidates.cbegin(), candidates.cend(),
                                      [](const QWidget* widget) { return widget->isVisible(); });
    // With no visible match the first hidden one is returned, so that callers can report it as
    // hidden rather than unknown. value(0) gives a null pointer when the list is empty.
    return visible != candidates.cend() ? *visible : candidates.value(0);
}

// Both texts must be whole decimal integers: "12" and "-3" pass, while "12px" or an empty text
// gives no point. Whether the point lies on the screen is left to windowAt().
std::optional<QPoint> parsePoint(const QString& x, const QString& y)
{
    bool xOk = false;
    bool yOk = false;
    const QPoint point(x.toInt(&xOk, 10), y.toInt(&yOk, 10));
    if (!xOk || !yOk)
        return std::nullopt;
    return point;
}

QString pointText(QPoint point)
{
    return QStringLiteral("%1,%2").arg(point.x()).arg(point.y());
}

// The one screen point is translated for the target and for its window, so the three positions in
// the event agree. sendEvent() calls the handlers directly, so by the time this returns they have
// run and the target may have been deleted.
void sendMouse(QWidget* target, QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    const QPointF screenPoint(global);
    QMouseEvent event(type, target->mapFromGlobal(screenPoint), target->window()->mapFromGlobal(screenPoint),
                      screenPoint, button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

// A press gives focus as on the screen: to the first widget, from the pressed
// one outwards, that takes focus by a click.
void giveFocus(QWidget* pressed)
{
    // The walk ends at a window's edge, as focus must not jump to the window behind a dialog. It
    // also ends at a widget that already has the focus, which then keeps it.
    for (QWidget* widget = pressed; widget; widget = widget->parentWidget()) {
        if (widget->isEnabled() && (widget->focusPolicy() & Qt::ClickFocus) == Qt::ClickFocus) {
            widget->setFocus(Qt::MouseFocusReason);
            return;
        }
        if (widget->isWindow() || widget->hasFocus())
            return;
    }
}

// Press and release at the screen point `global`, as one touch.
void deliverTap(QPointer<QWidget> target, QPoint global)
{
    if (!target)
        return;
    // Focus moves before the press, so a field being left handles its focus-out first. Handlers of
    // the focus change or of the press can delete the target, therefore the pointer is tested
    // again before each event.
    giveFocus(target);
    if (target)
        sendMouse(target, QEvent::MouseButtonPress, global, Qt::LeftButton, Qt::LeftButton);
    if (target)
        sendMouse(target, QEvent::MouseButtonRelease, global, Qt::LeftButton, Qt::NoButton);
}

// Gives an empty text for widget classes not tested here, and likewise for a label that shows a
// picture instead of text.
QString textShownBy(const QWidget* widget)
{
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (const auto* lineEdit = qobject_cast<const QLineEdit*>(widget))
        return lineEdit->text();
    if (const auto* textEdit = qobject_cast<const QTextEdit*>(widget))
        return textEdit->toPlainText();
    if (const auto* plainTextEdit = qobject_cast<const QPlainTextEdit*>(widget))
        return plainTextEdit->toPlainText();
    // A bar's text is its value, whether or not the bar draws it.
    if (const auto* bar = qobject_cast<const QProgressBar*>(widget))
        return QString::number(bar->value());
    return {};
}

// A text in double quotes that stays on one line.
QString quoted(QString text)
{
    // Backslashes are doubled first. In the other order the backslash put before a quote would be
    // doubled too, and the quote would end the text early.
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char('"'), QLatin1String("\\\""));
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The picture a button's icon or a label's pixmap shows, at its own size.
QImage imageShownBy(const QWidget* widget)
{
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        const QIcon icon = button->icon();
        const QIcon::State state = button->isChecked() ? QIcon::On : QIcon::Off;
        // A checked button may have an icon without pictures of its own for the On state; the
        // sizes of the Off state then serve, and QIcon chooses the picture to draw.
        QList<QSize> sizes = icon.availableSizes(QIcon::Normal, state);
        if (sizes.isEmpty())
            sizes = icon.availableSizes(QIcon::Normal, QIcon::Off);
        // The device pixel ratio is fixed at 1.0 so that a scaled screen does not enlarge the
        // picture, which has to match a stored one pixel for pixel.
        return sizes.isEmpty() ? QImage() : icon.pixmap(sizes.first(), 1.0, QIcon::Normal, state).toImage();
    }
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->pixmap().toImage();
    return {};
}

// A hash of a picture's pixels; its rows have no padding in kPictureFormat.
size_t pixelHash(const QImage& image)
{
    // A null image has no bits to read and hashes to 0. Equal hashes do not prove equal pictures,
    // so pictureShownBy() compares the pixels as well.
    return image.isNull() ? 0 : qHashBits(image.constBits(), size_t(image.sizeInBytes()));
}

// The item showing `text` under `parent`, searched depth first through
// every column and every level.
QModelIndex findItem(const QAbstractItemModel* model, const QModelIndex& parent, const QString& text)
{
    // When a text repeats, the first in search order wins: the cells of a row, then everything
    // below that row, then the next row. The comparison is exact and case-sensitive.
    for (int row = 0; row < model->rowCount(parent); ++row) {
        for (int column = 0; column < model->columnCount(parent); ++column) {
            const QModelIndex index = model->index(row, column, parent);
            if (index.data(Qt::DisplayRole).toString() == text)
                return index;
        }
        // Children are looked for under column 0 alone, where Qt's models and tree views keep them
        // by convention.
        const QModelIndex found = findItem(model, model->index(row, 0, parent), text);
        if (found.isValid())
            return found;
    }
    return {};
}

// The on-screen keyboard, when it is the open modal dialog.
keyboardWidget* openKeyboard()
{
    return qobject_cast<keyboardWidget*>(QApplication::activeModalWidget());
}

// The keys a person presses to type `text` on `keyboard` from its present
// mode: for each character the fewest mode keys (shift, ?123) that reach a
// page where a shown key types it, then that key. Nothing when a character is
// on no page; `missing` tells which.
std::optional<QList<int>> keysTyping(const keyboardWidget& keyboard, const QString& text, QChar* missing)
{
    // A step of the search: a keyboard mode and the mode keys that lead to it from where the
    // previous character left the keyboard.
    struct Route {
        eKeyboardState state;
        QList<int> keys;
    };
    // Collects key indices over the whole text. An empty text needs no key and gives an empty
    // list, which is a success and not the same as no value.
    QList<int> presses;
    eKeyboardState state = keyboard.keyboardState();
    for (const QChar character : text) {
        // A breadth-first search that starts afresh for each character. `routes` is its queue and
        // grows while it is read, so routes with fewer mode keys come first. If the character is
        // one mode key away, the start entry with 0 keys fails, the entry with 1 key succeeds, and
        // `presses` grows by 2.
        QList<Route> routes{{state, {}}};
        // Modes already queued are not queued again. This is what ends the search on keyboards
        // where mode keys lead back to each other.
        QList<eKeyboardState> reached{state};
        bool found = false;
        for (qsizetype next = 0; next < routes.size() && !found; ++next) {
            // Copied rather than referenced, because appending to `routes` below can move its
            // elements in memory.
            const Route route = routes.at(next);
            for (int key = 0; key < keyboard.keyCount() && !found; ++key) {
                if (keyboard.characterTypedIn(key, route.state) != character)
                    continue;
                presses += route.keys;
                presses.append(key);
                // The next character is searched from the mode this key leaves behind, since
                // typing a character may itself change the page.
                state = keyboard.stateAfterKey(key, route.state);
                found = true;
            }
            for (int key = 0; key < keyboard.keyCount() && !found; ++key) {
                const eKeyboardState after = keyboard.stateAfterKey(key, route.state);
                // A key extends the search only if it is shown in this mode, types nothing and
                // leads to a mode not reached yet. A key that types a character is excluded, as
                // pressing it on the way would add an unwanted character.
                if (!keyboard.keyShownIn(key, route.state) || !keyboard.characterTypedIn(key, route.state).isNull()
                    || reached.contains(after))
                    continue;
                reached.append(after);
                routes.append({after, route.keys + QList<int>{key}});
            }
        }
        if (!found) {
            *missing = character;
            return std::nullopt;
        }
    }
    return presses;
}

// The caption must match exactly, including case, and hidden or disabled buttons are passed over.
// The first match is returned, or null.
QPushButton* keyWithCaption(QWidget* keyboard, const QString& caption)
{
    const QList<QPushButton*> keys = keyboard->findChildren<QPushButton*>();
    const auto key = std::find_if(keys.cbegin(), keys.cend(), [&caption](const QPushButton* button) {
        return button->isVisible() && button->isEnabled() && button->text() == caption;
    });
    return key != keys.cend() ? *key : nullptr;
}

}  // namespace

// The filter on the application object lets eventFilter() notice when windows are shown. Windows
// shown before this point have no recorded number and sort below the recorded ones. Nothing is
// served until listen() succeeds.
ControlServer::ControlServer(QWidget* window, std::function<eMainStates()> currentState, QObject* parent)
    : QObject(parent)
    , m_window(window)
    , m_currentState(std::move(currentState))
    , m_server(new QLocalServer(this))
{
    connect(m_server, &QLocalServer::newConnection, this, &ControlServer::acceptConnections);
    qApp->installEventFilter(this);
}

ControlServer::~ControlServer()
{
    // The pending idle source holds a bare pointer to this object, so it has to be removed here,
    // or GLib would call onIdle() on a destroyed server.
    qApp->removeEventFilter(this);
    if (m_idleSource != 0)
        g_source_remove(m_idleSource);
}

bool ControlServer::listen(const QString& socketPath)
{
    // Replies wait for the idle moment of GLib's main loop, which only runs
    // the GUI thread's events when Qt's event dispatcher is GLib's.
    if (!QAbstractEventDispatcher::instance()->inherits("QEventDispatcherGlib")) {
        std::fprintf(stderr, "Control socket %s cannot be served: the event loop is not GLib's\n",
                     qPrintable(socketPath));
        return false;
    }
    // A socket file left behind by a process that ended abruptly would make listen() fail because
    // the address is in use.
    QLocalServer::removeServer(socketPath);
    if (m_server->listen(socketPath))
        return true;
    std::fprintf(stderr, "Control socket %s cannot be served: %s\n", qPrintable(socketPath),
                 qPrintable(m_server->errorString()));
    return false;
}

// Only observes: it returns false on each path, so events reach their receivers unchanged. It
// keeps the show order that stackedWindows() sorts by and releases replies held up by a dialog.
bool ControlServer::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
        // Tested before the insert below, so a window that is hidden and shown again gets a single
        // connection. The entry must go when the window dies, as a new window could be created at
        // the same address.
        if (!m_shownAt.contains(watched))
            connect(watched, &QObject::destroyed, this, [this](QObject* gone) { m_shownAt.remove(gone); });
        // Showing a window again moves it to the top: if A is shown, then B, then A again, the
        // numbers are A 3 and B 2. The count starts its entries above 0, the value that an
        // unrecorded window reads as.
        m_shownAt.insert(watched, ++m_showCount);
        // A handler that opened a modal dialog now waits in the dialog's loop.
        if (static_cast<QWidget*>(watched)->isModal()) {
            for (const std::shared_ptr<Settling>& settling : std::as_const(m_settling))
                settling->ready = true;
            if (!m_settling.isEmpty())
                answerWhenIdle();
        }
    }
    return false;
}

// Ends the waits for this state. An entry that nobody waits for stays in m_enteredSinceLook, where
// a later waitState() finds it even if the state has been left by then.
void ControlServer::stateEntered(eMainStates state)
{
    m_enteredSinceLook.append(state);
    // The position advances only past a waiter that stays, because removeAt() moves the next one
    // into the current place.
    for (qsizetype at = 0; at < m_stateWaiters.size();) {
        // A copy, since the element in the list is gone after removeAt() while its socket and
        // timer are still needed.
        const StateWaiter waiter = m_stateWaiters.at(at);
        if (waiter.wanted != state) {
            ++at;
            continue;
        }
        m_stateWaiters.removeAt(at);
        // Deleting the timer emits destroyed(), whose handler from waitState() searches
        // m_stateWaiters for it. The waiter has been removed already, so that handler leaves the
        // list as it is.
        delete waiter.limit;
        // The entry has been reported to a client now and must not satisfy the next wait as well.
        m_enteredSinceLook.clear();
        // Answered once the state's entry action, which runs after this
        // signal, has shown its screen.
        const auto settling = std::make_shared<Settling>();
        settling->socket = waiter.socket;
        settling->text = stateText(state);
        settling->ready = true;
        m_settling.append(settling);
        answerWhenIdle();
    }
}

void ControlServer::acceptConnections()
{
    // One signal may stand for several connections, so the queue is emptied until it returns null.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        m_connections.insert(socket, Connection());
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { receive(socket); });
        // The entry goes at once and the socket later. A queued serveNext() that still sees the
        // living socket then finds no connection and returns.
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            m_connections.remove(socket);
            socket->deleteLater();
        });
        // Bytes that arrived before the connection to readyRead was made may not be announced
        // again, so they are fetched here.
        if (socket->bytesAvailable() > 0)
            receive(socket);
    }
}

void ControlServer::receive(QLocalSocket* socket)
{
    // A socket that was refused has no entry any more; what it still sends is ignored.
    const auto connection = m_connections.find(socket);
    if (connection == m_connections.end())
        return;
    connection->received += socket->readAll();
    // Counts unserved bytes, including a last line that has no newline yet. Exactly 65536 bytes
    // are accepted and 65537 are refused.
    if (connection->received.size() > kMaxWaitingBytes) {
        refuse(socket, QStringLiteral("more than %1 bytes of requests waiting").arg(kMaxWaitingBytes));
        return;
    }
    // Served from the event loop rather than from readyRead, which a socket
    // does not emit again while a slot of it runs a nested event loop.
    QMetaObject::invokeMethod(this, [this, socket = QPointer(socket)] { serveNext(socket); }, Qt::QueuedConnection);
}

// Removing the entry first stops both receive() and serveNext() for this socket and invalidates
// iterators to it, so receive() returns straight after the call. disconnectFromServer() closes the
// socket only once the pending reply is written.
void ControlServer::refuse(QLocalSocket* socket, const QString& reason)
{
    m_connections.remove(socket);
    socket->write(sim::encodeControlReply({false, reason}));
    socket->flush();
    socket->disconnectFromServer();
}

void ControlServer::serveNext(QPointer<QLocalSocket> socket)
{
    if (!socket)
        return;
    // One request at a time for each connection keeps replies in the order of the requests. While
    // one is busy this returns at once, and answer() later queues the next call.
    const auto connection = m_connections.find(socket.data());
    if (connection == m_connections.end() || connection->busy)
        return;
    // Without a newline the request is still incomplete and stays in the buffer. With "state\nlo"
    // received, "state" is served and "lo" waits for its remainder.
    const qsizetype end = connection->received.indexOf('\n');
    if (end < 0)
        return;
    const QByteArray line = connection->received.left(end);
    connection->received.remove(0, end + 1);
    // Set before anything is served, because a handler may run a nested event loop in which this
    // method is called again for the same socket. answer() clears it.
    connection->busy = true;

    QStringList request;
    QString error;
    if (!readRequest(line, &request, &error)) {
        answer(socket, {false, error, {}});
        return;
    }
    const QString& verb = request.first();
    const QStringList arguments = request.mid(1);
    // This verb and "quit" are handled apart from serve() because they send their reply
    // themselves, possibly much later, and so need the socket.
    if (verb == QLatin1String("wait-state")) {
        waitState(socket, arguments);
        return;
    }
    if (verb == QLatin1String("quit")) {
        quit(socket);
        return;
    }
    const Outcome outcome = serve(request);
    // With `deliver` set nothing has happened in the interface yet, and act() will send the
    // events. Without it the reply is complete, be it a result or a refusal.
    if (outcome.deliver)
        act(socket, outcome);
    else
        answer(socket, outcome);
}

bool ControlServer::readRequest(const QByteArray& line, QStringList* request, QString* error)
{
    if (!sim::decodeControlRequest(line, request, error))
        return false;
    const QString& verb = request->first();
    const sim::ControlVerb* known = sim::findControlVerb(verb);
    if (!known) {
        *error = QStringLiteral("unknown verb \"%1\"").arg(verb);
        return false;
    }
    const qsizetype arguments = request->size() - 1;
    // The handlers index their arguments without checking and rely on this test. For a verb with a
    // minimum of 1 and a maximum of 2, a request of three words passes and one of four gets the
    // usage text.
    if (arguments < known->minArguments || arguments > known->maxArguments) {
        *error = QStringLiteral("usage: %1 %2").arg(verb, QLatin1String(known->arguments)).trimmed();
        return false;
    }
    return true;
}

// Each normal reply passes here, as it also frees the connection for its next request. A missed
// call would leave the connection busy for good.
void ControlServer::answer(QPointer<QLocalSocket> socket, const Outcome& outcome)
{
    if (!socket)
        return;
    socket->write(sim::encodeControlReply({outcome.ok, outcome.text}));
    socket->flush();
    // Looked up anew, since the client may have hung up while the request ran and taken its entry
    // with it.
    if (const auto connection = m_connections.find(socket.data()); connection != m_connections.end())
        connection->busy = false;
    // Requests that arrived during the last one found the connection busy and were left in the
    // buffer; this call picks them up. Queueing it lets the present call stack unwind first.
    QMetaObject::invokeMethod(this, [this, socket] { serveNext(socket); }, Qt::QueuedConnection);
}

void ControlServer::act(QPointer<QLocalSocket> socket, const Outcome& outcome)
{
    // Cleared before the events go out, so a following wait-state counts states that this action
    // caused and not older ones.
    m_enteredSinceLook.clear();
    const auto settling = std::make_shared<Settling>();
    settling->socket = socket;
    settling->text = outcome.text;
    // Must be in the list before the events run: if one opens a modal dialog, eventFilter() marks
    // the listed entries as ready, and the reply can leave while deliver() has not returned.
    m_settling.append(settling);
    // The events may open a modal dialog and run its event loop here; the
    // reply then leaves from inside that loop.
    outcome.deliver();
    // If a dialog has already led to the reply, the entry is out of m_settling and this has no
    // effect on it; the shared pointer keeps it valid until here.
    settling->ready = true;
    answerWhenIdle();
}

// One idle source serves all waiting entries. Calling this again before it has run adds no second
// one.
void ControlServer::answerWhenIdle()
{
    // At idle priority GLib runs the callback only once no posted event,
    // socket, timer or bus message of a higher priority is ready.
    if (m_idleSource == 0)
        m_idleSource = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, &ControlServer::onIdle, this, nullptr);
}

int ControlServer::onIdle(void* server)
{
    auto* self = static_cast<ControlServer*>(server);
    // Reset first, because the return value ends this source. An answerWhenIdle() from here on
    // must be able to install a new one.
    self->m_idleSource = 0;
    // Works on a copy, as entries are taken out of m_settling during the loop.
    const QList<std::shared_ptr<Settling>> settling = self->m_settling;
    for (const std::shared_ptr<Settling>& request : settling) {
        // An entry whose events are still being delivered stays in the list; act() asks for
        // another idle call when they are done.
        if (!request->ready)
            continue;
        self->m_settling.removeOne(request);
        self->answer(request->socket, {true, request->text, {}});
    }
    return G_SOURCE_REMOVE;
}

// Picks the handler for a verb whose argument count readRequest() has checked. A verb that the
// protocol knows but that has no branch here falls through to the refusal at the end.
ControlServer::Outcome ControlServer::serve(const QStringList& request)
{
    const QString& verb = request.first();
    const QStringList arguments = request.mid(1);
    if (verb == QLatin1String("click"))
        return click(arguments.at(0));
    if (verb == QLatin1String("tap"))
        return tap(arguments.at(0), arguments.at(1));
    if (verb == QLatin1String("drag"))
        return drag(arguments);
    if (verb == QLatin1String("select"))
        return select(arguments.at(0), arguments.at(1));
    if (verb == QLatin1String("key"))
        return key(arguments.at(0));
    if (verb == QLatin1String("type"))
        return type(arguments.at(0));
    if (verb == QLatin1String("press-key"))
        return pressKey(arguments.at(0));
    if (verb == QLatin1String("state"))
        return state();
    if (verb == QLatin1String("look"))
        return look();
    if (verb == QLatin1String("widget"))
        return widget(arguments.at(0));
    if (verb == QLatin1String("dialog"))
        return dialog();
    if (verb == QLatin1String("screenshot"))
        return screenshot(arguments.at(0));
    if (verb == QLatin1String("heap"))
        return {true, QString::number(heapInUse()), {}};
    if (verb == QLatin1String("hang-main-loop"))
        return hangMainLoop(arguments.at(0));
    return {false, QStringLiteral("the application does not serve \"%1\"").arg(verb), {}};
}

// An open modal dialog blocks input to the other windows, so names are looked up in it instead of
// the main window.
QWidget* ControlServer::touchRoot() const
{
    QWidget* modal = QApplication::activeModalWidget();
    return modal ? modal : m_window;
}

// The visible windows from bottom to top: the main window, the others by when they were last
// shown, then the modal dialog. With popups numbered 4 and 7 the order is main, 4, 7, dialog.
// windowAt() reads it backwards and screenshot() paints it forwards.
QList<QWidget*> ControlServer::stackedWindows() const
{
    QWidget* modal = QApplication::activeModalWidget();
    QList<QWidget*> windows;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != m_window && window != modal && window->isVisible() && window->windowType() != Qt::Desktop)
            windows.append(window);
    }
    // Windows without a recorded number read as 0 and come first; the stable sort keeps such ties
    // in the order Qt lists them.
    std::stable_sort(windows.begin(), windows.end(), [this](const QWidget* a, const QWidget* b) {
        return m_shownAt.value(a) < m_shownAt.value(b);
    });
    if (m_window->isVisible())
        windows.prepend(m_window);
    if (modal)
        windows.append(modal);
    return windows;
}

// Returns the window that a touch at this screen point reaches, or null with the reason in
// `refusal`. A modal dialog is asked alone, so a point beside it is refused even if another window
// lies there.
QWidget* ControlServer::windowAt(QPoint global, QString* refusal) const
{
    if (QWidget* modal = QApplication::activeModalWidget()) {
        if (modal->geometry().contains(global))
            return modal;
        *refusal = QStringLiteral("%1 is outside the open dialog %2, which takes every touch")
                       .arg(pointText(global), className(modal));
        return nullptr;
    }
    const QList<QWidget*> windows = stackedWindows();
    // Searched from the end, which is the top of the stack, so the uppermost window at the point
    // wins.
    const auto top = std::find_if(windows.crbegin(), windows.crend(),
                                  [global](const QWidget* window) { return window->geometry().contains(global); });
    if (top != windows.crend())
        return *top;
    *refusal = QStringLiteral("nothing is on the screen at %1").arg(pointText(global));
    return nullptr;
}

// Returns the reason why a touch at `local` would miss the widget, or an empty text when it
// arrives. Only the widget's own window is examined; look() asks windowAt() about windows that lie
// above it.
QString ControlServer::untouchable(QWidget* widget, QPoint local) const
{
    const QString name = describe(widget);
    if (!widget->isVisible())
        return QStringLiteral("%1 is hidden").arg(name);
    if (!widget->isEnabled())
        return QStringLiteral("%1 is disabled").arg(name);
    QWidget* window = widget->window();
    // childAt() gives the innermost visible child at the point, or null where the window itself is
    // bare.
    QWidget* hit = window->childAt(widget->mapTo(window, local));
    if (!hit)
        hit = window;
    // Hitting a child of the widget counts as reaching it. A view, for instance, is always hit
    // through its viewport.
    if (hit != widget && !widget->isAncestorOf(hit))
        return QStringLiteral("%1 is covered at %2 by %3")
            .arg(name, pointText(widget->mapToGlobal(local)), describe(hit));
    return {};
}

// Prepares a tap without sending anything. The receiver is the innermost widget at the point,
// which may be a child of the one the request named.
ControlServer::Outcome ControlServer::tapAt(QWidget* window, QPoint global, const QString& done)
{
    QWidget* target = window->childAt(window->mapFromGlobal(global));
    if (!target)
        target = window;
    return {true, done, [target = QPointer(target), global] { deliverTap(target, global); }};
}

ControlServer::Outcome ControlServer::click(const QString& name)
{
    QWidget* root = touchRoot();
    QWidget* target = findNamed(root, name);
    if (!target) {
        return {false,
                root == m_window ? QStringLiteral("no widget %1 in the main window").arg(name)
                                 : QStringLiteral("no widget %1 in the open dialog %2").arg(name, className(root)),
                {}};
    }
    // QRect's centre is rounded down to whole pixels: a widget of 100 by 40 is touched at 49,19 of
    // its own coordinates.
    const QPoint centre = target->rect().center();
    if (const QString refusal = untouchable(target, centre); !refusal.isEmpty())
        return {false, refusal, {}};
    return tapAt(target->window(), target->mapToGlobal(centre), QStringLiteral("clicked %1").arg(name));
}

// Unlike click(), this starts from a screen point, so the window that takes the touch has to be
// found first.
ControlServer::Outcome ControlServer::tap(const QString& x, const QString& y)
{
    const std::optional<QPoint> global = parsePoint(x, y);
    if (!global)
        return {false, QStringLiteral("\"%1 %2\" is not a point of the screen").arg(x, y), {}};
    QString refusal;
    QWidget* window = windowAt(*global, &refusal);
    if (!window)
        return {false, refusal, {}};
    QWidget* target = window->childAt(window->mapFromGlobal(*global));
    return tapAt(window, *global,
                 QStringLiteral("tapped %1 at %2").arg(describe(target ? target : window), pointText(*global)));
}

// Only the start point must lie on a window. The end may be anywhere, since the moves and the
// release go to the pressed widget regardless of what is below them.
ControlServer::Outcome ControlServer::drag(const QStringList& coordinates)
{
    const std::optional<QPoint> from = parsePoint(coordinates.at(0), coordinates.at(1));
    const std::optional<QPoint> to = parsePoint(coordinates.at(2), coordinates.at(3));
    if (!from || !to)
        return {false,
                QStringLiteral("\"%1\" are not two points of the screen").arg(coordinates.join(QLatin1Char(' '))),
                {}};
    QString refusal;
    QWidget* window = windowAt(*from, &refusal);
    if (!window)
        return {false, refusal, {}};
    QWidget* pressed = window->childAt(window->mapFromGlobal(*from));
    if (!pressed)
        pressed = window;
    const QString done
        = QStringLiteral("dragged %1 from %2 to %3").arg(describe(pressed), pointText(*from), pointText(*to));
    // The widget that took the press gets every move and the release, as a
    // widget that grabbed the mouse does.
    return {true, done, [target = QPointer(pressed), from = *from, to = *to] {
                giveFocus(target);
                if (target)
                    sendMouse(target, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
                // A drag from 10,10 to 110,60 sends moves to 20,15, then 30,20 and so on up to
                // 110,60. The moves name no button as their cause but report the left one as held.
                // The loop stops if a handler deletes the widget.
                for (int step = 1; step <= kDragSteps && target; ++step)
                    sendMouse(target, QEvent::MouseMove, from + (to - from) * step / kDragSteps, Qt::NoButton,
                              Qt::LeftButton);
                if (target)
                    sendMouse(target, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
            }};
}

ControlServer::Outcome ControlServer::select(const QString& name, const QString& text)
{
    QWidget* found = findNamed(touchRoot(), name);
    if (!found)
        return {false, QStringLiteral("no widget %1 takes touches now").arg(name), {}};
    auto* view = qobject_cast<QAbstractItemView*>(found);
    if (!view)
        return {false, QStringLiteral("%1 is a %2, not a list or tree").arg(name, className(found)), {}};
    // The search begins at the view's root index, so items of the model outside the displayed part
    // are not found.
    const QModelIndex index = view->model() ? findItem(view->model(), view->rootIndex(), text) : QModelIndex();
    if (!index.isValid())
        return {false, QStringLiteral("%1 has no item \"%2\"").arg(name, text), {}};
    // An item below a closed branch has no place on the screen, so its ancestors are opened before
    // the view scrolls to it.
    if (auto* tree = qobject_cast<QTreeView*>(view)) {
        for (QModelIndex parent = index.parent(); parent.isValid() && parent != view->rootIndex();
             parent = parent.parent())
            tree->expand(parent);
    }
    view->scrollTo(index);
    // The cut with the viewport makes the tap land on the part of the item in sight. It is empty
    // when the item is hidden or has no size.
    const QRect item = view->visualRect(index).intersected(view->viewport()->rect());
    if (item.isEmpty())
        return {false, QStringLiteral("the item \"%1\" of %2 cannot be brought into sight").arg(text, name), {}};
    // visualRect() counts from the viewport, which a frame or a header shifts inside the view, so
    // the point is converted before the checks and the tap.
    const QPoint centre = view->viewport()->mapTo(view, item.center());
    if (const QString refusal = untouchable(view, centre); !refusal.isEmpty())
        return {false, refusal, {}};
    return tapAt(view->window(), view->mapToGlobal(centre), QStringLiteral("selected \"%1\" in %2").arg(text, name));
}

ControlServer::Outcome ControlServer::key(const QString& name)
{
    bool known = false;
    // The name is completed with the prefix and looked up in Qt's enum, where case matters:
    // "PowerOff" becomes "Key_PowerOff". `known` is needed because the returned number alone does
    // not tell a failure.
    const int code = QMetaEnum::fromType<Qt::Key>().keyToValue(("Key_" + name).toLatin1().constData(), &known);
    if (!known)
        return {false,
                QStringLiteral("unknown key %1 (a Qt key without its Key_ prefix, such as PowerOff)").arg(name),
                {}};
    // Key events go to the widget with the focus, as from a real keyboard, or to the window in
    // charge when nothing has it.
    QWidget* target = QApplication::focusWidget();
    if (!target)
        target = touchRoot();
    return {true, QStringLiteral("pressed %1 on %2").arg(name, describe(target)), [target = QPointer(target), code] {
                if (target) {
                    // The event carries a key code but no text, so it triggers what a widget does
                    // for that key; characters are entered with type() instead.
                    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
                    QCoreApplication::sendEvent(target, &press);
                }
                // Handling the press may close and delete the target, in which case there is
                // nothing left to release.
                if (target) {
                    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier);
                    QCoreApplication::sendEvent(target, &release);
                }
            }};
}

ControlServer::Outcome ControlServer::type(const QString& text)
{
    keyboardWidget* keyboard = openKeyboard();
    if (!keyboard)
        return {false, QStringLiteral("typing needs the on-screen keyboard: no on-screen keyboard is open"), {}};
    // Every key is found before the first is pressed, so that a text the
    // keyboard cannot type changes nothing.
    QChar missing;
    const std::optional<QList<int>> presses = keysTyping(*keyboard, text, &missing);
    if (!presses)
        return {false, QStringLiteral("the on-screen keyboard offers no key for %1 on any page").arg(quoted(missing)),
                {}};
    QList<QPointer<QPushButton>> keys;
    // The buttons are held by QPointer, since a tap may run code that destroys the keyboard while
    // later keys are still waiting.
    for (const int index : *presses)
        keys.append(keyboard->keyButton(index));
    return {true, QStringLiteral("typed %1").arg(quoted(text)), [keys] {
                for (const QPointer<QPushButton>& key : keys) {
                    // A key a page brings back is placed by the grid's next layout pass.
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                    if (!key || !key->isVisible())
                        return;
                    // The position is read right before each tap, as an earlier mode key may have
                    // changed the page and moved the buttons.
                    const QPoint global = key->mapToGlobal(key->rect().center());
                    QWidget* window = key->window();
                    QWidget* target = window->childAt(window->mapFromGlobal(global));
                    deliverTap(target ? target : window, global);
                }
            }};
}

// Presses a single key by the caption it shows now, mode keys included. It does not change pages
// to find one, as type() does.
ControlServer::Outcome ControlServer::pressKey(const QString& caption)
{
    QWidget* keyboard = openKeyboard();
    if (!keyboard)
        return {false, QStringLiteral("no on-screen keyboard is open"), {}};
    QPushButton* button = keyWithCaption(keyboard, caption);
    if (!button)
        return {false, QStringLiteral("the on-screen keyboard shows no key \"%1\"").arg(caption), {}};
    const QPoint centre = button->rect().center();
    if (const QString refusal = untouchable(button, centre); !refusal.isEmpty())
        return {false, refusal, {}};
    return tapAt(button->window(), button->mapToGlobal(centre), QStringLiteral("pressed key \"%1\"").arg(caption));
}

// A plain reading that leaves m_enteredSinceLook alone, so asking for the state does not use up an
// entry meant for a later wait-state.
ControlServer::Outcome ControlServer::state() const
{
    return {true, stateText(m_currentState()), {}};
}

// Replies at once, from stateEntered() or from the time limit. Until then the connection stays
// busy and its further requests wait in the buffer.
void ControlServer::waitState(QPointer<QLocalSocket> socket, const QStringList& arguments)
{
    eMainStates wanted = eStateLive;
    if (!mainStateFromName(arguments.at(0).toUtf8().constData(), &wanted)) {
        answer(socket, {false, QStringLiteral("unknown state %1").arg(arguments.at(0)), {}});
        return;
    }
    // Starts as true because the default time is used without a conversion that would set it.
    bool ok = true;
    const int waitMs = arguments.size() > 1 ? arguments.at(1).toInt(&ok, 10) : sim::kDefaultWaitStateMs;
    if (!ok || waitMs < 0) {
        answer(socket, {false, QStringLiteral("\"%1\" is not a time in milliseconds").arg(arguments.at(1)), {}});
        return;
    }
    // The socket becomes the parent of the timer below; with a null parent the timer would belong
    // to nobody.
    if (!socket)
        return;
    // A state that was entered and left again since the last action also counts. If A and then B
    // were entered, waiting for A succeeds although B is current, so a short-lived state is not
    // missed. Clearing the list then uses up both entries.
    if (m_currentState() == wanted || m_enteredSinceLook.contains(wanted)) {
        m_enteredSinceLook.clear();
        answer(socket, {true, stateText(wanted), {}});
        return;
    }
    // The limit belongs to the connection: a client that hangs up ends it.
    auto* limit = new QTimer(socket);
    limit->setSingleShot(true);
    limit->setTimerType(Qt::PreciseTimer);
    m_stateWaiters.append({socket, wanted, limit});
    connect(limit, &QTimer::timeout, this, [this, socket, limit, wanted, waitMs] {
        // The waiter goes before the reply, so a state entered afterwards cannot answer the same
        // request a second time.
        m_stateWaiters.removeIf([limit](const StateWaiter& waiter) { return waiter.limit == limit; });
        // Deleted later, not here, because this code runs inside the timer's own signal.
        limit->deleteLater();
        m_enteredSinceLook.clear();
        answer(socket, {false,
                        QStringLiteral("after %1 ms the state is %2, not %3")
                            .arg(waitMs)
                            .arg(state().text, QLatin1String(mainStateName(wanted))),
                        {}});
    });
    // Covers the timer dying with its socket. `limit` is only compared as an address here, since
    // the object behind it is already being destroyed.
    connect(limit, &QObject::destroyed, this, [this, limit] {
        m_stateWaiters.removeIf([limit](const StateWaiter& waiter) { return waiter.limit == limit; });
    });
    // A limit of 0 does not fail here but on a following pass of the event loop.
    limit->start(waitMs);
}

// Reports on hidden, disabled and covered widgets too. An open dialog is searched first, then the
// main window, then the remaining top-level windows, so the same name in the dialog takes
// precedence.
ControlServer::Outcome ControlServer::widget(const QString& name)
{
    QWidget* found = nullptr;
    if (QWidget* modal = QApplication::activeModalWidget())
        found = findNamed(modal, name);
    if (!found)
        found = findNamed(m_window, name);
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    for (auto window = windows.cbegin(); !found && window != windows.cend(); ++window)
        found = findNamed(*window, name);
    if (!found)
        return {false, QStringLiteral("no widget %1").arg(name), {}};
    // The position is relative to the parent widget, or to the screen for a window, so it cannot
    // be passed to tap() as it is. A reply reads: visible=1 enabled=1 text="OK" icon=""
    // geometry=10,20,80,30.
    const QRect geometry = found->geometry();
    return {true,
            QStringLiteral("visible=%1 enabled=%2 text=%3 icon=%4 geometry=%5,%6,%7,%8")
                .arg(int(found->isVisible()))
                .arg(int(found->isEnabled()))
                .arg(quoted(textShownBy(found)), quoted(pictureShownBy(found)))
                .arg(geometry.x())
                .arg(geometry.y())
                .arg(geometry.width())
                .arg(geometry.height()),
            {}};
}

// Lists the places worth touching, one line each, with screen coordinates that tap() and drag()
// accept. Despite the name of m_enteredSinceLook, it does not clear that list.
ControlServer::Outcome ControlServer::look() const
{
    QStringList targets;
    // A target counts when the touch at its centre lands on it: shown,
    // enabled, on the window that takes the touch and not covered there.
    const auto offer = [this, &targets](QWidget* widget, QPoint local, const QString& description) {
        const QPoint global = widget->mapToGlobal(local);
        QString refusal;
        // Both tests are needed: windowAt() finds other windows lying above the point, and
        // untouchable() finds widgets covering it within the same window.
        if (windowAt(global, &refusal) == widget->window() && untouchable(widget, local).isEmpty())
            targets << QStringLiteral("%1 %2").arg(pointText(global), description);
    };
    // The items of a view in sight, and the children of a tree's open ones.
    const std::function<void(QAbstractItemView*, const QModelIndex&)> offerItems
        = [&offerItems, &offer](QAbstractItemView* view, const QModelIndex& parent) {
              const auto* tree = qobject_cast<const QTreeView*>(view);
              for (int row = 0; row < view->model()->rowCount(parent); ++row) {
                  const QModelIndex index = view->model()->index(row, 0, parent);
                  // The centre is that of the visible part. For an item 20 pixels high that starts
                  // at 90 in a viewport of 100, rows 90 to 99 are in sight and the point is at 94,
                  // not at 99 on the very edge.
                  const QRect item = view->visualRect(index).intersected(view->viewport()->rect());
                  if (!item.isEmpty())
                      offer(view, view->viewport()->mapTo(view, item.center()),
                            QStringLiteral("item %1 of %2").arg(quoted(index.data().toString()), describe(view)));
                  // Closed branches are skipped, and views that are not trees list just the rows
                  // directly under their root.
                  if (tree && tree->isExpanded(index))
                      offerItems(view, index);
              }
          };
    QWidget* modal = QApplication::activeModalWidget();
    // With a dialog open the windows behind it take no touches, so they are not searched at all.
    for (QWidget* window : modal ? QList<QWidget*>{modal} : stackedWindows()) {
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            if (!widget->isVisible())
                continue;
            // Widgets of other kinds are not listed, though a tap on them is still possible. A
            // graphics view is offered by its viewport, which is the widget that receives the
            // mouse events.
            if (qobject_cast<QAbstractButton*>(widget))
                offer(widget, widget->rect().center(), describe(widget));
            else if (auto* view = qobject_cast<QAbstractItemView*>(widget); view && view->model())
                offerItems(view, view->rootIndex());
            else if (auto* canvas = qobject_cast<QGraphicsView*>(widget))
                offer(canvas->viewport(), canvas->viewport()->rect().center(), describe(canvas->viewport()));
        }
    }
    return {true, targets.join(QLatin1Char('\n')), {}};
}

// Names the resource whose pixels equal the shown picture, or gives an empty text when there is no
// picture or no match. If several files hold the same picture, the first by file name is returned.
QString ControlServer::pictureShownBy(const QWidget* widget)
{
    QImage shown = imageShownBy(widget);
    if (shown.isNull())
        return {};
    shown = shown.convertToFormat(kPictureFormat);
    // Only pictures of the shown one's size are decoded, each once for its
    // hash and again to confirm a match; none is kept.
    if (!m_pictures) {
        // The list of paths and sizes is built at the first request and kept, since built-in
        // resources do not change while the program runs.
        m_pictures.emplace();
        const QDir folder(kPictureFolder);
        for (const QString& entry : folder.entryList(QDir::Files, QDir::Name)) {
            const QString path = folder.filePath(entry);
            // Asks the reader for the size instead of loading the picture. Files that yield no
            // valid size are left out.
            const QSize size = QImageReader(path).size();
            if (size.isValid())
                m_pictures->append({path, size, std::nullopt});
        }
    }
    const auto picture = [](const QString& path) { return QImage(path).convertToFormat(kPictureFormat); };
    const size_t shownHash = pixelHash(shown);
    for (Picture& candidate : *m_pictures) {
        if (candidate.size != shown.size())
            continue;
        // Computed when a picture of this size is first asked for and then kept, so later requests
        // decode this candidate only if its hash matches.
        if (!candidate.hash)
            candidate.hash = pixelHash(picture(candidate.path));
        // The hash is tested first because it is cheap; the full comparison then rules out two
        // pictures that merely share a hash.
        if (*candidate.hash == shownHash && picture(candidate.path) == shown)
            return candidate.path;
    }
    return {};
}

ControlServer::Outcome ControlServer::dialog() const
{
    const QWidget* modal = QApplication::activeModalWidget();
    return {true, modal ? className(modal) : QStringLiteral("none"), {}};
}

ControlServer::Outcome ControlServer::screenshot(const QString& fileName) const
{
    // Renders the main window into an opaque image, which also sets the size of the screenshot;
    // parts of other windows beyond it are cut off.
    QImage screen = m_window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QPainter painter(&screen);
    for (QWidget* window : stackedWindows()) {
        // Window positions are on the screen, while the image starts at the main window's corner.
        // With the main window at 100,50 a dialog at 150,90 is painted at 50,40.
        if (window != m_window)
            painter.drawPixmap(window->geometry().topLeft() - m_window->geometry().topLeft(), window->grab());
    }
    // The painter has to let go of the image before it is saved.
    painter.end();
    // A relative name is resolved against the application's working directory, not the client's,
    // so the reply gives the full path.
    const QString path = QFileInfo(fileName).absoluteFilePath();
    if (!screen.save(path, "PNG"))
        return {false, QStringLiteral("cannot write the screenshot to %1").arg(path), {}};
    return {true, path, {}};
}

ControlServer::Outcome ControlServer::hangMainLoop(const QString& milliseconds)
{
    bool ok = false;
    const int ms = milliseconds.toInt(&ok);
    if (!ok || ms < 0)
        return {false, QStringLiteral("not a number of milliseconds: %1").arg(milliseconds), {}};
    // Blocks the thread that runs the event loop: no timer, socket or repaint is handled there
    // until the time is over, and the reply follows after it. A value of 0 returns at once.
    QThread::msleep(ms);
    return {true, QStringLiteral("the main loop stood still for %1 ms").arg(ms), {}};
}

void ControlServer::quit(QPointer<QLocalSocket> socket)
{
    // The reply is written first, because ending the loop with bytes still in the socket's buffer
    // could lose it.
    answer(socket, {true, QStringLiteral("quitting"), {}});
    // The loop ends once the reply has left, or its reader has gone.
    if (!socket || socket->bytesToWrite() == 0) {
        QCoreApplication::quit();
        return;
    }
    // The signal may report only a part of the reply as written, so the remaining count is checked
    // each time.
    connect(socket, &QLocalSocket::bytesWritten, this, [socket] {
        if (!socket || socket->bytesToWrite() == 0)
            QCoreApplication::quit();
    });
    // A client that hangs up before reading leaves bytes that are never written, and this ends the
    // application all the same.
    connect(socket, &QLocalSocket::disconnected, this, [] { QCoreApplication::quit(); });
}
