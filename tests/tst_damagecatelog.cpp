// The damage catalogue: the factory catalogues, the dialog's list and its
// scroll buttons on screen, adding a line typed on the on-screen keyboard,
// deleting one after confirmation, its answers, and the live view's damage
// button that shows and logs the choice.

#include "dialogs/damagecatelog.h"
#include "dialogs/keyboardwidget.h"
#include "mainwindow/mainwindow.h"
#include "media/gst_videoinput.h"
#include "settings/params.h"
#include "storage/dcim.h"
#include "tests/support/outsidesentinel.h"
#include "tests/support/probe.h"
#include "tests/support/simfixture.h"
#include "tests/support/timescale.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

#include <unistd.h>

namespace {

// The leading colon makes this a Qt resource path, so the factory files are read from the test
// binary itself and no case can change them.
const QString kFactoryFolder = QStringLiteral(":/damagecatelog/damagecatelog/");
// These are the suffixes of the catalogue file names, as in damagecat_jp.txt.
// deleteNeverRewritesTheCatalogueInPlace also takes the length of this list as the number of
// catalogues in the unit's folder, so a new language belongs here too.
const QStringList kLanguageCodes = {QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("es"),
                                    QStringLiteral("fr"), QStringLiteral("it"), QStringLiteral("nl"),
                                    QStringLiteral("pl"), QStringLiteral("ru"), QStringLiteral("fi"),
                                    QStringLiteral("se"), QStringLiteral("da"), QStringLiteral("jp"),
                                    QStringLiteral("tr"), QStringLiteral("hu"), QStringLiteral("zh")};

// Compared byte for byte: the spaces before two of the line feeds belong to the text. Cases
// address these lines by row, counted from 0, so row 2 is "Blockage" and row 11 is "Wear,
// mechanical " with its space; reordering them breaks those cases.
const QByteArray kEnglishCatalogue = QByteArrayLiteral("Foreign body, free\n"
                                                       "Foreign body, fixed in place\n"
                                                       "Blockage\n"
                                                       "Pool of water\n"
                                                       "Leaking pipe or collar connector \n"
                                                       "Crack in longitudinal direction\n"
                                                       "Crack in transverse direction\n"
                                                       "Broken fragments\n"
                                                       "Pipe break\n"
                                                       "In- feed not installed correctly\n"
                                                       "Laid incorrectly\n"
                                                       "Wear, mechanical \n"
                                                       "Wear, corrosive\n"
                                                       "Encrustation\n"
                                                       "Deformation\n");

// Replaces the whole content. The result is false when the file can't be opened or fewer bytes
// were taken than given; the file is closed as the object goes out of scope.
bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// Gives the list the dialog is expected to show for a file. Skipping empty parts drops blank lines
// and the empty piece after the last line feed, so "Blockage\n\nPipe break" gives two entries. A
// line of spaces would stay.
QStringList nonEmptyLines(const QByteArray& content)
{
    return QString::fromUtf8(content).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The result is null when the dialog has no list of that name. itemsOf and touchRow use it
// unchecked, so they may only be given the catalogue dialog.
QListWidget* listOf(QWidget* dialog)
{
    return dialog->findChild<QListWidget*>(QStringLiteral("listW_DamageCatelog"));
}

QPushButton* buttonOf(QWidget* dialog, const QString& name)
{
    return dialog->findChild<QPushButton*>(name);
}

QStringList itemsOf(QWidget* dialog)
{
    QStringList texts;
    const QListWidget* list = listOf(dialog);
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// Touches row `row` of the shown catalogue list.
void touchRow(QWidget* dialog, int row)
{
    QListWidget* list = listOf(dialog);
    // An item's rectangle is in viewport coordinates and may lie outside the visible part.
    // Scrolling first brings the row to where a click on the viewport can hit it.
    list->scrollToItem(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
}

// The click is delivered directly, so this returns only after the button's slots have run. Where a
// slot opens another dialog and waits for it, whenModalOpens has to be called before this, or
// nobody would answer that dialog.
void touch(QWidget* dialog, const QString& button)
{
    QTest::mouseClick(buttonOf(dialog, button), Qt::LeftButton);
}

// Runs `actions` on the next modal dialog once it is open and has become the
// active window, as it is by the time a finger reaches it.
void whenModalOpens(std::function<void(QWidget*)> actions)
{
    // The timer fires as soon as an event loop runs, which is normally the one of the dialog about
    // to open. Don't process events between this call and the opening, or the lambda could find a
    // dialog that is already open. The lambda holds a copy of `actions`, but what `actions`
    // captures by reference must live until it has run.
    QTimer::singleShot(0, [actions] {
        // The timer may fire before the dialog is up, so the lambda keeps processing events until
        // there is one. If none comes in time, the macro leaves the lambda and `actions` is not
        // run.
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget(), scaledMs(5000));
        QWidget* dialog = QApplication::activeModalWidget();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        actions(dialog);
    });
}

// Presses the keys that type `text` on the open keyboard as a person would,
// going through the mode keys to reach a character.
bool typeOn(keyboardWidget* keyboard, const QString& text)
{
    // Each character gets its own breadth-first search over the keyboard's states. The search only
    // asks what a key would do in a given state; keys are clicked once a route is known. Routes
    // are taken in the order they were found, so the first hit needs the fewest mode keys. If the
    // character is one mode key away, two clicks are made: that key, then the character.
    for (const QChar wanted : text) {
        struct Route {
            eKeyboardState state;
            QList<int> modeKeys;
        };
        // The search starts from the state the keyboard is in now, because the clicks for the
        // previous character may have changed it.
        QList<Route> routes = {{keyboard->keyboardState(), {}}};
        // States already queued are not queued again. Mode keys can lead back to an earlier state,
        // and without this set the search for a character the keyboard lacks would not end.
        QSet<int> seen = {keyboard->keyboardState()};
        bool typed = false;
        while (!routes.isEmpty() && !typed) {
            const Route route = routes.takeFirst();
            for (int key = 0; key < keyboard->keyCount() && !typed; ++key) {
                // The key is judged in the state the route leads to, not in the one on screen, as
                // the route's mode keys have not been pressed yet.
                if (keyboard->characterTypedIn(key, route.state) != wanted)
                    continue;
                for (int modeKey : route.modeKeys)
                    QTest::mouseClick(keyboard->keyButton(modeKey), Qt::LeftButton);
                QTest::mouseClick(keyboard->keyButton(key), Qt::LeftButton);
                typed = true;
            }
            for (int key = 0; key < keyboard->keyCount() && !typed; ++key) {
                // A null character marks a key that types nothing in this state. Only such keys
                // are followed to further states; pressing a character key on the way would put an
                // unwanted character in the text.
                if (!keyboard->characterTypedIn(key, route.state).isNull())
                    continue;
                const eKeyboardState next = keyboard->stateAfterKey(key, route.state);
                if (!seen.contains(next)) {
                    seen.insert(next);
                    routes.append({next, route.modeKeys + QList<int>{key}});
                }
            }
        }
        // No reachable state types this character. The characters before it have already been
        // typed and stay in the keyboard's field.
        if (!typed)
            return false;
    }
    return true;
}

// The place of one of the scroll bar's parts in the window of `dialog`.
QRect scrollBarPartIn(QWidget* dialog, QScrollBar* bar, QStyle::SubControl part)
{
    // The style works out the parts from an option, so the bar's range, position and steps are
    // copied into one as the bar would do for painting. The rectangle comes back relative to the
    // bar and is moved into the coordinates of `dialog`, which must be an ancestor of the bar for
    // mapTo to work.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    return bar->style()
        ->subControlRect(QStyle::CC_ScrollBar, &option, part, bar)
        .translated(bar->mapTo(dialog, QPoint(0, 0)));
}

// From top to bottom, how far the white pixels of each row of `area` that has
// any reach from the leftmost to the rightmost.
QList<int> whiteRowSpans(const QImage& image, const QRect& area)
{
    // `area` must lie inside the image and be in its pixel coordinates. The result has no entry
    // for rows without white, so its size is the number of rows with white and not the height of
    // `area`.
    QList<int> spans;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        // Both ends start just outside the area, so the first white pixel sets them both. With x
        // from 10 to 29 they start at 30 and 9; white at 15 and 18 gives a span of 4, gaps
        // included. A row without white keeps right below left and is skipped.
        int left = area.right() + 1;
        int right = area.left() - 1;
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // All three channels must be above 200, which lets the softened edges of the arrow
            // count only where they are nearly white and keeps strong colours out.
            if (qRed(pixel) > 200 && qGreen(pixel) > 200 && qBlue(pixel) > 200) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        if (right >= left)
            spans << right - left + 1;
    }
    return spans;
}

}  // namespace

// Runs the cases against one simulated unit and one main window, shared by them all. Qt Test calls
// a slot once for each row of the slot with the same name plus _data, and cleanup() after each of
// these runs. Only the language and the English catalogue are put back there; a case that depends
// on labels, the cable or the card sets them itself.
class TestDamageCatelog : public QObject {
    Q_OBJECT

    std::unique_ptr<SimFixture> m_unit;
    // Declared after the unit so that it is destroyed before it, even if cleanupTestCase() does
    // not run.
    std::unique_ptr<MainWindow> m_window;
    // Borrowed from the params singleton in initTestCase() and not owned; catalogue() can't be
    // used before that.
    _GlobalSystemSettings* s = nullptr;
    QString m_folder;

    // The file name is read from the settings at each call, so the path is that of the catalogue
    // set at that moment.
    QString catalogue() const { return m_unit->path(s->damageCatelog_filename); }
    QString operationLog() const
    {
        // The log is named after the last part of its folder: for a folder "a/b/X" this gives
        // "a/b/X/X.txt".
        return m_unit->path(m_folder + QLatin1Char('/') + m_folder.section(QLatin1Char('/'), -1) + ".txt");
    }
    QString eventLog() const { return m_unit->path(QStringLiteral("/home/root/kolva4_app/eventlog.csv")); }
    // Gives null when the window has no child of both this type and this name; the callers use the
    // result unchecked.
    template <typename T> T* widget(const char* name) { return m_window->findChild<T*>(QLatin1String(name)); }

    // Runs the catalogue as the live view does: created on the main window,
    // filled, then driven by `actions` while it is open.
    void runCatalogue(DamageCatelog& dialog, std::function<void(QWidget*)> actions)
    {
        // exec() returns only when the dialog closes, so `actions` is set up before it and must
        // end with a touch that closes the dialog. Since `dialog` belongs to the caller, its
        // answers can still be read afterwards.
        dialog.init();
        whenModalOpens(actions);
        dialog.exec();
    }

    // The live view's catalogue opens without waiting for its answer: the
    // case goes on once it has closed.
    void pressLiveDamageButton()
    {
        // The caller has to call whenModalOpens first. The click returns with the dialog already
        // open, and the waiting below runs the event loop in which those actions touch and close
        // it.
        widget<QPushButton>("btn_DamageCatelog")->click();
        QVERIFY(QApplication::activeModalWidget());
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), scaledMs(5000));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The order matters: the unit has to stand before the window is created and initialised on
        // it, and the parameters are fetched after both.
        m_unit = std::make_unique<SimFixture>();
        QVERIFY(m_unit->isValid());
        m_window = std::make_unique<MainWindow>();
        m_window->init();
        s = params::getInstance()->getParams();
        // The periodic check reads the card once, soon after start, and sets
        // the live controls and the card's USB offer then: it is over before
        // any case looks at them.
        QTRY_VERIFY_WITH_TIMEOUT(widget<QPushButton>("btn_menu_Capture")->isEnabled(), scaledMs(5000));
        CreateDCIMStructure(QString());
        // Read after the folder structure is created, as operationLog() builds its path from the
        // folder that is current then.
        m_folder = g_SavedFSInfo.currRootDirectory;
    }
    void cleanupTestCase()
    {
        // Taken down in the reverse order of their creation, the window before the unit it runs
        // on.
        m_window.reset();
        m_unit.reset();
    }
    void cleanup()
    {
        // Comes first because catalogue() below depends on the settings: the English text has to
        // go back into the English file and not into the one a case selected.
        params::getInstance()->SetLanguage(eEnglish);
        // A case may have left a link in the catalogue's place.
        QFile::remove(catalogue());
        // Opening a link for writing would write to the file it points to, hence the removal
        // above. Its result is not checked because a case may have removed the catalogue already;
        // this line then creates it anew.
        QVERIFY(writeFile(catalogue(), kEnglishCatalogue));
    }

    // Ties the constant to the shipped file. The other cases restore and compare against the
    // constant, so they stand for the real catalogue only as long as this one passes.
    void englishFactoryCatalogueIsExact()
    {
        QCOMPARE(readFile(kFactoryFolder + "damagecat_en.txt"), kEnglishCatalogue);
    }

    void everyLanguageHasFifteenDescriptions_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("extraEmptyLine");
        // Three of the catalogues end with an additional empty line, which must not add a
        // sixteenth description.
        for (const QString& code : kLanguageCodes)
            QTest::newRow(qPrintable(code)) << code << QStringList{"fi", "tr", "hu"}.contains(code);
    }
    void everyLanguageHasFifteenDescriptions()
    {
        QFETCH(QString, code);
        QFETCH(bool, extraEmptyLine);
        const QByteArray factory = readFile(kFactoryFolder + "damagecat_" + code + ".txt");
        const QStringList lines = nonEmptyLines(factory);
        QCOMPARE(lines.size(), 15);
        QCOMPARE(factory.endsWith("\n\n"), extraEmptyLine);
        QVERIFY(factory.endsWith('\n'));
        // The count includes overlapping matches, so three line feeds in a row would give 2.
        // Together with the check of the ending, this allows one empty line at the very end of the
        // marked catalogues and none elsewhere.
        QCOMPARE(factory.count("\n\n"), extraEmptyLine ? 1 : 0);
        // Bytes that are not valid UTF-8 turn into replacement characters when decoded and would
        // not come back the same.
        QVERIFY(QString::fromUtf8(factory).toUtf8() == factory);
        // Catches an English catalogue stored under another language's name.
        if (code != QLatin1String("en"))
            QVERIFY(lines != nonEmptyLines(kEnglishCatalogue));
        // A new unit starts with them in its own storage.
        QCOMPARE(readFile(m_unit->path("/home/root/kolva4_app/damagecatelog/damagecat_" + code + ".txt")), factory);
    }

    void listsTheCatalogueOfTheSetLanguage_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("code");
        QTest::newRow("English") << int(eEnglish) << "en";
        QTest::newRow("Finnish, with the empty last line") << int(eFinnish) << "fi";
        QTest::newRow("Japanese") << int(eJapanese) << "jp";
        QTest::newRow("Chinese") << int(eChinese) << "zh";
    }
    void listsTheCatalogueOfTheSetLanguage()
    {
        QFETCH(int, language);
        QFETCH(QString, code);
        params::getInstance()->SetLanguage(eLanguages(language));
        DamageCatelog dialog(m_window.get());
        dialog.init();
        // The expected list comes from the factory file while the dialog reads the unit's own
        // copy. The Finnish row shows that the empty last line does not become an item.
        QCOMPARE(itemsOf(&dialog), nonEmptyLines(readFile(kFactoryFolder + "damagecat_" + code + ".txt")));
        // No row is selected after init(), so there is nothing to delete yet.
        QVERIFY(!buttonOf(&dialog, "btn_DamageCatelog_DeleteItem")->isEnabled());
    }

    void missingCatalogueGivesAnEmptyList()
    {
        // cleanup() writes the catalogue again for the next case.
        QVERIFY(QFile::remove(catalogue()));
        DamageCatelog dialog(m_window.get());
        dialog.init();
        QVERIFY(itemsOf(&dialog).isEmpty());
    }

    // A description is shown on one button: a line of more than 500
    // characters is left out whole, as a damaged file's 4 MB line is, and the
    // lines around it are listed as they are.
    void overlongLinesAreLeftOut_data()
    {
        // The limit counts characters and not bytes: 500 characters of two bytes each take 1000
        // bytes and are listed, while 1000 characters of one byte are left out. The rows with 500
        // and 501 mark the exact edge.
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("listed");
        QTest::newRow("500 characters") << QByteArray(500, 'w') << true;
        QTest::newRow("500 characters of two bytes") << QString(500, QChar(0x00e4)).toUtf8() << true;
        QTest::newRow("501 characters") << QByteArray(501, 'w') << false;
        QTest::newRow("750 characters") << QByteArray(750, 'w') << false;
        QTest::newRow("1000 characters") << QByteArray(1000, 'w') << false;
        QTest::newRow("4 MB") << QByteArray(4 << 20, 'w') << false;
    }
    void overlongLinesAreLeftOut()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, listed);
        // The line stands twice, once in the middle and once at the end without a line feed, so
        // both ways a line can end are tested. When it is left out, the two short lines around it
        // must remain.
        QVERIFY(writeFile(catalogue(), "Blockage\n" + line + "\nPipe break\n" + line));
        DamageCatelog dialog(m_window.get());
        dialog.init();
        const QString text = QString::fromUtf8(line);
        const QStringList expected = listed ? QStringList{"Blockage", text, "Pipe break", text}
                                            : QStringList{"Blockage", "Pipe break"};
        QCOMPARE(itemsOf(&dialog), expected);
    }

    // A catalogue grown past any real one lists its first thousand lines.
    void longCatalogueListsItsFirstThousandLines()
    {
        QByteArray content;
        for (int i = 1; i <= 100000; ++i)
            content += "Crack " + QByteArray::number(i) + "\n";
        QVERIFY(writeFile(catalogue(), content));
        DamageCatelog dialog(m_window.get());
        dialog.init();
        const QStringList items = itemsOf(&dialog);
        QCOMPARE(items.size(), 1000);
        QCOMPARE(items.first(), QStringLiteral("Crack 1"));
        QCOMPARE(items.last(), QStringLiteral("Crack 1000"));
    }

    void scrollButtonsShowArrows_data()
    {
        QTest::addColumn<int>("part");
        QTest::addColumn<bool>("pointsUp");
        QTest::newRow("upper button") << int(QStyle::SC_ScrollBarSubLine) << true;
        QTest::newRow("lower button") << int(QStyle::SC_ScrollBarAddLine) << false;
    }
    // Each scroll button of the list, as the screen shows the dialog, holds a
    // white arrow pointing its way: from the tip the rows only widen, to a base
    // several times the tip's width. A square or a box has rows of one width.
    void scrollButtonsShowArrows()
    {
        QFETCH(int, part);
        QFETCH(bool, pointsUp);
        DamageCatelog dialog(m_window.get());
        dialog.init();
        dialog.show();
        // The arrows are read from the pixels on the screen, so the window must really have been
        // drawn before it is grabbed.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QScrollBar* bar = listOf(&dialog)->verticalScrollBar();
        // The bar appears only when the catalogue is longer than the list is high; the fifteen
        // lines restored by cleanup() are meant to ensure that.
        QVERIFY(bar->isVisible());
        const QRect button = scrollBarPartIn(&dialog, bar, QStyle::SubControl(part));
        QVERIFY(!button.isEmpty());
        // The grabbed image starts at the dialog's top left corner, the same origin that
        // scrollBarPartIn() uses, so `button` can be applied to it directly.
        QList<int> spans = whiteRowSpans(dialog.screen()->grabWindow(dialog.winId()).toImage(), button);
        // The spans run from top to bottom, but a downward arrow has its tip at the bottom.
        // Reversing them lets the same checks serve both buttons.
        if (!pointsUp)
            std::reverse(spans.begin(), spans.end());
        QStringList widths;
        for (int span : spans)
            widths << QString::number(span);
        const QString seen = QStringLiteral("white rows from the tip: ") + widths.join(QLatin1Char(' '));
        QVERIFY2(spans.size() >= 6, qPrintable(seen));
        // Equal neighbours count as sorted, so a square passes this check and fails only at the
        // next one. Widths of 2 4 6 8 10 12 pass both, as 12 is at least 3 times 2.
        QVERIFY2(std::is_sorted(spans.cbegin(), spans.cend()), qPrintable(seen));
        QVERIFY2(spans.last() >= 3 * spans.first(), qPrintable(seen));
        dialog.close();
    }

    void answers_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("returnValue");
        QTest::addColumn<QString>("description");
        // Row -1 means that no line is touched. Removing the description and cancelling both give
        // an empty text; only the return value tells them apart, true for a choice and false for
        // none.
        QTest::newRow("confirm") << 2 << "btn_DamageCatelog_Confirm" << true << "Blockage";
        QTest::newRow("confirm keeps trailing spaces") << 11 << "btn_DamageCatelog_Confirm" << true
                                                       << "Wear, mechanical ";
        QTest::newRow("confirm without a line") << -1 << "btn_DamageCatelog_Confirm" << false << "";
        QTest::newRow("remove the description") << 2 << "btn_DamageCatelog_RemovedDamageNotation" << true << "";
        QTest::newRow("cancel") << 2 << "btn_DamageCatelog_Cancel" << false << "";
    }
    void answers()
    {
        QFETCH(int, row);
        QFETCH(QString, button);
        QFETCH(bool, returnValue);
        QFETCH(QString, description);
        DamageCatelog dialog(m_window.get());
        runCatalogue(dialog, [row, button](QWidget* open) {
            if (row >= 0)
                touchRow(open, row);
            touch(open, button);
        });
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.returnValue, returnValue);
        QCOMPARE(dialog.returnDamageDescription, description);
    }

    void addStoresTheTrimmedLineAtTheEnd_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("surrounding spaces") << kEnglishCatalogue << "  Root intrusion  "
                                            << kEnglishCatalogue + "Root intrusion\n";
        // Trimming leaves nothing, yet a line feed is still added to the file. The list does not
        // change, since empty lines are not shown.
        QTest::newRow("only spaces") << kEnglishCatalogue << "   " << kEnglishCatalogue + "\n";
        QTest::newRow("missing catalogue") << QByteArray() << "Root intrusion" << QByteArray("Root intrusion\n");
        // An empty `typed` stands for leaving the keyboard with its cancel button, which must not
        // touch the file.
        QTest::newRow("keyboard left") << kEnglishCatalogue << "" << kEnglishCatalogue;
    }
    void addStoresTheTrimmedLineAtTheEnd()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, typed);
        QFETCH(QByteArray, after);
        // An empty `before` stands for a catalogue that does not exist, not for an empty file.
        if (before.isEmpty())
            QVERIFY(QFile::remove(catalogue()));
        else
            QVERIFY(writeFile(catalogue(), before));

        DamageCatelog dialog(m_window.get());
        QStringList shown;
        bool typedAll = false;
        // Capturing by reference works here because runCatalogue() returns only after the dialog
        // has closed, so the locals outlive both lambdas.
        runCatalogue(dialog, [&](QWidget* open) {
            whenModalOpens([&](QWidget* modal) {
                auto* keyboard = qobject_cast<keyboardWidget*>(modal);
                QVERIFY(keyboard);
                if (typed.isEmpty()) {
                    QTest::mouseClick(modal->findChild<QPushButton*>("btn_Cancel"), Qt::LeftButton);
                    typedAll = true;
                    return;
                }
                typedAll = typeOn(keyboard, typed);
                // The keyboard's last key ends the entry and hands over the text.
                QTest::mouseClick(keyboard->keyButton(keyboard->keyCount() - 1), Qt::LeftButton);
            });
            // Returns only after the keyboard has closed, so the next line reads the list as it
            // stands after the addition.
            touch(open, "btn_DamageCatelog_AddItem");
            shown = itemsOf(open);
            touch(open, "btn_DamageCatelog_Cancel");
        });
        QVERIFY(typedAll);
        QCOMPARE(readFile(catalogue()), after);
        QCOMPARE(shown, nonEmptyLines(after));
    }

    void deleteRemovesOnlyTheFirstEqualLine_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<QByteArray>("after");
        // The whole line has to match: "Crack" is contained in the line above it, but only row 1
        // may go.
        QTest::newRow("part of an earlier, longer line")
            << QByteArray("Crack in transverse direction\nCrack\nBlockage\n") << 1 << true
            << QByteArray("Crack in transverse direction\nBlockage\n");
        // The line is found by its text and not by its row: row 2 is touched, but the equal line
        // at the top is removed.
        QTest::newRow("two equal lines: the first goes")
            << QByteArray("Blockage\nPipe break\nBlockage\n") << 2 << true << QByteArray("Pipe break\nBlockage\n");
        QTest::newRow("trailing space tells lines apart")
            << QByteArray("Wear, mechanical \nWear, mechanical\n") << 1 << true << QByteArray("Wear, mechanical \n");
        // The list hides the empty line, so row 1 is the third line of the file. The delete must
        // keep that empty line in place.
        QTest::newRow("last line without line feed")
            << QByteArray("Blockage\n\nPipe break") << 1 << true << QByteArray("Blockage\n\n");
        QTest::newRow("refused") << kEnglishCatalogue << 2 << false << kEnglishCatalogue;
    }
    void deleteRemovesOnlyTheFirstEqualLine()
    {
        QFETCH(QByteArray, before);
        QFETCH(int, row);
        QFETCH(bool, confirmed);
        QFETCH(QByteArray, after);
        QVERIFY(writeFile(catalogue(), before));

        DamageCatelog dialog(m_window.get());
        QStringList shown;
        // Both flags start at the value that fails the checks below, so actions that did not run
        // can't pass unnoticed.
        bool enabledBySelection = false;
        bool enabledAfter = true;
        runCatalogue(dialog, [&](QWidget* open) {
            touchRow(open, row);
            enabledBySelection = buttonOf(open, "btn_DamageCatelog_DeleteItem")->isEnabled();
            whenModalOpens([confirmed](QWidget* box) {
                QCOMPARE(box->metaObject()->className(), "ConfirmationBox");
                touch(box, confirmed ? "btn_Confirm" : "btn_Cancel");
            });
            touch(open, "btn_DamageCatelog_DeleteItem");
            shown = itemsOf(open);
            enabledAfter = buttonOf(open, "btn_DamageCatelog_DeleteItem")->isEnabled();
            touch(open, "btn_DamageCatelog_Cancel");
        });
        QVERIFY(enabledBySelection);
        // This holds for the refused delete too: the button is off again although the line is
        // still there.
        QVERIFY(!enabledAfter);
        QCOMPARE(readFile(catalogue()), after);
        QCOMPARE(shown, nonEmptyLines(after));
    }

    // A second name for the catalogue's file keeps what it held: the delete
    // wrote a new file and renamed it over the name, it never cut the old one.
    void deleteNeverRewritesTheCatalogueInPlace()
    {
        const QString previous = catalogue() + ".previous";
        // link() fails if the name already exists, so a file left by an earlier run is removed
        // first; normally there is none.
        QFile::remove(previous);
        // A hard link gives the same file a second name. Cutting or rewriting the catalogue in
        // place would show under both names, whereas renaming a new file over one name leaves the
        // other with the old content.
        QCOMPARE(::link(QFile::encodeName(catalogue()).constData(), QFile::encodeName(previous).constData()), 0);

        DamageCatelog dialog(m_window.get());
        runCatalogue(dialog, [](QWidget* open) {
            touchRow(open, 0);
            whenModalOpens([](QWidget* box) { touch(box, "btn_Confirm"); });
            touch(open, "btn_DamageCatelog_DeleteItem");
            touch(open, "btn_DamageCatelog_Cancel");
        });
        QCOMPARE(readFile(previous), kEnglishCatalogue);
        // The touched row 0 is the first line, so the rest begins after the first line feed.
        QCOMPARE(readFile(catalogue()), kEnglishCatalogue.mid(kEnglishCatalogue.indexOf('\n') + 1));
        // One file for each language plus the second name, 16 in all. Hidden files are counted as
        // well, so a temporary file left by the delete would be noticed.
        QCOMPARE(QDir(QFileInfo(catalogue()).path()).entryList(QDir::Files | QDir::Hidden).size(),
                 kLanguageCodes.size() + 1);
        // cleanup() does not know this file, and it would upset the count above in a later run.
        QVERIFY(QFile::remove(previous));
    }

    // A catalogue that is a link out of the unit is listed, but the delete puts
    // the shortened catalogue in the link's place and leaves the outside alone.
    void deleteReplacesALinkedCatalogue()
    {
        OutsideSentinel outside("Crack\nBlockage\n");
        QVERIFY(outside.isValid());
        QVERIFY(OutsideSentinel::plantLink(catalogue(), outside.target(true)));

        DamageCatelog dialog(m_window.get());
        runCatalogue(dialog, [](QWidget* open) {
            // Touching row 0 works only if the list was read through the link, as "Crack" is the
            // first line of the outside file.
            touchRow(open, 0);
            whenModalOpens([](QWidget* box) { touch(box, "btn_Confirm"); });
            touch(open, "btn_DamageCatelog_DeleteItem");
            touch(open, "btn_DamageCatelog_Cancel");
        });
        QVERIFY(outside.untouched());
        QVERIFY(OutsideSentinel::isRegularFile(catalogue()));
        // The new file holds what the link showed, less the deleted line.
        QCOMPARE(readFile(catalogue()), QByteArray("Blockage\n"));
    }

    void liveViewShowsAndLogsTheChoice_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("description");
        QTest::newRow("a description") << "btn_DamageCatelog_Confirm" << "Blockage";
        QTest::newRow("the description removed") << "btn_DamageCatelog_RemovedDamageNotation" << "";
    }
    void liveViewShowsAndLogsTheChoice()
    {
        QFETCH(QString, button);
        QFETCH(QString, description);
        // The label and the camera start with a text that neither row expects, so both the new
        // description and the emptied one show as a change.
        widget<QLabel>("lbl_DamageCatelogText")->setText("Pipe break");
        m_window->camera().setDamageDescription("Pipe break");
        // The cable stands at 10 m; the periodic check reads it from the board.
        QVERIFY(m_unit->unit().setBoard("cable", 1000));
        // Waits for the window itself to have read the value, as the log line and the place
        // checked below are taken from it.
        QTRY_COMPARE_WITH_TIMEOUT(m_window->cable().count(), quint16(1000), scaledMs(5000));
        const QByteArray logBefore = readFile(operationLog());
        const QByteArray eventsBefore = readFile(eventLog());

        whenModalOpens([button](QWidget* open) {
            QCOMPARE(open->metaObject()->className(), "DamageCatelog");
            touchRow(open, 2);
            touch(open, button);
        });
        pressLiveDamageButton();

        QCOMPARE(widget<QLabel>("lbl_DamageCatelogText")->text(), description);
        QCOMPARE(m_window->camera().damageDescription(), description);
        // Removing a description notes the place as well, just as choosing one does.
        QCOMPARE(m_window->damageDescriptionPlace(), std::optional<quint16>(1000));

        // The log grows at its end, so cutting off the old length leaves only what this choice
        // wrote.
        const QByteArray logLine = readFile(operationLog()).mid(logBefore.size());
        // A count of 1000 is written as 010.00, in metres with two decimals. The description is
        // escaped so that its characters are matched literally; when it is empty, the line ends
        // with the space after the mark.
        QVERIFY2(QRegularExpression(QStringLiteral("^010\\.00  \\d\\d:\\d\\d:\\d\\d  \\[!\\] %1\\n$")
                                        .arg(QRegularExpression::escape(description)))
                     .match(QString::fromUtf8(logLine))
                     .hasMatch(),
                 logLine.constData());
        const QByteArray eventLine = readFile(eventLog()).mid(eventsBefore.size());
        QVERIFY2(eventLine.endsWith(",49," + description.toUtf8() + "\n"), eventLine.constData());
        // Together with the check of the ending, this makes sure that one choice writes exactly
        // one event.
        QCOMPARE(eventLine.count('\n'), 1);
    }

    void liveViewKeepsTheDescriptionWhenNothingIsChosen_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("button");
        QTest::newRow("cancel") << 2 << "btn_DamageCatelog_Cancel";
        // Confirming with no line touched must act like cancelling, so the old description stays.
        QTest::newRow("confirm without a line") << -1 << "btn_DamageCatelog_Confirm";
    }
    void liveViewKeepsTheDescriptionWhenNothingIsChosen()
    {
        QFETCH(int, row);
        QFETCH(QString, button);
        widget<QLabel>("lbl_DamageCatelogText")->setText("Pipe break");
        m_window->camera().setDamageDescription("Pipe break");
        // Earlier cases may or may not have left a place here, so it is compared with itself
        // rather than with a fixed value.
        const std::optional<quint16> placeBefore = m_window->damageDescriptionPlace();
        const QByteArray logBefore = readFile(operationLog());
        const QByteArray eventsBefore = readFile(eventLog());

        whenModalOpens([row, button](QWidget* open) {
            if (row >= 0)
                touchRow(open, row);
            touch(open, button);
        });
        pressLiveDamageButton();

        QCOMPARE(widget<QLabel>("lbl_DamageCatelogText")->text(), QStringLiteral("Pipe break"));
        QCOMPARE(m_window->camera().damageDescription(), QStringLiteral("Pipe break"));
        QCOMPARE(m_window->damageDescriptionPlace(), placeBefore);
        // The whole files are compared: without a choice not a single line may be added to either
        // log.
        QCOMPARE(readFile(operationLog()), logBefore);
        QCOMPARE(readFile(eventLog()), eventsBefore);
    }

    // The controls rest while the dialog is open and come back as they were:
    // while recording the thumbnails stay closed and the card off USB.
    void liveControlsComeBackAsTheyWere_data()
    {
        QTest::addColumn<bool>("thumbnailsUsable");
        QTest::addColumn<bool>("cardOnUsb");
        QTest::newRow("live view") << true << true;
        QTest::newRow("recording") << false << false;
    }
    void liveControlsComeBackAsTheyWere()
    {
        QFETCH(bool, thumbnailsUsable);
        QFETCH(bool, cardOnUsb);
        const QStringList controls = {"btn_menu_LED_plus",   "btn_menu_LED_minus", "btn_menu_zoom_plus",
                                      "btn_menu_zoom_minus", "btn_menu_Capture",   "btn_menu_Thumbnails"};
        // Earlier cases and the window may have left the controls in any state. All are enabled
        // first, then the thumbnails are set as the row asks, so the state to come back to is
        // known.
        for (const QString& name : controls)
            widget<QPushButton>(qPrintable(name))->setEnabled(true);
        widget<QPushButton>("btn_menu_Thumbnails")->setEnabled(thumbnailsUsable);
        SDCardInfo.inserted = true;
        m_window->ActivateMSDC(cardOnUsb);
        // Cleared after the card has been set up, so that only commands caused by opening and
        // closing the dialog are counted below.
        m_unit->clearCommandsLog();

        QStringList enabledWhileOpen;
        whenModalOpens([&](QWidget* open) {
            // Noted while the dialog is open, before the cancel below brings the controls back.
            for (const QString& name : controls) {
                if (widget<QPushButton>(qPrintable(name))->isEnabled())
                    enabledWhileOpen << name;
            }
            touch(open, "btn_DamageCatelog_Cancel");
        });
        pressLiveDamageButton();

        QVERIFY2(enabledWhileOpen.isEmpty(), qPrintable(enabledWhileOpen.join(' ')));
        // The thumbnails must come back as the row set them, all the others enabled. Simply
        // enabling everything on closing would fail in the recording row.
        for (const QString& name : controls)
            QCOMPARE(widget<QPushButton>(qPrintable(name))->isEnabled(),
                     name != QLatin1String("btn_menu_Thumbnails") || thumbnailsUsable);
        QCOMPARE(m_window->cardOfferedOverUsb(), cardOnUsb);
        const QStringList commands = m_unit->commandsLog();
        // A card offered over USB is withdrawn when the dialog opens and offered again when it
        // closes, in that order. A card that was not offered must cause no command at all.
        if (cardOnUsb) {
            QCOMPARE(commands.size(), 2);
            QVERIFY(commands[0].startsWith("rmmod g_mass_storage"));
            QVERIFY(commands[1].startsWith("modprobe g_mass_storage"));
        } else {
            QVERIFY2(commands.isEmpty(), qPrintable(commands.join('\n')));
        }
        // The first row leaves the card offered, so the offer is taken back before the next case
        // runs.
        m_window->ActivateMSDC(false);
    }
};

// The application object has to exist before initTestCase() creates the first widget. The exit
// code is the result of qExec, which is 0 only when no case failed.
int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    TestDamageCatelog test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_damagecatelog.moc"
