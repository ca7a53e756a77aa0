// The folder explorer on a simulated card: the folder it hands back after
// confirm and cancel, new folders and renamed folders with their operation logs,
// refused names, deletion, and closing when the card is removed. The dialog is
// run modally, as the tools menu runs it, and answered by touches on its tree,
// its buttons, the keyboard's DONE key and the question's buttons. The tree's
// branch arrows are read from the dialog's window as the screen shows it.

#include "dialogs/confirmationbox.h"
#include "dialogs/fileexplorer.h"
#include "dialogs/keyboardwidget.h"
#include "platform/profile.h"
#include "storage/dcim.h"
#include "storage/operationlog.h"
#include "tests/support/debugmessages.h"
#include "tests/support/outsidesentinel.h"
#include "tests/support/simfixture.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QMap>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A day folder of some days ago, so that it is never today's folder.
const QString kDay = QDate::currentDate().addDays(-3).toString(QStringLiteral("ddMMyyyy"));
// Globals of one source file are initialised from top to bottom, so this line has to stay below
// kDay, whose value it uses.
const QString kDayFolder = kProductFolder + QLatin1Char('/') + kDay;

// Asks the clock at each call and formats the date as kDay does. Since kDay lies three days back,
// this folder and kDayFolder differ, and a test can tell a newly created folder from the prepared
// one.
QString todaysFolder()
{
    return kProductFolder + QLatin1Char('/') + QDate::currentDate().toString(QStringLiteral("ddMMyyyy"));
}

// Turns a path as the unit knows it into the place where the simulation keeps it. Direct file
// access in the tests and lookups in the tree's model need this form, while setData(), the log
// functions and returnableText work with the unit's own paths.
QString host(const QString& unitPath)
{
    return platform::devicePath(unitPath);
}

// An absent file and an empty one both give an empty array, so a check that must tell them apart
// needs QFileInfo as well.
QByteArray readFile(const QString& unitPath)
{
    QFile file(host(unitPath));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces earlier content and creates no directories, so the folder has to exist beforehand. The
// buffer is flushed when `file` is destroyed on return.
bool writeFile(const QString& unitPath, const QByteArray& content)
{
    QFile file(host(unitPath));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// The page carries the name of its folder: a folder ending in "/Pipe" gives "/Pipe/Pipe.html". The
// path must not end in a slash, or the last section is empty and the result ends in "//.html".
QString pageOf(const QString& folder)
{
    return folder + QLatin1Char('/') + folder.section(QLatin1Char('/'), -1) + QStringLiteral(".html");
}

// Same naming rule as the page, so renaming ".../Pipe/Pipe" to ".../Pipe/Drain" means the log is
// looked for at ".../Pipe/Drain/Drain.txt".
QString textLogOf(const QString& folder)
{
    return folder + QLatin1Char('/') + folder.section(QLatin1Char('/'), -1) + QStringLiteral(".txt");
}

// A working folder as the unit leaves it after a capture: a picture and both logs.
bool makeWorkingFolder(const QString& folder)
{
    // Has to come before the picture is written, because opening a file for writing does not
    // create the folder around it.
    CreateDCIMStructure(folder);
    if (!writeFile(folder + QStringLiteral("/KOLV0001.jpg"), QByteArrayLiteral("picture")))
        return false;
    UpdateLogFiles(eImageCapture, 1234, folder + QStringLiteral("/KOLV0001.jpg"), QString());
    // UpdateLogFiles() is called without looking at a result, so the text log's presence serves as
    // the sign that the entry was written.
    return QFileInfo::exists(host(textLogOf(folder)));
}

// Asks for three marks: the thumbnail folder, the style sheet, and a page whose heading names this
// very folder. A missing folder simply gives false, since readFile() returns an empty page for it,
// so callers can compare the result with an expected true or false.
bool isWorkingFolder(const QString& folder)
{
    return QFileInfo(host(folder + QStringLiteral("/.thumbs"))).isDir()
        && QFileInfo(host(folder + QStringLiteral("/.html_assets/style.css"))).isFile()
        && QString::fromUtf8(readFile(pageOf(folder)))
               .contains(QStringLiteral("<h1>%1.html</h1>").arg(folder.section(QLatin1Char('/'), -1)));
}

// Every entry on the card with the content of each file.
QMap<QString, QByteArray> cardContents()
{
    const QString card = host(kCardMountPoint);
    QMap<QString, QByteArray> contents;
    // The hidden and system filters are needed for entries such as .thumbs and for special files,
    // which a plain listing leaves out; without them a change there would go unnoticed when two
    // snapshots are compared.
    QDirIterator entries(card, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QFileInfo entry(entries.next());
        QFile file(entry.filePath());
        // Keys are paths relative to the card's mount point. Folders and files that cannot be
        // opened are kept with an empty value, so that their appearing or vanishing still makes
        // two snapshots differ.
        contents.insert(entry.filePath().mid(card.size()),
                        entry.isFile() && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return contents;
}

// Closes every open dialog from the innermost out, so that a failed check does
// not leave the test waiting in a modal loop.
void closeOpenDialogs()
{
    // The count is bounded because a widget may ignore its close event and stay the active modal
    // one, which would otherwise keep this loop going for ever.
    for (int depth = 0; depth < 4 && QApplication::activeModalWidget(); ++depth)
        QApplication::activeModalWidget()->close();
}

// Runs `action` once the event loop of the dialog opened next is running.
void whenOpen(std::function<void()> action)
{
    // The call returns at once and the action waits for the next turn of an event loop. It
    // therefore has to be made before the exec() or the click that opens the dialog, since those
    // block until the dialog closes.
    QTimer::singleShot(0, qApp, [action] {
        action();
        // A failed QVERIFY only returns from the function or lambda it stands in. The modal loop
        // around it would go on waiting for an answer, so the failure is picked up here and the
        // dialogs are closed.
        if (QTest::currentTestFailed())
            closeOpenDialogs();
    });
}

// Waits for a dialog of the type to be the open one.
template <typename Dialog>
void waitForDialog(Dialog** dialog)
{
    // Stores the cast result on each attempt, so the caller's pointer is null as long as the
    // active modal widget is of another type, such as the explorer below a keyboard still to open.
    const auto opened = [dialog] {
        *dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        return *dialog != nullptr;
    };
    // On a timeout this leaves only waitForDialog(), so callers check the pointer again before
    // they use it.
    QTRY_VERIFY(opened());
}

QTreeView* treeOf(FileExplorer& explorer)
{
    return explorer.findChild<QTreeView*>(QStringLiteral("tView_Folders"));
}

// The search is by object name and stays below `dialog`. That matters for "btn_Cancel", a name
// that both the explorer and the question use. An unknown name gives null.
QPushButton* buttonOf(QWidget& dialog, const char* name)
{
    return dialog.findChild<QPushButton*>(QLatin1String(name));
}

// Touches the folder in the tree, opening the folders above it first.
void touchFolder(FileExplorer& explorer, const QString& folder)
{
    QTreeView* tree = treeOf(explorer);
    auto* model = qobject_cast<QFileSystemModel*>(tree->model());
    QVERIFY(model);
    // The model works on the host's file system, hence the translated path. A folder that does not
    // exist gives an invalid index.
    const QModelIndex index = model->index(host(folder));
    QVERIFY2(index.isValid(), qPrintable(folder));
    // Goes from the parent up to the tree's root, which is itself not expanded. The view remembers
    // the state of each index, so an inner folder may be expanded before the outer one that still
    // hides it.
    for (QModelIndex above = index.parent(); above.isValid() && above != tree->rootIndex(); above = above.parent())
        tree->expand(above);
    // QFileSystemModel reads folders in a worker thread, so rows can arrive after expand() has
    // returned. The index is looked up anew on each attempt until the row has a place in the view.
    QTRY_VERIFY(tree->visualRect(model->index(host(folder))).isValid());
    // A row can be laid out and still lie outside the visible part, where a click at its position
    // would miss it.
    tree->scrollTo(index);
    // Item views get their mouse events through the viewport, and visualRect() is given in the
    // viewport's coordinates.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index).center());
    QVERIFY(tree->selectionModel()->isSelected(index));
}

// Types `name` as the keyboard's text and presses DONE; `startText` gets what
// the keyboard showed first.
void answerKeyboard(const QString& name, QString* startText = nullptr)
{
    // Only queues the answer; the keyboard appears with the click that follows. `startText` is
    // written during that click, so the variable it points to has to live until then.
    whenOpen([name, startText] {
        keyboardWidget* keyboard = nullptr;
        waitForDialog(&keyboard);
        QVERIFY(keyboard);
        auto* text = keyboard->findChild<QTextEdit*>(QStringLiteral("textEdit"));
        QVERIFY(text);
        if (startText)
            *startText = text->toPlainText();
        // Replaces the whole text, including the old name that the keyboard offers for a rename,
        // so `name` is exactly what DONE confirms.
        text->setPlainText(name);
        // The key is found by its label, which keeps the test independent of the keyboard's
        // layout. The return after the click leaves the lambda, so the failure below is reached
        // only when no key bears the label.
        for (int key = 0; key < keyboard->keyCount(); ++key) {
            if (keyboard->keyButton(key)->text() == QLatin1String("DONE")) {
                QTest::mouseClick(keyboard->keyButton(key), Qt::LeftButton);
                return;
            }
        }
        QFAIL("the keyboard has no DONE key");
    });
}

void answerQuestion(bool yes)
{
    // Queued like the keyboard's answer, so it has to be called before the click on delete.
    whenOpen([yes] {
        ConfirmationBox* question = nullptr;
        waitForDialog(&question);
        QVERIFY(question);
        QTest::mouseClick(buttonOf(*question, yes ? "btn_Confirm" : "btn_Cancel"), Qt::LeftButton);
    });
}

// Returns after the button's handler has finished, including any keyboard or question the handler
// runs modally. Code after a click therefore sees the finished operation, and an answer has to be
// queued before it.
void click(FileExplorer& explorer, const char* button)
{
    QPushButton* target = buttonOf(explorer, button);
    // A disabled button ignores a mouse click without a word, and a queued answer would then wait
    // for a dialog that does not come.
    QVERIFY(target->isEnabled());
    QTest::mouseClick(target, Qt::LeftButton);
}

// Weighted brightness from 0 to 255 in whole numbers. The weights add up to 1000, so white gives
// 255 and black 0, while pure red gives 299 * 255 / 1000 = 76.
int luma(QRgb pixel)
{
    return (299 * qRed(pixel) + 587 * qGreen(pixel) + 114 * qBlue(pixel)) / 1000;
}

// A branch arrow stands out when this many of its pixels lie this far in
// brightness from the tree's ground: a solid shape, not a faint rim or a speck.
constexpr int kArrowContrast = 128;
constexpr int kSolidArrowPixels = 40;

// The pixels of the branch area before the folder's row, as the screen shows
// the dialog, that stand out from the area's most common colour.
int branchPixelsStandingOut(FileExplorer& explorer, const QModelIndex& folder)
{
    const QTreeView* tree = treeOf(explorer);
    const QRect row = tree->visualRect(folder);
    // The row's rectangle starts where the item does, so the strip from 0 to row.left() holds its
    // indentation and arrow. It is moved into the dialog's coordinates because the picture taken
    // below shows the whole dialog.
    const QRect branch(tree->viewport()->mapTo(&explorer, QPoint(0, row.top())), QSize(row.left(), row.height()));
    // Taken from the screen, so style sheet and theme count as they are really painted. The loops
    // use widget coordinates as image pixels, which needs a device pixel ratio of 1.
    const QImage window = explorer.screen()->grabWindow(explorer.winId()).toImage();
    QMap<QRgb, int> colours;
    // QRect::bottom() and right() name the last pixel inside the rectangle, so both loops include
    // their end value.
    for (int y = branch.top(); y <= branch.bottom(); ++y) {
        for (int x = branch.left(); x <= branch.right(); ++x)
            ++colours[window.pixel(x, y)];
    }
    // Only a start value: value() gives 0 for a colour not in the map, so the first colour found
    // takes its place. With 50 black and 300 white pixels, black is taken first and then white,
    // because 300 > 50.
    QRgb ground = 0;
    for (auto colour = colours.cbegin(); colour != colours.cend(); ++colour) {
        if (colour.value() > colours.value(ground))
            ground = colour.key();
    }
    int standingOut = 0;
    for (auto colour = colours.cbegin(); colour != colours.cend(); ++colour) {
        // Works for dark arrows on light ground and the reverse. On a white ground of 255 a pixel
        // counts from brightness 127 down; on a ground of 100 it has to reach 228. The 50 black
        // pixels on white from above would give 50, enough for kSolidArrowPixels.
        if (std::abs(luma(colour.key()) - luma(ground)) >= kArrowContrast)
            standingOut += colour.value();
    }
    return standingOut;
}

bool folderChangesEnabled(FileExplorer& explorer)
{
    return buttonOf(explorer, "btn_RenameFolder")->isEnabled() && buttonOf(explorer, "btn_DeleteFolder")->isEnabled();
}

// Not the opposite of folderChangesEnabled(): if just one of the two buttons is on, both functions
// give false. Comparing one with the negation of the other thus also checks that the buttons
// switch together.
bool folderChangesDisabled(FileExplorer& explorer)
{
    return !buttonOf(explorer, "btn_RenameFolder")->isEnabled() && !buttonOf(explorer, "btn_DeleteFolder")->isEnabled();
}

}  // namespace

// Stands in for the main window, whose SDCardRemoved() closes the dialog.
class CardNotifier : public QObject {
    Q_OBJECT

Q_SIGNALS:
    // Emitted by the card removal test once the simulated card is out.
    void SDCardRemoved();
};

// Each private slot is a test, and the slot of the same name ending in _data supplies its rows. A
// test prepares a card, drives the dialog through runExplorer() and checks the card and
// returnableText after it has closed. SimFixture is declared before the explorer so that it is
// destroyed after it. The _data slots run before any fixture exists and may only put together
// paths and expected values.
class TestFileExplorer : public QObject {
    Q_OBJECT

    // Opens the explorer on `startFolder`, runs `operate` inside it and returns
    // when the dialog has closed. `operate` ends by closing the dialog.
    void runExplorer(FileExplorer& explorer, const QString& startFolder, std::function<void()> operate)
    {
        // Runs at every opening, also when one explorer is opened twice, as in
        // eachUseStartsWithoutASelection().
        explorer.init(&m_notifier);
        explorer.setData(startFolder);
        // Queued before exec(), which blocks. Capturing the explorer by reference is fine because
        // exec() does not return before the dialog has closed.
        whenOpen([&explorer, operate] {
            QTRY_VERIFY(explorer.isVisible());
            operate();
        });
        explorer.exec();
    }

    // One notifier serves all tests. It outlives the explorers, which are local to their test
    // functions, and Qt drops the connections of a destroyed object.
    CardNotifier m_notifier;

private Q_SLOTS:
    void confirmHandsBackAFolderBelowTheProductFolder_data()
    {
        // An empty value means that no folder is touched. The values streamed into each row have
        // to follow the order of these columns.
        QTest::addColumn<QString>("touched");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("changesEnabled");
        QTest::addColumn<bool>("todayCreated");
        // The product folder itself is no place for pictures, so confirm gives today's folder
        // instead, and rename and delete stay off for it.
        QTest::newRow("product folder: today's, created")
            << kProductFolder << todaysFolder() << false << true;
        QTest::newRow("day folder: itself") << kDayFolder << kDayFolder << true << false;
        QTest::newRow("folder inside a day folder: itself")
            << kDayFolder + "/Manhole 3" << kDayFolder + "/Manhole 3" << true << false;
        // Such a folder may be renamed or deleted, yet confirm does not hand it back: what counts
        // is lying below the product folder.
        QTest::newRow("folder beside the product folder: today's, created")
            << kPictureRoot + "/101OTHER" << todaysFolder() << true << true;
        // The explorer is opened on kDayFolder, so this row also shows that the start folder does
        // not count as a choice when confirm is pressed.
        QTest::newRow("nothing touched: today's, created") << QString() << todaysFolder() << false << true;
    }

    void confirmHandsBackAFolderBelowTheProductFolder()
    {
        QFETCH(QString, touched);
        QFETCH(QString, expected);
        QFETCH(bool, changesEnabled);
        QFETCH(bool, todayCreated);
        SimFixture unit;
        QVERIFY(unit.isValid());
        QVERIFY(makeWorkingFolder(kDayFolder));
        // A bare folder without thumbnails or logs, unlike those from makeWorkingFolder(); confirm
        // is expected to hand it back all the same.
        QVERIFY(QDir().mkpath(host(kDayFolder + "/Manhole 3")));
        QVERIFY(QDir().mkpath(host(kPictureRoot + "/101OTHER")));

        FileExplorer explorer(nullptr);
        bool enabledAfterTouch = false;
        runExplorer(explorer, kDayFolder, [&] {
            if (!touched.isEmpty())
                touchFolder(explorer, touched);
            // Read before confirm is pressed, while the touched folder is still the current
            // choice, and compared once the dialog has closed.
            enabledAfterTouch = folderChangesEnabled(explorer);
            QCOMPARE(folderChangesDisabled(explorer), !enabledAfterTouch);
            click(explorer, "btn_Confirm");
        });
        QVERIFY(!explorer.isVisible());
        QCOMPARE(enabledAfterTouch, changesEnabled);
        QCOMPARE(explorer.returnableText, expected);
        QCOMPARE(isWorkingFolder(todaysFolder()), todayCreated);
        // Needed beside the line above: where today's folder is not expected, a half-built one
        // would also fail isWorkingFolder(), and only this check would notice it.
        QCOMPARE(QFileInfo::exists(host(todaysFolder())), todayCreated);
    }

    void cancelHandsBackTheStartFolderWhileItExists_data()
    {
        QTest::addColumn<QString>("deleted");
        QTest::addColumn<bool>("deletionConfirmed");
        QTest::addColumn<bool>("touchProductFolder");
        // "Escape" sends the key to the dialog; the other value leads to a click on btn_Cancel.
        QTest::addColumn<QString>("closedBy");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("todayCreated");
        QTest::newRow("another folder deleted")
            << kProductFolder + "/Other" << true << false << "btn_Cancel" << kDayFolder << false;
        QTest::newRow("start folder deleted: today's, created")
            << kDayFolder << true << false << "btn_Cancel" << todaysFolder() << true;
        // Touching a folder that cannot be handed back must not change what cancel returns after
        // the start folder is gone.
        QTest::newRow("start folder deleted, product folder touched")
            << kDayFolder << true << true << "btn_Cancel" << todaysFolder() << true;
        QTest::newRow("deletion refused") << kDayFolder << false << false << "btn_Cancel" << kDayFolder << false;
        // Escape closes a dialog without a click on its cancel button, so the replacement of a
        // deleted start folder has to work on this way out too.
        QTest::newRow("start folder deleted, Escape key")
            << kDayFolder << true << false << "Escape" << todaysFolder() << true;
    }

    void cancelHandsBackTheStartFolderWhileItExists()
    {
        QFETCH(QString, deleted);
        QFETCH(bool, deletionConfirmed);
        QFETCH(bool, touchProductFolder);
        QFETCH(QString, closedBy);
        QFETCH(QString, expected);
        QFETCH(bool, todayCreated);
        SimFixture unit;
        QVERIFY(unit.isValid());
        QVERIFY(makeWorkingFolder(kDayFolder));
        QVERIFY(makeWorkingFolder(kProductFolder + "/Other"));

        FileExplorer explorer(nullptr);
        bool disabledAfterDelete = false;
        runExplorer(explorer, kDayFolder, [&] {
            touchFolder(explorer, deleted);
            // The question opens inside the click on the next line, so its answer has to be
            // waiting already.
            answerQuestion(deletionConfirmed);
            click(explorer, "btn_DeleteFolder");
            disabledAfterDelete = folderChangesDisabled(explorer);
            if (touchProductFolder)
                touchFolder(explorer, kProductFolder);
            if (closedBy == QLatin1String("Escape"))
                QTest::keyClick(&explorer, Qt::Key_Escape);
            else
                click(explorer, "btn_Cancel");
        });
        QVERIFY(!explorer.isVisible());
        // Holds for the refused deletion as well: with either answer, rename and delete are off
        // once the question has closed.
        QVERIFY(disabledAfterDelete);
        QCOMPARE(QFileInfo::exists(host(deleted)), !deletionConfirmed);
        QCOMPARE(explorer.returnableText, expected);
        QCOMPARE(isWorkingFolder(todaysFolder()), todayCreated);
        QCOMPARE(QFileInfo::exists(host(todaysFolder())), todayCreated);
    }

    void newFolderBecomesTheWorkingFolder_data()
    {
        QTest::addColumn<QString>("touched");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("created");
        // Blanks around the typed name are dropped and the one inside is kept: "  Street 5 "
        // becomes "Street 5". The parent is the product folder, not the start folder the dialog
        // was opened on.
        QTest::newRow("nothing touched: in the product folder")
            << QString() << "  Street 5 " << kProductFolder + "/Street 5";
        QTest::newRow("in the touched folder") << kDayFolder << "Manhole 3" << kDayFolder + "/Manhole 3";
    }

    void newFolderBecomesTheWorkingFolder()
    {
        QFETCH(QString, touched);
        QFETCH(QString, typed);
        QFETCH(QString, created);
        SimFixture unit;
        QVERIFY(unit.isValid());
        QVERIFY(makeWorkingFolder(kDayFolder));
        // Drops what the preparation logged, so that a "sync" found at the end comes from the
        // dialog's work.
        unit.clearCommandsLog();

        FileExplorer explorer(nullptr);
        // A start value the keyboard would not show. Finding an empty text later proves that the
        // keyboard was read and was empty, not that it was skipped.
        QString startText = QStringLiteral("not asked");
        runExplorer(explorer, kDayFolder, [&] {
            if (!touched.isEmpty())
                touchFolder(explorer, touched);
            answerKeyboard(typed, &startText);
            click(explorer, "btn_NewFolder");
            // The tree shows the new folder once its model has seen it.
            touchFolder(explorer, created);
            click(explorer, "btn_Confirm");
        });
        QCOMPARE(startText, QString());
        QVERIFY(isWorkingFolder(created));
        QCOMPARE(g_SavedFSInfo.currRootDirectory, created);
        QCOMPARE(explorer.returnableText, created);
        QVERIFY(unit.commandsLog().contains("sync"));
    }

    // A one-letter name stands in the page's markup too ("box-table-a",
    // lang="en"); only the places that name the folder change.
    void shortNameKeepsThePageMarkup()
    {
        SimFixture unit;
        QVERIFY(unit.isValid());
        const QString folder = kProductFolder + "/a";
        QVERIFY(makeWorkingFolder(folder));
        const QByteArray page = readFile(pageOf(folder));
        // Guards the premise: if the page's markup had no such lone letter, the test would pass
        // without proving anything.
        QVERIFY(page.contains("box-table-a"));

        FileExplorer explorer(nullptr);
        QString startText;
        runExplorer(explorer, folder, [&] {
            touchFolder(explorer, folder);
            answerKeyboard("e", &startText);
            click(explorer, "btn_RenameFolder");
            click(explorer, "btn_Cancel");
        });
        const QString renamed = QString::fromUtf8(readFile(pageOf(kProductFolder + "/e")));
        QVERIFY(renamed.contains("<h1>e.html</h1>"));
        QVERIFY(renamed.contains("<title>e</title>"));
        // Everything but the naming fields is as it was.
        QString expected = QString::fromUtf8(page);
        // Built field by field because replacing each "a" would also turn "box-table-a" into
        // "box-teble-e".
        expected.replace("<h1>a.html</h1>", "<h1>e.html</h1>").replace("<title>a</title>", "<title>e</title>");
        // The quotes keep the two fields apart: content="a" does not match inside
        // content="a.html".
        expected.replace("content=\"a.html\"", "content=\"e.html\"").replace("content=\"a\"", "content=\"e\"");
        QCOMPARE(renamed, expected);
    }

    void renameMovesTheFolderWithItsLog_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("renamed");
        QTest::newRow("day folder to a street")
            << kDayFolder << " Main street 5 " << kProductFolder + "/Main street 5";
        // Here the new name holds the old one, so replacing again in text already changed would
        // add a second "b".
        QTest::newRow("new name containing the old")
            << kDayFolder << kDay + "b" << kProductFolder + "/" + kDay + "b";
        // Only the last part of the path may change. Replacing the name throughout would lead to
        // "/Drain/Drain" instead of "/Pipe/Drain".
        QTest::newRow("name also higher up in the path")
            << kProductFolder + "/Pipe/Pipe" << "Drain" << kProductFolder + "/Pipe/Drain";
    }

    void renameMovesTheFolderWithItsLog()
    {
        QFETCH(QString, folder);
        QFETCH(QString, typed);
        QFETCH(QString, renamed);
        SimFixture unit;
        QVERIFY(unit.isValid());
        // In the last row this is the parent of the renamed folder and in the others a bystander.
        // Its page is compared at the end and has to stay as it was.
        QVERIFY(makeWorkingFolder(kProductFolder + "/Pipe"));
        QVERIFY(makeWorkingFolder(folder));
        const QString oldName = folder.section(QLatin1Char('/'), -1);
        const QString newName = renamed.section(QLatin1Char('/'), -1);
        const QByteArray page = readFile(pageOf(folder));
        const QByteArray textLog = readFile(textLogOf(folder));
        const QByteArray outerPage = readFile(pageOf(kProductFolder + "/Pipe"));
        unit.clearCommandsLog();

        FileExplorer explorer(nullptr);
        QString startText;
        bool disabledAfterRename = false;
        runExplorer(explorer, folder, [&] {
            touchFolder(explorer, folder);
            answerKeyboard(typed, &startText);
            click(explorer, "btn_RenameFolder");
            disabledAfterRename = folderChangesDisabled(explorer);
            click(explorer, "btn_Cancel");
        });
        QCOMPARE(startText, oldName);
        QVERIFY(disabledAfterRename);
        QVERIFY(!QFileInfo::exists(host(folder)));
        QCOMPARE(readFile(renamed + "/KOLV0001.jpg"), QByteArrayLiteral("picture"));
        QVERIFY(QFileInfo(host(renamed + "/.html_assets/style.css")).isFile());
        QCOMPARE(readFile(textLogOf(renamed)), textLog);
        // A plain replacement is enough here, unlike in shortNameKeepsThePageMarkup(), because the
        // old names are a date of eight digits or "Pipe". QString::replace() does not search its
        // own insertions, so the row with the added "b" gets it once per place.
        QCOMPARE(QString::fromUtf8(readFile(pageOf(renamed))), QString::fromUtf8(page).replace(oldName, newName));
        QVERIFY(QString::fromUtf8(readFile(pageOf(renamed))).contains("<h1>" + newName + ".html</h1>"));
        // The logs have to be moved, not copied: nothing may stay behind under the old name inside
        // the renamed folder.
        QVERIFY(!QFileInfo::exists(host(renamed + "/" + oldName + ".txt")));
        QVERIFY(!QFileInfo::exists(host(renamed + "/" + oldName + ".html")));
        QCOMPARE(readFile(pageOf(kProductFolder + "/Pipe")), outerPage);
        QVERIFY(unit.commandsLog().contains("sync"));
        // The start folder is gone, so cancel hands back today's folder.
        QCOMPARE(explorer.returnableText, todaysFolder());

        // The log goes on in the renamed folder.
        g_SavedFSInfo.currRootDirectory = renamed;
        // Deleting a picture adds "[X]" with its file name to the text log and the deleted.png
        // image to the page. Both have to land in the files under their new names.
        UpdateLogFiles(eFileDelete, 0, renamed + "/KOLV0001.jpg", QString());
        QVERIFY(readFile(textLogOf(renamed)).endsWith("[X] KOLV0001.jpg\n"));
        QVERIFY(readFile(pageOf(renamed)).contains("deleted.png"));
    }

    // A link in the place of a log file, under the old name or the new, is no
    // log of the folder: the rename goes ahead without it and nothing is read,
    // written or moved through it, also where it leads out of the unit.
    void renameNeverGoesThroughALink_data()
    {
        // OLD stands for the day folder's name and NEW for "Drain"; the test puts them in when it
        // builds the link's path.
        QTest::addColumn<QString>("linked");
        QTest::addColumn<bool>("targetExists");
        // Tells whether the renamed folder ends up with a page of its own. It does not when the
        // link stood in the old page's place, as there was then no real page to take along.
        QTest::addColumn<bool>("pageKept");
        QTest::newRow("old page to an outside page") << "OLD.html" << true << false;
        // QFileInfo::exists() gives false for a link that leads nowhere, so a plain test for
        // existence would take this name for free.
        QTest::newRow("new page to nothing outside") << "NEW.html" << false << true;
        QTest::newRow("new text to nothing outside") << "NEW.txt" << false << true;
        QTest::newRow("new text to an outside file") << "NEW.txt" << true << true;
    }
    void renameNeverGoesThroughALink()
    {
        QFETCH(QString, linked);
        QFETCH(bool, targetExists);
        QFETCH(bool, pageKept);
        SimFixture unit;
        QVERIFY(unit.isValid());
        QVERIFY(makeWorkingFolder(kDayFolder));
        const QByteArray page = readFile(pageOf(kDayFolder));
        const QByteArray textLog = readFile(textLogOf(kDayFolder));
        // The outside page names the folder where a rename changes the name.
        OutsideSentinel outside("<html><title>" + kDay.toUtf8() + "</title></html>\n");
        QVERIFY(outside.isValid());
        // Works on a copy because replace() changes the string in place. "OLD.html" becomes the
        // day's name with ".html", and "NEW.txt" becomes "Drain.txt".
        const QString linkPath = host(kDayFolder + '/' + QString(linked).replace("OLD", kDay).replace("NEW", "Drain"));
        QVERIFY(OutsideSentinel::plantLink(linkPath, outside.target(targetExists)));

        FileExplorer explorer(nullptr);
        runExplorer(explorer, kDayFolder, [&] {
            touchFolder(explorer, kDayFolder);
            answerKeyboard(QStringLiteral("Drain"));
            click(explorer, "btn_RenameFolder");
            click(explorer, "btn_Cancel");
        });
        QVERIFY(outside.untouched());
        const QString renamed = kProductFolder + QStringLiteral("/Drain");
        QVERIFY(!QFileInfo::exists(host(kDayFolder)));
        // Asked before the content is compared, since readFile() follows links and could find the
        // right text in the wrong place.
        QVERIFY(OutsideSentinel::isRegularFile(host(textLogOf(renamed))));
        QCOMPARE(readFile(textLogOf(renamed)), textLog);
        QCOMPARE(OutsideSentinel::isRegularFile(host(pageOf(renamed))), pageKept);
        if (pageKept)
            QCOMPARE(QString::fromUtf8(readFile(pageOf(renamed))), QString::fromUtf8(page).replace(kDay, "Drain"));
        QStringList files{"Drain.txt", "KOLV0001.jpg"};
        if (pageKept)
            files.prepend("Drain.html");
        QCOMPARE(QDir(host(renamed)).entryList(QDir::System | QDir::Files | QDir::Hidden), files);
    }

    void unusableNamesChangeNothing_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("typed");
        // Two buttons with five names each give ten rows. The padded names make sure that a name
        // is judged without its blanks: " .. " is still the parent folder.
        for (const char* button : {"btn_NewFolder", "btn_RenameFolder"}) {
            for (const char* typed : {"   ", ".", " .. ", "a/b", " / "})
                QTest::addRow("%s \"%s\"", button, typed) << button << typed;
        }
        QTest::newRow("rename to an existing folder") << "btn_RenameFolder" << "Other";
        // A plain file takes up a name just as a folder does.
        QTest::newRow("rename to an existing file") << "btn_RenameFolder" << "notes";
    }

    void unusableNamesChangeNothing()
    {
        QFETCH(QString, button);
        QFETCH(QString, typed);
        SimFixture unit;
        QVERIFY(unit.isValid());
        QVERIFY(makeWorkingFolder(kProductFolder + "/Other"));
        QVERIFY(makeWorkingFolder(kDayFolder));
        QVERIFY(writeFile(kProductFolder + "/notes", QByteArrayLiteral("notes")));
        // Gives "a/b" a parent inside the touched folder. Creating it would succeed on disk, so
        // only a check of the name itself can refuse it.
        QVERIFY(QDir().mkpath(host(kDayFolder + "/a")));
        // Taken after the last preparation; the comparison at the end covers the whole card, so
        // stray files or half-moved logs show up wherever they are.
        const QMap<QString, QByteArray> before = cardContents();

        FileExplorer explorer(nullptr);
        runExplorer(explorer, kDayFolder, [&] {
            touchFolder(explorer, kDayFolder);
            answerKeyboard(typed);
            click(explorer, qPrintable(button));
            click(explorer, "btn_Cancel");
        });
        QCOMPARE(cardContents(), before);
        // kDayFolder was prepared last, and a refused name must not move the current folder away
        // from it.
        QCOMPARE(g_SavedFSInfo.currRootDirectory, kDayFolder);
        QCOMPARE(explorer.returnableText, kDayFolder);
    }

    // The page is a pipe here, so the test learns when the page is read: at
    // that moment, after the checks, a file appears under the new name and
    // the folder's rename fails for real.
    void failedFolderRenameGivesTheLogsTheirNamesBack()
    {
        SimFixture unit;
        QVERIFY(unit.isValid());
        QVERIFY(makeWorkingFolder(kDayFolder));
        // Has to be read before the page's path is turned into a pipe; the server thread later
        // hands out these bytes as the page.
        const QByteArray page = readFile(pageOf(kDayFolder));
        const QByteArray textLog = readFile(textLogOf(kDayFolder));
        const QString pagePath = host(pageOf(kDayFolder));
        const QString pipe = unit.root() + QStringLiteral("/page.fifo");
        QVERIFY(QFile::remove(pagePath));
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        // A hard link gives the pipe a second name outside the day folder. The server opens it by
        // that name, which stays valid while the dialog renames or removes the page's path.
        QCOMPARE(::link(QFile::encodeName(pipe).constData(), QFile::encodeName(pagePath).constData()), 0);
        const QString inTheWay = kProductFolder + QStringLiteral("/Main");

        // Set by the server thread and read by the test's own thread, hence atomic.
        std::atomic<bool> pageServed = false;
        std::thread server([&] {
            // Opening a pipe for writing blocks until someone opens it for reading, so the lines
            // below run at the moment the page is being read.
            const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY);
            if (fd < 0)
                return;
            // The order matters: the obstacle is in place before the first byte of the page goes
            // out. The reader waits for those bytes, so it cannot reach the folder's rename before
            // the new name is taken.
            if (writeFile(inTheWay, QByteArrayLiteral("in the way"))
                && ::write(fd, page.constData(), page.size()) == page.size())
                pageServed = true;
            ::close(fd);
        });

        DebugMessages messages;
        FileExplorer explorer(nullptr);
        runExplorer(explorer, kDayFolder, [&] {
            touchFolder(explorer, kDayFolder);
            answerKeyboard(QStringLiteral("Main"));
            click(explorer, "btn_RenameFolder");
            click(explorer, "btn_Cancel");
        });
        // The server sets the flag before it closes the pipe, and a reader sees the end of the
        // page only after that. If the dialog read the page to its end, the flag is therefore
        // already set.
        if (!pageServed) {
            // The page was never read: let the server's open return.
            const int release = ::open(QFile::encodeName(pipe).constData(), O_RDONLY | O_NONBLOCK);
            // Opening the read end without blocking releases the waiting writer. The thread has to
            // be joined before the test gives up, because destroying a running std::thread ends
            // the whole program.
            server.join();
            ::close(release);
            QFAIL("the page was not read");
        }
        server.join();

        // Shows that the rename was really tried and failed, and was not turned down by the
        // earlier check of the name.
        QVERIFY(messages.text().contains("Failed to rename folder"));
        QCOMPARE(readFile(inTheWay), QByteArrayLiteral("in the way"));
        QCOMPARE(readFile(textLogOf(kDayFolder)), textLog);
        // isFile() is false for a pipe, so this proves that a regular page is back. It has to come
        // before the next line, as opening a pipe with no writer would block there.
        QVERIFY(QFileInfo(pagePath).isFile());
        QCOMPARE(readFile(pageOf(kDayFolder)), page);
        QVERIFY(!QFileInfo::exists(host(kDayFolder + "/Main.txt")));
        QVERIFY(!QFileInfo::exists(host(kDayFolder + "/Main.html")));
        // The folder kept its name, so cancel still finds the start folder and returns it.
        QCOMPARE(explorer.returnableText, kDayFolder);

        g_SavedFSInfo.currRootDirectory = kDayFolder;
        // The logs must be usable again, not just present: a new entry has to reach both of them.
        UpdateLogFiles(eFileDelete, 0, kDayFolder + "/KOLV0001.jpg", QString());
        QVERIFY(readFile(textLogOf(kDayFolder)).endsWith("[X] KOLV0001.jpg\n"));
        QVERIFY(readFile(pageOf(kDayFolder)).contains("deleted.png"));
    }

    void cardRemovalClosesWithAnEmptyResult_data()
    {
        // Names the button whose keyboard or question is open when the card goes; empty means that
        // only the tree is open.
        QTest::addColumn<QString>("openedBy");
        QTest::newRow("tree") << QString();
        QTest::newRow("keyboard of a new folder") << "btn_NewFolder";
        QTest::newRow("keyboard of a rename") << "btn_RenameFolder";
        QTest::newRow("delete question") << "btn_DeleteFolder";
    }

    void cardRemovalClosesWithAnEmptyResult()
    {
        QFETCH(QString, openedBy);
        SimFixture unit;
        QVERIFY(unit.isValid());
        QVERIFY(makeWorkingFolder(kDayFolder));
        const QMap<QString, QByteArray> before = cardContents();

        FileExplorer explorer(nullptr);
        const auto removeCard = [&] {
            // The card goes first and the signal follows, so the dialog closes with its folders
            // already out of reach.
            QVERIFY(unit.unit().card(QStringLiteral("remove")));
            Q_EMIT m_notifier.SDCardRemoved();
        };
        runExplorer(explorer, kDayFolder, [&] {
            touchFolder(explorer, kDayFolder);
            if (openedBy.isEmpty()) {
                removeCard();
                return;
            }
            // Queued before the click, whose handler runs the inner dialog. Capturing by reference
            // holds because the click returns only after that dialog has closed.
            whenOpen([&] {
                // Waits for whichever dialog lies above the explorer, so the same code serves both
                // keyboards and the question.
                QTRY_VERIFY(QApplication::activeModalWidget() != &explorer);
                removeCard();
            });
            click(explorer, qPrintable(openedBy));
        });
        QVERIFY(!explorer.isVisible());
        // Getting here at all means that the inner modal loop ended too; this makes sure that no
        // keyboard or question stays open without the explorer.
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        // The empty text sets a card removal apart from cancel, which hands back a folder.
        QCOMPARE(explorer.returnableText, QString());
        // The card has to be back in before its contents can be compared with the earlier
        // snapshot.
        QVERIFY(unit.unit().card(QStringLiteral("insert")));
        QCOMPARE(cardContents(), before);
    }

    void branchArrowStandsOut_data()
    {
        QTest::addColumn<bool>("expanded");
        QTest::newRow("closed") << false;
        QTest::newRow("open") << true;
    }

    // The arrow before the product folder, closed and open, is clearly visible
    // in the tree of the dialog on screen.
    void branchArrowStandsOut()
    {
        QFETCH(bool, expanded);
        SimFixture unit;
        QVERIFY(unit.isValid());
        QVERIFY(makeWorkingFolder(kDayFolder));
        FileExplorer explorer(nullptr);
        runExplorer(explorer, kDayFolder, [&] {
            // The pixels come from the screen, so the window has to be shown there before anything
            // is measured.
            QVERIFY(QTest::qWaitForWindowExposed(&explorer));
            QTreeView* tree = treeOf(explorer);
            auto* model = qobject_cast<QFileSystemModel*>(tree->model());
            const QModelIndex product = model->index(host(kProductFolder));
            if (expanded) {
                tree->expand(product);
                // The product folder's rows are loaded in the background; waiting for them makes
                // sure that the arrow measured is that of an open folder with content.
                QTRY_VERIFY(model->rowCount(product) > 0);
            }
            QTRY_VERIFY(tree->visualRect(product).isValid());
            QCOMPARE(tree->isExpanded(product), expanded);
            // Tried repeatedly, as the screen may show a changed row only after a later repaint.
            // On failure the message gives the number of pixels found.
            QTRY_VERIFY2(branchPixelsStandingOut(explorer, product) >= kSolidArrowPixels,
                         qPrintable(QStringLiteral("%1 pixels of the arrow stand out")
                                        .arg(branchPixelsStandingOut(explorer, product))));
            click(explorer, "btn_Cancel");
        });
        QVERIFY(!explorer.isVisible());
    }

    // The one dialog of the main window serves every use afresh.
    void eachUseStartsWithoutASelection()
    {
        SimFixture unit;
        QVERIFY(unit.isValid());
        QVERIFY(makeWorkingFolder(kDayFolder));
        FileExplorer explorer(nullptr);
        // Leaves a touched folder behind on purpose, so that the second opening has a selection to
        // clear.
        runExplorer(explorer, kDayFolder, [&] {
            touchFolder(explorer, kDayFolder);
            click(explorer, "btn_Cancel");
        });
        runExplorer(explorer, kDayFolder, [&] {
            // Checked before anything is touched: buttons and selection must both be back at their
            // start.
            QVERIFY(folderChangesDisabled(explorer));
            QVERIFY(!treeOf(explorer)->selectionModel()->hasSelection());
            click(explorer, "btn_Confirm");
        });
        // Today's folder shows that the first round's touch is forgotten; a remembered choice
        // would give kDayFolder.
        QCOMPARE(explorer.returnableText, todaysFolder());
    }
};

// Creates the QApplication that the widgets need and runs the slots. The moc include after it is
// required because classes with Q_OBJECT are defined in this source file and not in a header.
QTEST_MAIN(TestFileExplorer)
#include "tst_fileexplorer.moc"
