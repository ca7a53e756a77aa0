// The control server, driven through the real client from threads of their
// own while the event loop runs, as kolva4-sim drives the application. A small
// window of named widgets stands in for the main window.

#include "app/controlserver.h"
#include "dialogs/keyboardwidget.h"
#include "sim/controlprotocol.h"

#include <QAbstractScrollArea>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QSemaphore>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Limit for a single request. It is well below kClientsTimeoutMs, so one request without an answer
// normally ends with its own failed Reply before the whole run is given up.
constexpr int kRequestTimeoutMs = 10000;
constexpr int kClientsTimeoutMs = 30000;
const QString kPictures = QStringLiteral(":/MyGraphicResources/graphics/");
// In screen coordinates, as the dialog is a window of its own. Its OK button at 20,130 therefore
// covers 270,330 to 389,379 on the screen.
const QRect kDialogGeometry(250, 200, 300, 200);
// The two background colours differ strongly, so that single pixels of the screenshot tell the
// dialog from the window behind it.
const QColor kWindowColour(0, 0, 128);
const QColor kDialogColour(255, 0, 255);

struct Reply {
    bool ok = false;
    QString text;
};

// Setting the palette alone is not enough: a plain child widget fills its background with the
// palette's Window colour only when autoFillBackground is on.
void paintBackground(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// The object name is what requests and findChild() look the button up by. The parent owns the
// button, so callers may drop the returned pointer.
QPushButton* addButton(QWidget* parent, const char* name, const QString& text, const QRect& geometry)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    return button;
}

// Every mouse and key event the application delivers, as the application's
// own event filter sees them.
class EventRecorder : public QObject {
public:
    struct Seen {
        // A receiver can be gone before the test looks at the list, such as a button of a dialog
        // that has closed. The QPointer then reads as null instead of dangling.
        QPointer<QObject> receiver;
        QEvent::Type type;
        QPointF local;
        QPointF global;
        // Stays 0 for mouse events; for key events the two points stay at 0,0 instead.
        int key = 0;
    };

    QList<Seen> seen;

    // The events `receiver` got, in order; an event a widget leaves is
    // offered to its parent and recorded again there.
    QList<Seen> sentTo(const QObject* receiver) const
    {
        QList<Seen> events;
        for (const Seen& event : seen) {
            if (event.receiver == receiver)
                events.append(event);
        }
        return events;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // Both positions are copied out at once, because the event object does not outlive its
            // delivery.
            seen.append({watched, event->type(), mouse->position(), mouse->globalPosition()});
            break;
        }
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            seen.append({watched, event->type(), {}, {}, static_cast<QKeyEvent*>(event)->key()});
            break;
        default:
            break;
        }
        // Returning false passes the event on, so recording does not change what the widgets do
        // with it.
        return false;
    }
};

}  // namespace

// A modal dialog of the window, opened with exec() from a slot.
class ConfirmDialog : public QDialog {
    Q_OBJECT

public:
    explicit ConfirmDialog(QWidget* parent)
        : QDialog(parent)
    {
        paintBackground(this, kDialogColour);
        // accept() ends the exec() that opened the dialog, and with it the nested event loop the
        // opening slot is blocked in.
        connect(addButton(this, "btn_dialog_ok", QStringLiteral("OK"), QRect(20, 130, 120, 50)),
                &QPushButton::clicked, this, &QDialog::accept);
    }
};

class TestWindow : public QMainWindow {
    Q_OBJECT

public:
    // Frameless and placed at 0,0, the window has equal local and screen coordinates, and the
    // central widget fills it. The geometries below can thus be read as the screen points used in
    // the tests. Changing one of them means changing the points and reply texts that are derived
    // from it.
    TestWindow()
    {
        setWindowFlag(Qt::FramelessWindowHint);
        setGeometry(0, 0, 800, 600);
        auto* central = new QWidget(this);
        central->setObjectName(QStringLiteral("central"));
        paintBackground(central, kWindowColour);
        setCentralWidget(central);

        plain = addButton(central, "btn_plain", QStringLiteral("Plain"), QRect(10, 10, 120, 50));
        // Hidden explicitly, the button stays hidden when the window is shown later; a child that
        // was merely not shown yet would appear along with its parent.
        addButton(central, "btn_hidden", QStringLiteral("Hidden"), QRect(140, 10, 120, 50))->hide();
        addButton(central, "btn_disabled", QStringLiteral("Disabled"), QRect(270, 10, 120, 50))->setEnabled(false);
        covered = addButton(central, "btn_covered", QStringLiteral("Covered"), QRect(400, 10, 120, 50));
        cover = new QLabel(QStringLiteral("Cover"), central);
        cover->setObjectName(QStringLiteral("lbl_cover"));
        // The label spans 430,20 to 489,49 and so hides the button's centre at 459,34, while the
        // button's left and right ends still stick out. What counts for a click is the centre, not
        // whether some part of the button is free.
        cover->setGeometry(430, 20, 60, 30);
        connect(addButton(central, "btn_open_dialog", QStringLiteral("Open"), QRect(530, 10, 120, 50)),
                &QPushButton::clicked, this, [this] {
                    // The slot stays blocked in exec() until the dialog closes, while the nested
                    // loop goes on serving the control server. That is how later requests can
                    // reach a dialog that an earlier click opened.
                    ConfirmDialog dialog(this);
                    dialog.setGeometry(kDialogGeometry);
                    dialog.exec();
                });
        connect(addButton(central, "btn_open_keyboard", QStringLiteral("Keys"), QRect(660, 70, 120, 50)),
                &QPushButton::clicked, this, [this] {
                    // maskKeys is read at the moment the keyboard is built, so a test has to set
                    // it before its click on btn_open_keyboard.
                    keyboardWidget keyboard(QString(), QStringLiteral(":/keyboardwidget/keyboard_en.xml"),
                                            maskKeys, this);
                    keyboard.init(nullptr);
                    keyboard.exec();
                    // Written only after exec() has returned, so until the keyboard closes `typed`
                    // keeps its previous value.
                    typed = keyboard.returnableText;
                });
        QIcon icon;
        icon.addFile(kPictures + QStringLiteral("btn_menu.png"), QSize(), QIcon::Normal, QIcon::Off);
        addButton(central, "btn_icon", QString(), QRect(660, 10, 120, 50))->setIcon(icon);

        // This container shifts its labels by 10,80, so a geometry given in the parent's
        // coordinates (5,5) can be told from one in the window's (15,85).
        auto* pictures = new QWidget(central);
        pictures->setGeometry(10, 80, 250, 110);
        auto* picture = new QLabel(pictures);
        picture->setObjectName(QStringLiteral("lbl_picture"));
        picture->setGeometry(5, 5, 100, 100);
        picture->setPixmap(QPixmap(kPictures + QStringLiteral("btn_back.png")));
        // A pixmap filled in memory comes from no resource file; the widget request has to report
        // an empty icon for it.
        QPixmap drawn(72, 72);
        drawn.fill(Qt::green);
        auto* drawnLabel = new QLabel(pictures);
        drawnLabel->setObjectName(QStringLiteral("lbl_drawn"));
        drawnLabel->setGeometry(115, 5, 100, 100);
        drawnLabel->setPixmap(drawn);
        auto* edit = new QLineEdit(QStringLiteral("say \"hi\""), central);
        edit->setObjectName(QStringLiteral("edit_name"));
        edit->setGeometry(270, 80, 200, 30);

        list = new QListWidget(central);
        list->setObjectName(QStringLiteral("listW_items"));
        list->setGeometry(10, 200, 200, 150);
        // Far more rows than 150 pixels of height can show, so Item 40 has to be scrolled to
        // before it can be touched and Item 50 is out of sight at the start.
        for (int i = 1; i <= 50; ++i)
            list->addItem(QStringLiteral("Item %1").arg(i));

        // The tree is Card (row 0) with DCIM and Reports below it, then USB (row 1); 2024 lies
        // under DCIM. Selecting 2024 therefore needs two ancestors expanded.
        auto* card = new QStandardItem(QStringLiteral("Card"));
        auto* dcim = new QStandardItem(QStringLiteral("DCIM"));
        dcim->appendRow(new QStandardItem(QStringLiteral("2024")));
        card->appendRow(dcim);
        card->appendRow(new QStandardItem(QStringLiteral("Reports")));
        folders->appendRow(card);
        folders->appendRow(new QStandardItem(QStringLiteral("USB")));
        tree = new QTreeView(central);
        tree->setObjectName(QStringLiteral("tree_folders"));
        tree->setGeometry(220, 200, 200, 150);
        tree->setModel(folders);

        // Scene rectangle and view are both 300 by 200, and without frame, scroll bars or centring
        // a scene point equals the viewport point. The box at 20,20 with sides of 40 has its
        // centre at 40,40, which is 470,240 on the screen.
        scene->setSceneRect(0, 0, 300, 200);
        box = scene->addRect(0, 0, 40, 40, QPen(Qt::black), QBrush(Qt::yellow));
        box->setFlag(QGraphicsItem::ItemIsMovable);
        box->setPos(20, 20);
        canvas = new QGraphicsView(scene, central);
        canvas->setObjectName(QStringLiteral("view_canvas"));
        canvas->setFrameShape(QFrame::NoFrame);
        canvas->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        canvas->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        canvas->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        canvas->setGeometry(430, 200, 300, 200);

        // Puts the label above its siblings whatever the order they were created in, so that it
        // really lies over btn_covered.
        cover->raise();
    }

    QPushButton* plain = nullptr;
    QPushButton* covered = nullptr;
    QLabel* cover = nullptr;
    QListWidget* list = nullptr;
    QTreeView* tree = nullptr;
    // Model and scene are made by their member initialisers, before the constructor body that
    // fills them runs. The window is their parent and deletes them.
    QStandardItemModel* folders = new QStandardItemModel(this);
    QGraphicsScene* scene = new QGraphicsScene(this);
    QGraphicsRectItem* box = nullptr;
    QGraphicsView* canvas = nullptr;
    bool maskKeys = true;  // of the next keyboard opened
    QString typed;         // what the last keyboard returned
};

class TestControlServer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs the slots in the order they are declared here. quit() has to stay last, as it
    // ends the application's event loop; look() in turn finds the list and tree as select() left
    // them.
    void initTestCase();
    void init();
    void click_data();
    void click();
    void tap_data();
    void tap();
    void drag();
    void select_data();
    void select();
    void key_data();
    void key();
    void state();
    void waitState_data();
    void waitState();
    void waitStateLeavesTheLoopFree();
    void shortStatesAreNeverMissed();
    void actingRequestsAnswerOnceSettled();
    void widget_data();
    void widget();
    void look();
    void modalDialog();
    void keyboard();
    void type_data();
    void type();
    void badRequests_data();
    void badRequests();
    void floodWithoutALineEndIsCutOff();
    void quit();

private:
    // The main window entering `state`, as its state-change signal tells the server.
    void enter(eMainStates state)
    {
        // The state is stored before the server is told, so a server that asks for it while
        // handling the signal gets the new one. m_state has no lock: enter() belongs on the main
        // thread, where the handlers and timers call it.
        m_state = state;
        m_server->stateEntered(state);
    }
    Reply send(const QStringList& request) const;
    QList<Reply> drive(const QList<QStringList>& requests);
    void runClients(const QList<std::function<void()>>& clients);

    // Members are destroyed in reverse order, so the server goes before the window it was given,
    // and the temporary directory that holds the socket goes last.
    QTemporaryDir m_root;
    std::unique_ptr<TestWindow> m_window;
    std::unique_ptr<ControlServer> m_server;
    EventRecorder m_recorder;
    eMainStates m_state = eStateLive;
    QSemaphore m_stateAsked;  // released whenever the server asks for the state
};

// Blocks the calling thread until the answer or the timeout. It must run on a client thread: the
// server answers from the main thread's event loop, so a call made there would hold up its own
// reply.
Reply TestControlServer::send(const QStringList& request) const
{
    Reply reply;
    reply.ok = sim::sendControlRequest(m_root.path(), request, &reply.text, kRequestTimeoutMs);
    return reply;
}

// Runs each client in a thread of its own while this thread's event loop
// serves them, also from inside the event loop of a modal dialog.
void TestControlServer::runClients(const QList<std::function<void()>>& clients)
{
    QList<std::shared_ptr<QThread>> threads;
    QEventLoop loop;
    int running = static_cast<int>(clients.size());
    for (const std::function<void()>& client : clients) {
        threads.append(std::shared_ptr<QThread>(QThread::create(client)));
        // The loop object lives on this thread, so the signal from a finishing thread is queued to
        // it and `running` is counted down here alone, without a lock. Connecting before the
        // threads start keeps a very short client from finishing unnoticed.
        connect(threads.last().get(), &QThread::finished, &loop, [&loop, &running] {
            if (--running == 0)
                loop.quit();
        });
    }
    // Ends the loop if a client hangs. With the loop as its context, the timer is dropped once the
    // loop object is gone.
    QTimer::singleShot(kClientsTimeoutMs, &loop, &QEventLoop::quit);
    for (const auto& thread : threads)
        thread->start();
    loop.exec();
    // Joining matters even after the timeout: the clients write to variables of the caller by
    // reference, and a QThread must not be destroyed while it runs.
    for (const auto& thread : threads)
        thread->wait();
}

// One client sends the requests one after another, so each finds the effects of those before it,
// and replies.at(i) answers requests.at(i). The list is filled on the client's thread and read
// only after runClients() has joined it.
QList<Reply> TestControlServer::drive(const QList<QStringList>& requests)
{
    QList<Reply> replies;
    runClients({[&] {
        for (const QStringList& request : requests)
            replies.append(send(request));
    }});
    return replies;
}

void TestControlServer::initTestCase()
{
    QVERIFY(m_root.isValid());
    // The directory is made before the server listens, as a local socket cannot be created in a
    // directory that does not exist.
    QVERIFY(QDir(m_root.path()).mkpath(QStringLiteral("run")));
    m_window = std::make_unique<TestWindow>();
    // The server gets the state through this callback. Each call also releases the semaphore,
    // which lets a client wait for the moment the server has looked at the state.
    m_server = std::make_unique<ControlServer>(m_window.get(), [this] {
        m_stateAsked.release();
        return m_state;
    });
    QVERIFY(m_server->listen(sim::controlSocketPath(m_root.path())));
    // Installed on the application object, the filter sees the events of the window and of dialogs
    // opened later alike.
    qApp->installEventFilter(&m_recorder);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    // The tests use fixed screen points, so a window manager that moved the window would spoil
    // them in confusing ways; this stops the run at once instead.
    QCOMPARE(m_window->mapToGlobal(QPoint(0, 0)), QPoint(0, 0));
}

// Runs before each data row as well, not just once per test function, so no row sees the events or
// the state of another.
void TestControlServer::init()
{
    m_recorder.seen.clear();
    m_state = eStateLive;
    // Drains what earlier requests released; with none available, acquire(0) returns at once.
    // Otherwise a client waiting on the semaphore would go ahead before its own test's request was
    // seen.
    m_stateAsked.acquire(m_stateAsked.available());
}

void TestControlServer::click_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("reply");

    QTest::newRow("visible and enabled") << "btn_plain" << true << "clicked btn_plain";
    QTest::newRow("hidden") << "btn_hidden" << false << "btn_hidden is hidden";
    QTest::newRow("disabled") << "btn_disabled" << false << "btn_disabled is disabled";
    // The point is QRect::center() of 400,10,120,50. With a right edge of 519 and a bottom edge of
    // 59, integer halves give 459,34 and not 460,35.
    QTest::newRow("covered") << "btn_covered" << false << "btn_covered is covered at 459,34 by lbl_cover";
    QTest::newRow("absent") << "btn_absent" << false << "no widget btn_absent in the main window";
}

void TestControlServer::click()
{
    QFETCH(QString, name);
    QFETCH(bool, ok);
    QFETCH(QString, reply);
    QSignalSpy plainClicked(m_window->plain, &QAbstractButton::clicked);
    QSignalSpy coveredClicked(m_window->covered, &QAbstractButton::clicked);
    auto* hidden = m_window->findChild<QPushButton*>(QStringLiteral("btn_hidden"));
    QSignalSpy hiddenClicked(hidden, &QAbstractButton::clicked);

    // value(0) gives a failed Reply with an empty text if the list is empty. The text is compared
    // before the flag, so a failure shows what the server said.
    const Reply answer = drive({{QStringLiteral("click"), name}}).value(0);
    QCOMPARE(answer.text, reply);
    QCOMPARE(answer.ok, ok);
    // The one row expected to succeed is btn_plain, so `ok` also tells how often that button was
    // clicked.
    QCOMPARE(plainClicked.count(), ok ? 1 : 0);
    QCOMPARE(coveredClicked.count(), 0);
    QCOMPARE(hiddenClicked.count(), 0);
}

void TestControlServer::tap_data()
{
    QTest::addColumn<QPoint>("point");
    // The widget expected to get the press, by object name; empty when nothing may get it.
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<bool>("viewport");
    QTest::addColumn<QString>("reply");

    QTest::newRow("button") << QPoint(70, 35) << "btn_plain" << false << "tapped btn_plain at 70,35";
    QTest::newRow("label over a button") << QPoint(460, 35) << "lbl_cover" << false << "tapped lbl_cover at 460,35";
    // A scroll area's contents belong to its viewport, a child without a name of its own here, so
    // the reply names it by way of the list.
    QTest::newRow("list") << QPoint(60, 260) << "listW_items" << true
                          << "tapped viewport of listW_items at 60,260";
    QTest::newRow("background") << QPoint(100, 500) << "central" << false << "tapped central at 100,500";
    QTest::newRow("off the screen") << QPoint(900, 700) << "" << false << "nothing is on the screen at 900,700";
}

void TestControlServer::tap()
{
    QFETCH(QPoint, point);
    QFETCH(QString, receiver);
    QFETCH(bool, viewport);
    QFETCH(QString, reply);
    QSignalSpy plainClicked(m_window->plain, &QAbstractButton::clicked);
    QSignalSpy coveredClicked(m_window->covered, &QAbstractButton::clicked);

    const QStringList request{QStringLiteral("tap"), QString::number(point.x()), QString::number(point.y())};
    const Reply answer = drive({request}).value(0);
    QCOMPARE(answer.text, reply);
    QCOMPARE(answer.ok, !receiver.isEmpty());
    QCOMPARE(plainClicked.count(), receiver == QLatin1String("btn_plain") ? 1 : 0);
    // The label leaves the press to its parent, which is the central widget; the covered button is
    // a sibling and must not hear of it.
    QCOMPARE(coveredClicked.count(), 0);
    if (receiver.isEmpty()) {
        QVERIFY(m_recorder.seen.isEmpty());
        return;
    }
    QWidget* expected = m_window->findChild<QWidget*>(receiver);
    if (viewport)
        expected = qobject_cast<QAbstractScrollArea*>(expected)->viewport();
    QVERIFY(!m_recorder.seen.isEmpty());
    // The first receiver has to be the touched widget itself. Later entries may be its ancestors,
    // when it leaves the event, and sentTo() below keeps those out of the count.
    QCOMPARE(m_recorder.seen.first().receiver.data(), expected);
    const QList<EventRecorder::Seen> events = m_recorder.sentTo(expected);
    QCOMPARE(events.size(), 2);
    QCOMPARE(events.at(0).type, QEvent::MouseButtonPress);
    QCOMPARE(events.at(1).type, QEvent::MouseButtonRelease);
    for (const EventRecorder::Seen& event : events) {
        QCOMPARE(event.global, QPointF(point));
        // The local position has to fit the receiver: for btn_plain at 10,10 the screen point
        // 70,35 becomes 60,25.
        QCOMPARE(event.local, QPointF(expected->mapFromGlobal(point)));
    }
}

void TestControlServer::drag()
{
    QWidget* viewport = m_window->canvas->viewport();
    const QPointF boxCentre = m_window->box->sceneBoundingRect().center();
    // Goes from scene to viewport to screen: the box's centre 40,40 lands on 470,240. Adding
    // 100,60 gives 570,300, and the box has to move from 20,20 to 120,80.
    const QPoint from = viewport->mapToGlobal(m_window->canvas->mapFromScene(boxCentre));
    const QPoint to = from + QPoint(100, 60);

    const Reply answer = drive({{QStringLiteral("drag"), QString::number(from.x()), QString::number(from.y()),
                                 QString::number(to.x()), QString::number(to.y())}})
                             .value(0);
    QVERIFY2(answer.ok, qPrintable(answer.text));
    QCOMPARE(answer.text, QStringLiteral("dragged viewport of view_canvas from 470,240 to 570,300"));
    QCOMPARE(m_window->box->pos(), QPointF(120, 80));

    const QList<EventRecorder::Seen> events = m_recorder.sentTo(viewport);
    // A press, at least two moves and a release. A jump from press to release would not exercise
    // dragging, as the item follows the moves.
    QVERIFY(events.size() >= 4);
    QCOMPARE(events.first().type, QEvent::MouseButtonPress);
    QCOMPARE(events.first().global, QPointF(from));
    for (qsizetype i = 1; i + 1 < events.size(); ++i)
        QCOMPARE(events.at(i).type, QEvent::MouseMove);
    QCOMPARE(events.last().type, QEvent::MouseButtonRelease);
    QCOMPARE(events.last().global, QPointF(to));
    QCOMPARE(events.last().local, QPointF(viewport->mapFromGlobal(to)));
}

void TestControlServer::select_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reply");
    // Row of the item below its parent, or -1 where the request has to be refused. Item 40 is at
    // row 39, as rows count from 0.
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("parentText");

    QTest::newRow("list item out of sight")
        << "listW_items" << "Item 40" << "selected \"Item 40\" in listW_items" << 39 << "";
    QTest::newRow("nested tree item") << "tree_folders" << "2024" << "selected \"2024\" in tree_folders" << 0 << "DCIM";
    QTest::newRow("top tree item") << "tree_folders" << "USB" << "selected \"USB\" in tree_folders" << 1 << "";
    QTest::newRow("no such item") << "listW_items" << "Item 99" << "listW_items has no item \"Item 99\"" << -1 << "";
    QTest::newRow("not a view") << "btn_plain" << "Plain" << "btn_plain is a QPushButton, not a list or tree" << -1
                                << "";
}

void TestControlServer::select()
{
    QFETCH(QString, view);
    QFETCH(QString, text);
    QFETCH(QString, reply);
    QFETCH(int, row);
    QFETCH(QString, parentText);
    // Puts both views back to the same start for each row: Item 40 is out of sight and 2024 is
    // hidden under two collapsed parents, whatever the previous row did.
    m_window->list->scrollToTop();
    m_window->tree->collapseAll();
    auto* itemView = m_window->findChild<QAbstractItemView*>(view);
    // Held by pointer because the spy may be missing: btn_plain is no item view, findChild() then
    // gives null, and such a row ends after its reply is checked.
    std::unique_ptr<QSignalSpy> clicked;
    if (itemView)
        clicked = std::make_unique<QSignalSpy>(itemView, &QAbstractItemView::clicked);

    const Reply answer = drive({{QStringLiteral("select"), view, text}}).value(0);
    QCOMPARE(answer.text, reply);
    QCOMPARE(answer.ok, row >= 0);
    if (!clicked)
        return;
    QCOMPARE(clicked->count(), row >= 0 ? 1 : 0);
    if (row < 0)
        return;
    // The first argument of the first signal recorded. The index stays valid because the model is
    // not changed between the click and this line.
    const QModelIndex index = clicked->first().first().value<QModelIndex>();
    QCOMPARE(index.data().toString(), text);
    QCOMPARE(index.row(), row);
    QCOMPARE(index.parent().data().toString(), parentText);
    // Walks up from DCIM to Card for 2024. Items at the top level have an invalid parent, so the
    // loop does not run for them or for the list.
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
        QVERIFY(m_window->tree->isExpanded(parent));
}

void TestControlServer::key_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("reply");

    QTest::newRow("power") << "PowerOff" << int(Qt::Key_PowerOff) << "pressed PowerOff on edit_name";
    QTest::newRow("escape") << "Escape" << int(Qt::Key_Escape) << "pressed Escape on edit_name";
    QTest::newRow("return") << "Return" << int(Qt::Key_Return) << "pressed Return on edit_name";
    // Key 0 marks a name that has to be refused, with no event sent.
    QTest::newRow("unknown") << "Banana" << 0
                             << "unknown key Banana (a Qt key without its Key_ prefix, such as PowerOff)";
}

void TestControlServer::key()
{
    QFETCH(QString, name);
    QFETCH(int, key);
    QFETCH(QString, reply);
    auto* edit = m_window->findChild<QLineEdit*>(QStringLiteral("edit_name"));
    edit->setFocus();
    // Focus may settle only after some events have been handled, and a key goes to the widget that
    // has it, so the request waits for the focus to be there.
    QTRY_COMPARE(QApplication::focusWidget(), edit);

    const Reply answer = drive({{QStringLiteral("key"), name}}).value(0);
    QCOMPARE(answer.text, reply);
    QCOMPARE(answer.ok, key != 0);
    // The line edit may leave a key such as Escape to its parents, where it is recorded again;
    // counting just its own events keeps the number at two.
    const QList<EventRecorder::Seen> events = m_recorder.sentTo(edit);
    if (key == 0) {
        QVERIFY(events.isEmpty());
        return;
    }
    QCOMPARE(events.size(), 2);
    QCOMPARE(events.at(0).type, QEvent::KeyPress);
    QCOMPARE(events.at(1).type, QEvent::KeyRelease);
    QCOMPARE(events.at(0).key, key);
    QCOMPARE(events.at(1).key, key);
}

void TestControlServer::state()
{
    m_state = eStateUsbActive;
    const Reply answer = drive({{QStringLiteral("state")}}).value(0);
    QVERIFY(answer.ok);
    // The reply holds the enumerator's name and its number, so renumbering the states changes this
    // text as well.
    QCOMPARE(answer.text, QStringLiteral("eStateUsbActive 45"));
}

void TestControlServer::waitState_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("laterState");  // -1: the state stays
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("reply");
    // Used twice: as the delay before laterState is entered, and as the least time the request has
    // to take. For the row that times out it equals the limit sent along.
    QTest::addColumn<int>("minimumMs");

    QTest::newRow("already there") << QStringList{"eStateLive"} << -1 << true << "eStateLive 0" << 0;
    QTest::newRow("reached later") << QStringList{"eStateToolsMenu", "5000"} << int(eStateToolsMenu) << true
                                   << "eStateToolsMenu 47" << 200;
    QTest::newRow("timing out") << QStringList{"eStateUsbActive", "300"} << -1 << false
                                << "after 300 ms the state is eStateLive 0, not eStateUsbActive" << 300;
    QTest::newRow("unknown state") << QStringList{"eStateNowhere"} << -1 << false << "unknown state eStateNowhere"
                                   << 0;
    QTest::newRow("bad time") << QStringList{"eStateLive", "soon"} << -1 << false
                              << "\"soon\" is not a time in milliseconds" << 0;
}

void TestControlServer::waitState()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, laterState);
    QFETCH(bool, ok);
    QFETCH(QString, reply);
    QFETCH(int, minimumMs);
    if (laterState >= 0)
        QTimer::singleShot(minimumMs, this, [this, laterState] { enter(static_cast<eMainStates>(laterState)); });

    QElapsedTimer elapsed;
    elapsed.start();
    const Reply answer = drive({QStringList{QStringLiteral("wait-state")} + arguments}).value(0);
    QCOMPARE(answer.text, reply);
    QCOMPARE(answer.ok, ok);
    QVERIFY(elapsed.elapsed() >= minimumMs);
}

// A client waiting for a state holds up neither the event loop nor the
// other clients: here another client's click brings the state about.
void TestControlServer::waitStateLeavesTheLoopFree()
{
    const QMetaObject::Connection toTools
        = connect(m_window->plain, &QPushButton::clicked, this, [this] { enter(eStateToolsMenu); });
    Reply waited;
    Reply clicked;
    runClients({
        [&] { waited = send({QStringLiteral("wait-state"), QStringLiteral("eStateToolsMenu")}); },
        [&] {
            // The server asks for the state once the wait has begun.
            if (m_stateAsked.tryAcquire(1, kRequestTimeoutMs))
                clicked = send({QStringLiteral("click"), QStringLiteral("btn_plain")});
        },
    });
    // The window and this object outlive the test, so a connection left in place would go on
    // changing the state on clicks in later tests.
    disconnect(toTools);
    QVERIFY2(clicked.ok, qPrintable(clicked.text));
    QVERIFY2(waited.ok, qPrintable(waited.text));
    QCOMPARE(waited.text, QStringLiteral("eStateToolsMenu 47"));
}

// A state entered and left again, by the handler of a click or while a
// client waits, still counts as reached; a later click starts afresh.
void TestControlServer::shortStatesAreNeverMissed()
{
    QMetaObject::Connection passing = connect(m_window->plain, &QPushButton::clicked, this, [this] {
        enter(eStateToolsMenu);
        enter(eStateLive);
    });
    // By the time the wait is sent, the click has been answered and the state is back at
    // eStateLive. The wait can succeed only if the server remembers the states entered since the
    // click.
    QList<Reply> replies = drive({
        {QStringLiteral("click"), QStringLiteral("btn_plain")},
        {QStringLiteral("wait-state"), QStringLiteral("eStateToolsMenu"), QStringLiteral("300")},
    });
    disconnect(passing);
    QCOMPARE(replies.at(1).text, QStringLiteral("eStateToolsMenu 47"));
    QVERIFY(replies.at(1).ok);

    // Entered and left within one slot, while the wait runs.
    passing = connect(m_window->plain, &QPushButton::clicked, this, [this] {
        // The delay lets the click be answered and the wait begin first. Both changes happen in
        // one slot, so asking for the state from time to time would find eStateLive before and
        // after.
        QTimer::singleShot(50, this, [this] {
            enter(eStateUsbActive);
            enter(eStateLive);
        });
    });
    replies = drive({
        {QStringLiteral("click"), QStringLiteral("btn_plain")},
        {QStringLiteral("wait-state"), QStringLiteral("eStateUsbActive"), QStringLiteral("5000")},
        {QStringLiteral("state")},
    });
    disconnect(passing);
    QCOMPARE(replies.at(1).text, QStringLiteral("eStateUsbActive 45"));
    QVERIFY(replies.at(1).ok);
    QCOMPARE(replies.at(2).text, QStringLiteral("eStateLive 0"));

    // No handler is connected any more, so this click brings about no state. It must make the
    // server forget the eStateUsbActive of the previous part, and the wait has to run out after
    // 300 ms.
    replies = drive({
        {QStringLiteral("click"), QStringLiteral("btn_plain")},
        {QStringLiteral("wait-state"), QStringLiteral("eStateUsbActive"), QStringLiteral("300")},
    });
    QVERIFY(!replies.at(1).ok);
}

// A click is answered once its handler has run and so has everything the
// handler queued, however deep the chain; a dialog the chain opens is open
// and waits for its touch when the answer comes.
void TestControlServer::actingRequestsAnswerOnceSettled()
{
    // Atomic because the handlers count on the main thread while the client reads it on its own.
    std::atomic<int> steps = 0;
    const QMetaObject::Connection chain = connect(m_window->plain, &QPushButton::clicked, this, [this, &steps] {
        // The chain mixes queued calls and a zero timer: the first queued call makes the count 1,
        // the timer 2, the next queued call 3, and then a dialog blocks it. An answer at 1 or 2
        // would mean the server had not waited for the chain to settle.
        QMetaObject::invokeMethod(
            this,
            [this, &steps] {
                ++steps;
                QTimer::singleShot(0, this, [this, &steps] {
                    // Long enough for a reply sent too early to reach the client first.
                    QThread::msleep(200);
                    ++steps;
                    QMetaObject::invokeMethod(
                        this,
                        [this, &steps] {
                            ++steps;
                            ConfirmDialog dialog(m_window.get());
                            dialog.setGeometry(kDialogGeometry);
                            dialog.exec();
                            // Reached only once the dialog has been closed by the client's last
                            // request.
                            ++steps;
                        },
                        Qt::QueuedConnection);
                });
            },
            Qt::QueuedConnection);
    });
    int stepsAtReply = -1;
    QList<Reply> replies;
    // drive() would not do here, because the count has to be read between the first reply and the
    // next request.
    runClients({[&] {
        replies.append(send({QStringLiteral("click"), QStringLiteral("btn_plain")}));
        stepsAtReply = steps;
        replies.append(send({QStringLiteral("dialog")}));
        replies.append(send({QStringLiteral("click"), QStringLiteral("btn_dialog_ok")}));
    }});
    // The handler refers to `steps`, a local variable, so it has to be gone before this function
    // returns.
    disconnect(chain);
    QVERIFY2(replies.at(0).ok, qPrintable(replies.at(0).text));
    QCOMPARE(stepsAtReply, 3);
    QCOMPARE(replies.at(1).text, QStringLiteral("ConfirmDialog"));
    QVERIFY2(replies.at(2).ok, qPrintable(replies.at(2).text));
    // The chain runs inside the loop of runClients(), which cannot return until the dialog's slot
    // has. The last step is therefore counted by now.
    QCOMPARE(int(steps), 4);
}

void TestControlServer::widget_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("reply");

    QTest::newRow("disabled button")
        << "btn_disabled" << true << R"(visible=1 enabled=0 text="Disabled" icon="" geometry=270,10,120,50)";
    // Unlike a click, a widget request answers for hidden and disabled widgets too, and reports
    // the two properties separately.
    QTest::newRow("hidden button") << "btn_hidden" << true
                                   << R"(visible=0 enabled=1 text="Hidden" icon="" geometry=140,10,120,50)";
    QTest::newRow("button icon")
        << "btn_icon" << true
        << R"(visible=1 enabled=1 text="" icon=":/MyGraphicResources/graphics/btn_menu.png" geometry=660,10,120,50)";
    QTest::newRow("label pixmap, in its parent's coordinates")
        << "lbl_picture" << true
        << R"(visible=1 enabled=1 text="" icon=":/MyGraphicResources/graphics/btn_back.png" geometry=5,5,100,100)";
    QTest::newRow("picture of no resource")
        << "lbl_drawn" << true << R"(visible=1 enabled=1 text="" icon="" geometry=115,5,100,100)";
    // The quotes inside the text are escaped with a backslash, so the end of the quoted value
    // stays clear.
    QTest::newRow("line edit, quotes kept on the line")
        << "edit_name" << true << R"(visible=1 enabled=1 text="say \"hi\"" icon="" geometry=270,80,200,30)";
    QTest::newRow("absent") << "btn_absent" << false << "no widget btn_absent";
}

void TestControlServer::widget()
{
    QFETCH(QString, name);
    QFETCH(bool, ok);
    QFETCH(QString, reply);

    const Reply answer = drive({{QStringLiteral("widget"), name}}).value(0);
    QCOMPARE(answer.text, reply);
    QCOMPARE(answer.ok, ok);
}

// What a finger can touch: shown, enabled, uncovered buttons, the items of
// lists and trees in sight, drawing areas; only the dialog's while one is open.
void TestControlServer::look()
{
    // The last click closes the dialog again; without it the loop in runClients() could not
    // return.
    const QList<Reply> replies = drive({
        {QStringLiteral("look")},
        {QStringLiteral("click"), QStringLiteral("btn_open_dialog")},
        {QStringLiteral("look")},
        {QStringLiteral("click"), QStringLiteral("btn_dialog_ok")},
    });
    QCOMPARE(replies.size(), 4);
    QVERIFY(replies.at(0).ok);
    const QStringList window = replies.at(0).text.split(QLatin1Char('\n'));
    // Whole lines are compared here, since the points follow from the geometries: btn_plain spans
    // 10 to 129 and 10 to 59, which gives 69,34. The canvas spans 430 to 729 and 200 to 399, which
    // gives 579,299.
    for (const char* offered : {"69,34 btn_plain", "589,34 btn_open_dialog", "719,94 btn_open_keyboard",
                                "719,34 btn_icon", "579,299 viewport of view_canvas"})
        QVERIFY2(window.contains(QLatin1String(offered)), qPrintable(offered + (" not in\n" + replies.at(0).text)));
    // Items are looked for without their points, because row heights depend on the style and font.
    for (const char* item : {"item \"Item 1\" of listW_items", "item \"Card\" of tree_folders",
                             "item \"USB\" of tree_folders"})
        QVERIFY2(replies.at(0).text.contains(QLatin1String(item)), qPrintable(replies.at(0).text));
    // Item 50 is below the visible rows and DCIM sits under a collapsed Card. This relies on
    // select() having reset both views in its last row, which selects nothing; run alone, the
    // window is in that state from the start.
    for (const char* withheld : {"btn_hidden", "btn_disabled", "btn_covered", "Item 50", "DCIM"})
        QVERIFY2(!replies.at(0).text.contains(QLatin1String(withheld)), qPrintable(replies.at(0).text));
    // The whole reply is this one line, so nothing of the window behind the dialog is offered. The
    // point is the button's centre on the screen, from 270 to 389 and 330 to 379.
    QCOMPARE(replies.at(2).text, QStringLiteral("329,354 btn_dialog_ok"));
}

// A dialog opened with exec() takes every touch; the screenshot shows it over
// the window.
void TestControlServer::modalDialog()
{
    QSignalSpy plainClicked(m_window->plain, &QAbstractButton::clicked);
    const QString shot = m_root.filePath(QStringLiteral("screen.png"));
    // The tap at 70,35 hits the place of btn_plain and the one at 330,355 the dialog's OK button.
    // The screenshot is requested between them, while the dialog is still open.
    const QList<Reply> replies = drive({
        {QStringLiteral("dialog")},
        {QStringLiteral("click"), QStringLiteral("btn_open_dialog")},
        {QStringLiteral("dialog")},
        {QStringLiteral("tap"), QStringLiteral("70"), QStringLiteral("35")},
        {QStringLiteral("click"), QStringLiteral("btn_plain")},
        {QStringLiteral("screenshot"), shot},
        {QStringLiteral("tap"), QStringLiteral("330"), QStringLiteral("355")},
        {QStringLiteral("dialog")},
    });
    QCOMPARE(replies.size(), 8);
    QCOMPARE(replies.at(0).text, QStringLiteral("none"));
    QVERIFY2(replies.at(1).ok, qPrintable(replies.at(1).text));
    QCOMPARE(replies.at(2).text, QStringLiteral("ConfirmDialog"));
    QCOMPARE(replies.at(3).text,
             QStringLiteral("70,35 is outside the open dialog ConfirmDialog, which takes every touch"));
    QVERIFY(!replies.at(3).ok);
    QCOMPARE(replies.at(4).text, QStringLiteral("no widget btn_plain in the open dialog ConfirmDialog"));
    QVERIFY(!replies.at(4).ok);
    QCOMPARE(replies.at(5).text, shot);
    QVERIFY(replies.at(5).ok);
    QCOMPARE(replies.at(6).text, QStringLiteral("tapped btn_dialog_ok at 330,355"));
    QCOMPARE(replies.at(7).text, QStringLiteral("none"));
    // Neither the tap on its place nor the click by its name may reach the button behind the
    // dialog.
    QCOMPARE(plainClicked.count(), 0);

    const QImage screen(shot);
    QCOMPARE(screen.size(), QSize(800, 600));
    // The sample points avoid the widgets: 400,250 lies above the OK button, which begins at 330.
    // The point 249,199 is just outside the dialog's corner, in the gap between the picture
    // container, which ends at 189, and the tree, which begins at 200.
    QCOMPARE(screen.pixelColor(kDialogGeometry.topLeft() + QPoint(150, 50)), kDialogColour);
    QCOMPARE(screen.pixelColor(kDialogGeometry.bottomRight() - QPoint(1, 1)), kDialogColour);
    QCOMPARE(screen.pixelColor(kDialogGeometry.topLeft() - QPoint(1, 1)), kWindowColour);
    QCOMPARE(screen.pixelColor(100, 500), kWindowColour);
}

void TestControlServer::keyboard()
{
    m_window->maskKeys = true;
    // The first two requests come before a keyboard is open and have to be refused. DONE closes
    // the keyboard, which lets the slot store its text and the run come to an end.
    const QList<Reply> replies = drive({
        {QStringLiteral("press-key"), QStringLiteral("DONE")},
        {QStringLiteral("type"), QStringLiteral("abc")},
        {QStringLiteral("click"), QStringLiteral("btn_open_keyboard")},
        {QStringLiteral("dialog")},
        {QStringLiteral("press-key"), QStringLiteral("b")},
        {QStringLiteral("press-key"), QStringLiteral("?123")},
        {QStringLiteral("press-key"), QStringLiteral("#")},
        {QStringLiteral("press-key"), QStringLiteral("DONE")},
        {QStringLiteral("dialog")},
    });
    QCOMPARE(replies.size(), 9);
    QCOMPARE(replies.at(0).text, QStringLiteral("no on-screen keyboard is open"));
    QVERIFY(!replies.at(0).ok);
    QCOMPARE(replies.at(1).text, QStringLiteral("typing needs the on-screen keyboard: no on-screen keyboard is open"));
    QVERIFY(!replies.at(1).ok);
    QVERIFY2(replies.at(2).ok, qPrintable(replies.at(2).text));
    QCOMPARE(replies.at(3).text, QStringLiteral("keyboardWidget"));
    QCOMPARE(replies.at(4).text, QStringLiteral("pressed key \"b\""));
    QCOMPARE(replies.at(5).text, QStringLiteral("pressed key \"?123\""));
    // The masked number sign is hidden on the first symbol page.
    QCOMPARE(replies.at(6).text, QStringLiteral("the on-screen keyboard shows no key \"#\""));
    QVERIFY(!replies.at(6).ok);
    QCOMPARE(replies.at(7).text, QStringLiteral("pressed key \"DONE\""));
    QCOMPARE(replies.at(8).text, QStringLiteral("none"));
    // Just the b: the key that switches the page adds no character, and the refused number sign
    // leaves none behind.
    QCOMPARE(m_window->typed, QStringLiteral("b"));
}

void TestControlServer::type_data()
{
    QTest::addColumn<bool>("maskKeys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("typed");

    QTest::newRow("small and capital letters") << true << "Pipe OK" << "typed \"Pipe OK\"" << "Pipe OK";
    QTest::newRow("both symbol pages and back") << true << "a1+{b=" << "typed \"a1+{b=\"" << "a1+{b=";
    QTest::newRow("space leaves a symbol page") << true << "7 x" << "typed \"7 x\"" << "7 x";
    QTest::newRow("comma and period on every page") << true << "A,1.]," << "typed \"A,1.],\"" << "A,1.],";
    // The a and b could be typed, yet the expected result is empty: the whole text is checked
    // before the first key is pressed, so a refusal leaves no half-typed text.
    QTest::newRow("masked character") << true << "ab#" << "the on-screen keyboard offers no key for \"#\" on any page"
                                      << "";
    // Without masking the same number sign is accepted, along with a multiplication sign.
    QTest::newRow("masking off") << false << "a#\u00D7?" << "typed \"a#\u00D7?\"" << "a#\u00D7?";
    QTest::newRow("character of no page") << false << "x\u00E4" << "the on-screen keyboard offers no key for "
                                                                   "\"\u00E4\" on any page"
                                          << "";
}

// The English keyboard types a text by its keys, reaching symbols through
// its pages, and refuses a text it cannot type before pressing a key.
void TestControlServer::type()
{
    QFETCH(bool, maskKeys);
    QFETCH(QString, text);
    QFETCH(QString, reply);
    QFETCH(QString, typed);
    m_window->maskKeys = maskKeys;
    // Tells a slot that never stored its result from a keyboard that returned an empty text, which
    // the refused rows expect.
    m_window->typed = QStringLiteral("not closed");

    const QList<Reply> replies = drive({
        {QStringLiteral("click"), QStringLiteral("btn_open_keyboard")},
        {QStringLiteral("type"), text},
        {QStringLiteral("press-key"), QStringLiteral("DONE")},
    });
    QCOMPARE(replies.size(), 3);
    QCOMPARE(replies.at(1).text, reply);
    // Accepted texts are answered with "typed" and refusals with "the on-screen keyboard", so the
    // expected flag follows from the reply and needs no column.
    QCOMPARE(replies.at(1).ok, reply.startsWith(QLatin1String("typed")));
    QVERIFY2(replies.at(2).ok, qPrintable(replies.at(2).text));
    // Keeps handling events for a while if needed, as the text is stored only after the keyboard's
    // exec() has returned.
    QTRY_COMPARE(m_window->typed, typed);
}

void TestControlServer::badRequests_data()
{
    QTest::addColumn<QStringList>("request");
    QTest::addColumn<QString>("reply");

    QTest::newRow("unknown verb") << QStringList{"jump"} << "unknown verb \"jump\"";
    QTest::newRow("too few arguments") << QStringList{"tap", "1"} << "usage: tap X Y";
    QTest::newRow("too many arguments") << QStringList{"state", "now"} << "usage: state";
    // Both arguments are quoted together, so the message does not tell which of the two was wrong.
    QTest::newRow("not a point") << QStringList{"tap", "one", "2"} << "\"one 2\" is not a point of the screen";
    QTest::newRow("not two points") << QStringList{"drag", "1", "2", "3", "x"}
                                    << "\"1 2 3 x\" are not two points of the screen";
}

void TestControlServer::badRequests()
{
    QFETCH(QStringList, request);
    QFETCH(QString, reply);

    const Reply answer = drive({request}).value(0);
    QCOMPARE(answer.text, reply);
    QVERIFY(!answer.ok);
    // A refused request must have no side effect: no mouse or key event may have been sent before
    // the arguments were found bad.
    QVERIFY(m_recorder.seen.isEmpty());
}

// A client that sends on and on without a line end gets an error line and
// is cut off after little more than a request can be, so the server holds no
// more of it; a client asking meanwhile and one asking after are served.
void TestControlServer::floodWithoutALineEndIsCutOff()
{
    // 32 MiB, 512 times the 65536 bytes named in the refusal, so a server that kept reading would
    // be noticed clearly.
    constexpr qint64 kFlood = 32 << 20;
    qint64 sent = 0;
    QByteArray refusal;
    Reply during;
    runClients({
        [&] {
            // The flood needs a bare socket, as send() delivers a whole request and not an endless
            // one.
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const QByteArray path = QFile::encodeName(sim::controlSocketPath(m_root.path()));
            // At most one byte less than the array is copied, and the address was zeroed above, so
            // the path keeps its ending zero.
            std::memcpy(address.sun_path, path.constData(),
                        std::min(sizeof(address.sun_path) - 1, size_t(path.size())));
            // Without an answer the read gives up, rather than waiting for good.
            const timeval limit{kRequestTimeoutMs / 1000, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
                const QByteArray piece(64 * 1024, 'x');
                while (sent < kFlood) {
                    // Once the server has closed the connection a write fails. MSG_NOSIGNAL turns
                    // that into an error return; otherwise SIGPIPE would end the whole test
                    // program.
                    const ssize_t written = ::send(fd, piece.constData(), size_t(piece.size()), MSG_NOSIGNAL);
                    if (written <= 0)
                        break;
                    // A write may take less than the whole piece, so the bytes accepted are
                    // counted and not the pieces.
                    sent += written;
                }
                char received[4096];
                ssize_t count = 0;
                // Reads until the server closes the connection, an error occurs or the time limit
                // passes, since the refusal may arrive in several parts.
                while ((count = ::recv(fd, received, sizeof(received), 0)) > 0)
                    refusal.append(received, count);
            }
            ::close(fd);
        },
        [&] { during = send({QStringLiteral("state")}); },
    });
    sim::ControlReply reply;
    QVERIFY2(sim::decodeControlReply(refusal, &reply), refusal.left(200).constData());
    QVERIFY(!reply.ok);
    QCOMPARE(reply.text, QStringLiteral("more than 65536 bytes of requests waiting"));
    // The bound is 2 MiB and not 64 KiB, because the socket's buffers take bytes that the server
    // has not read. It still shows that the client was stopped long before its 32 MiB were
    // through.
    QVERIFY2(sent < kFlood / 16, qPrintable(QString::number(sent)));
    QVERIFY2(during.ok, qPrintable(during.text));
    const Reply after = drive({{QStringLiteral("state")}}).value(0);
    QVERIFY2(after.ok, qPrintable(after.text));
    // The state has not changed between the two requests, so equal texts show that the server
    // still answers properly after the cut-off.
    QCOMPARE(after.text, during.text);
}

// Last: the application's event loop ends, after the reply has been sent.
void TestControlServer::quit()
{
    Reply reply;
    // runClients() is not used, as its local loop gives no exit code; here the application's own
    // exec() is run and its result checked.
    const std::unique_ptr<QThread> client(QThread::create([&] { reply = send({QStringLiteral("quit")}); }));
    QTimer guard;
    guard.setSingleShot(true);
    // Should the request fail to end the loop, exit code 1 fails the comparison below instead of
    // leaving the test hanging.
    connect(&guard, &QTimer::timeout, this, [] { QCoreApplication::exit(1); });
    guard.start(kClientsTimeoutMs);
    client->start();
    const int result = QCoreApplication::exec();
    // The loop may end before the client has read its answer, so `reply` is looked at only after
    // the thread has been joined.
    client->wait();
    QCOMPARE(result, 0);
    QVERIFY(reply.ok);
    QCOMPARE(reply.text, QStringLiteral("quitting"));
}

QTEST_MAIN(TestControlServer)
#include "tst_controlserver.moc"
