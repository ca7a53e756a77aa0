// The on-screen keyboard with its real layout files: what each page shows with
// and without masking, what every key function does to the text and the mode,
// how the fifteen layouts load and lay out, how broken files are read, how
// the dialog ends, the service word included, and how large the text line's
// characters are on screen next to the keys'.

#include "dialogs/keyboardwidget.h"
#include "unitsecrets.h"

#include <QFile>
#include <QGridLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

// Test-data columns carry values by meta type, so the state enum is declared here, at global scope
// and ahead of the addColumn<eKeyboardState>() and QFETCH that use it.
Q_DECLARE_METATYPE(eKeyboardState)

namespace {

// The same path layoutPath("en") builds; tests that need just one real layout use this constant.
const QString kEnglish = QStringLiteral(":/keyboardwidget/keyboard_en.xml");

QString layoutPath(const QString& code)
{
    return QStringLiteral(":/keyboardwidget/keyboard_%1.xml").arg(code);
}

// An unreadable file and an empty one both give an empty array, so a caller has to look at the
// content, as brokenFiles_data() does with the Russian key count.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only when every byte was accepted; a short write counts as failure. Opening for writing
// alone truncates, so a file already at that path is replaced, and the QFile closes as it leaves
// scope.
bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QTextEdit* textLine(keyboardWidget& keyboard)
{
    return keyboard.findChild<QTextEdit*>(QStringLiteral("textEdit"));
}

// The first shown key with that caption.
QPushButton* shownKey(keyboardWidget& keyboard, const QString& caption)
{
    // isVisible() is true only while the keyboard's window itself is shown, so no key is found
    // before show() or outside a running exec(). Where two keys carry the same caption, the lower
    // index wins.
    for (int i = 0; i < keyboard.keyCount(); ++i) {
        QPushButton* key = keyboard.keyButton(i);
        if (key->isVisible() && key->text() == caption)
            return key;
    }
    return nullptr;
}

// Touches the keys of these captions in turn; false at the first not shown.
bool press(keyboardWidget& keyboard, const QStringList& captions)
{
    // Each caption is looked up just before its click, because a click can change the mode and
    // with it the captions: for "shift", "A" there is no key "A" until shift has been clicked. An
    // empty list clicks nothing and gives true.
    for (const QString& caption : captions) {
        QPushButton* key = shownKey(keyboard, caption);
        if (!key) {
            qWarning("no key \"%s\" is shown", qPrintable(caption));
            return false;
        }
        QTest::mouseClick(key, Qt::LeftButton);
    }
    return true;
}

// The captions of the hidden keys, in file order.
QString hiddenCaptions(keyboardWidget& keyboard)
{
    QString hidden;
    for (int i = 0; i < keyboard.keyCount(); ++i) {
        // isHidden() asks whether the key itself was hidden, whatever the state of the window
        // around it. The file order matters, because masking() compares the result with a fixed
        // string.
        if (keyboard.keyButton(i)->isHidden())
            hidden += keyboard.keyButton(i)->text();
    }
    return hidden;
}

// The captions of the character keys of the letter rows, in file order.
QString rowCaptions(keyboardWidget& keyboard)
{
    QString captions;
    // The last five keys are the bottom row (?123, comma, space, period, DONE) and are left out.
    // With the 33 English keys the loop covers 0 to 27, skips shift at 19 and DEL at 27, and
    // returns 26 letters. Fewer than five keys give an empty string.
    for (int i = 0; i < keyboard.keyCount() - 5; ++i) {
        const QString caption = keyboard.keyButton(i)->text();
        if (caption != QLatin1String("shift") && caption != QLatin1String("DEL"))
            captions += caption;
    }
    return captions;
}

// A keyboard read from `layout` and shown, as exec() shows it, without its loop.
std::unique_ptr<keyboardWidget> shownKeyboard(const QString& layout, bool maskKeys, const QString& text = {})
{
    // There is no parent widget, so the returned pointer is the sole owner and the keyboard goes
    // when the test function ends.
    auto keyboard = std::make_unique<keyboardWidget>(text, layout, maskKeys, nullptr);
    keyboard->init(nullptr);
    // Needed before press() or shownKey(), which accept visible keys only.
    keyboard->show();
    return keyboard;
}

int luma(QRgb pixel)
{
    // The weights add up to 1000, so the result stays within 0 to 255: white gives 255, black 0
    // and pure red 76. The integer division rounds down.
    return (299 * qRed(pixel) + 587 * qGreen(pixel) + 114 * qBlue(pixel)) / 1000;
}

// The place of `widget` in the keyboard's window.
QRect areaInWindow(const keyboardWidget& keyboard, const QWidget* widget)
{
    // mapTo() needs the keyboard to be an ancestor of the widget. The result can index an image of
    // the window when that image has one pixel for each widget coordinate.
    return QRect(widget->mapTo(&keyboard, QPoint(0, 0)), widget->size());
}

// The height of the rows of `area` with a pixel the test calls ink, columns
// `skipped` left out; 0 without ink.
int inkHeight(const QImage& window, const QRect& area, const std::function<bool(int luma)>& isInk,
              const QRect& skipped = {})
{
    // The range starts out empty, with top below the area and bottom above it, so the first ink
    // row sets both. Without ink, an area 20 rows high from row 10 leaves top 30 and bottom 9, and
    // 9 - 30 + 1 = -20 is raised to 0 at the end.
    int top = area.bottom() + 1;
    int bottom = area.top() - 1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // A default QRect has left 0 and right -1, so every column from 0 on passes and
            // nothing is skipped.
            if ((x < skipped.left() || x > skipped.right()) && isInk(luma(window.pixel(x, y)))) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // This is the span from the first to the last ink row, blank rows between them included, so
    // the gap under the dot of a "j" counts. Ink in rows 12 and 25 alone gives 14.
    return std::max(0, bottom - top + 1);
}

}  // namespace

// Stands in for the main window, which tells open dialogs that the card went.
class CardNotifier : public QObject {
    Q_OBJECT

Q_SIGNALS:
    // endings() emits this from inside the dialog's running loop, after init() has been given the
    // notifier.
    void SDCardRemoved();
};

// Qt Test runs each slot ending in _data first and then the slot it is named after, once per row.
// Every row builds its own keyboard, so no text or mode passes from one row to the next; the
// temporary folder is the one thing they share.
class TestKeyboard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void masking_data();
    void masking();
    void keyFunctions_data();
    void keyFunctions();
    void layouts_data();
    void layouts();
    void japanesePunctuation();
    void brokenFiles_data();
    void brokenFiles();
    void endings_data();
    void endings();
    void serviceWord_data();
    void serviceWord();
    void textLineIsAsLargeAsTheKeys_data();
    void textLineIsAsLargeAsTheKeys();

private:
    // Holds the files brokenFiles() writes; the folder is deleted together with the test object.
    QTemporaryDir m_dir;
};

void TestKeyboard::masking_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QStringList>("pageKeys");
    QTest::addColumn<bool>("maskKeys");
    QTest::addColumn<QString>("disabled");

    // The characters stand in the order of the keys in the file, because hiddenCaptions() returns
    // them in that order.
    const QString first = QStringLiteral("#/\u00A6*:'\"?");
    const QString second = QStringLiteral("\u00D7\u00F7<>\u20AC\u00A3\u00A5\u00A7%'\u00A4\u00B2\\|\u00AB\u00BB\u00A1\u00BF");
    const QStringList toFirst{QStringLiteral("?123")};
    // The second symbol page is reached through the first: on a symbol page, shift switches pages
    // instead of choosing capitals.
    const QStringList toSecond{QStringLiteral("?123"), QStringLiteral("shift")};
    for (const char* code : {"en", "zh"}) {
        const QString layout = layoutPath(QLatin1String(code));
        QTest::addRow("%s first page masked", code) << layout << toFirst << true << first;
        QTest::addRow("%s second page masked", code) << layout << toSecond << true << second;
    }
    QTest::newRow("en first page unmasked") << kEnglish << toFirst << false << first;
    QTest::newRow("en second page unmasked") << kEnglish << toSecond << false << second;
    // The two letter pages expect nothing hidden although masking is on. An empty key list leaves
    // the keyboard on the page it opens with.
    QTest::newRow("en letters masked") << kEnglish << QStringList() << true << QString();
    QTest::newRow("en capitals masked") << kEnglish << QStringList{QStringLiteral("shift")} << true << QString();
}

// Masking hides exactly the characters the layout disables; without masking
// they are shown and typed like any other.
void TestKeyboard::masking()
{
    QFETCH(QString, layout);
    QFETCH(QStringList, pageKeys);
    QFETCH(bool, maskKeys);
    QFETCH(QString, disabled);
    const auto keyboard = shownKeyboard(layout, maskKeys);
    // The page has to be open before the hidden keys are read, since a key's caption and whether
    // it is hidden depend on the mode.
    QVERIFY(press(*keyboard, pageKeys));

    QCOMPARE(hiddenCaptions(*keyboard), maskKeys ? disabled : QString());
    // The rows with masking end here, as press() cannot find a hidden key.
    if (maskKeys)
        return;
    QStringList captions;
    // Each character becomes one caption. All can be clicked in a row because typing a symbol
    // stays on its page, and the text must then equal the whole string.
    for (const QChar character : disabled)
        captions << QString(character);
    QVERIFY(press(*keyboard, captions));
    QCOMPARE(textLine(*keyboard)->toPlainText(), disabled);
}

void TestKeyboard::keyFunctions_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<bool>("cursorAtStart");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<eKeyboardState>("state");

    // Captions are split at single blanks, so the space bar is written by its caption: "?123 1
    // space a" becomes four clicks.
    const auto keys = [](const char* captions) { return QString::fromUtf8(captions).split(QLatin1Char(' ')); };
    // The lower-case "b" is part of the check: if the capitals stayed on after "A", no key "b"
    // would be shown and press() would fail.
    QTest::newRow("shift types one capital") << "" << false << keys("shift A b") << "Ab" << eDefault;
    QTest::newRow("shift twice types nothing") << "" << false << keys("shift shift") << "" << eDefault;
    QTest::newRow("shift twice then a letter") << "" << false << keys("shift shift c") << "c" << eDefault;
    QTest::newRow("comma uses up the shift") << "" << false << keys("shift , a") << ",a" << eDefault;
    QTest::newRow("space returns from the first page")
        << "" << false << keys("?123 1 space a") << "1 a" << eDefault;
    QTest::newRow("space returns from the second page")
        << "" << false << keys("?123 shift + space b") << "+ b" << eDefault;
    QTest::newRow("space after shift") << "" << false << keys("shift space d") << " d" << eDefault;
    // The path is first page, second page, "{", first page, "2", second page. Hence the text "{2"
    // and the second page as the final state.
    QTest::newRow("shift switches between the pages")
        << "" << false << keys("?123 shift { shift 2 shift") << "{2" << eExtended2;
    QTest::newRow("symbols stay until ?123") << "" << false << keys("?123 1 2 ?123 q") << "12q" << eDefault;
    QTest::newRow("?123 returns from the second page")
        << "" << false << keys("?123 shift ?123 w") << "w" << eDefault;
    QTest::newRow("?123 from the capitals") << "" << false << keys("shift ?123 3") << "3" << eExtended1;
    // With the cursor in front of "pipe", a forward delete would remove letters; the unchanged
    // text shows that DEL works backwards.
    QTest::newRow("DEL at the start deletes nothing") << "pipe" << true << keys("DEL DEL") << "pipe" << eDefault;
    QTest::newRow("DEL deletes before the cursor") << "pipe" << false << keys("DEL DEL") << "pi" << eDefault;
    // DEL removes the "x" without using up the shift, so the capital "A" is still there to be
    // clicked.
    QTest::newRow("DEL keeps the capitals") << "x" << false << keys("shift DEL A") << "A" << eDefault;
    // Both letters go in before "pe", and the cursor moves along: were it to stay at the start,
    // the result would be "ippe" instead of "pipe".
    QTest::newRow("typing at the start") << "pe" << true << keys("p i") << "pipe" << eDefault;
}

void TestKeyboard::keyFunctions()
{
    QFETCH(QString, initial);
    QFETCH(bool, cursorAtStart);
    QFETCH(QStringList, keys);
    QFETCH(QString, text);
    QFETCH(eKeyboardState, state);
    const auto keyboard = shownKeyboard(kEnglish, true, initial);
    // Rows without this flag rely on the cursor standing after the initial text; "DEL deletes
    // before the cursor" turns "pipe" into "pi" that way.
    if (cursorAtStart)
        textLine(*keyboard)->moveCursor(QTextCursor::Start);

    QVERIFY(press(*keyboard, keys));
    QCOMPARE(textLine(*keyboard)->toPlainText(), text);
    QCOMPARE(keyboard->keyboardState(), state);
    QVERIFY(keyboard->isVisible());
    // The captions follow the mode: the first key shows the mode's character.
    const QString firstKey = QStringList{"q", "Q", "", "1", "+"}.at(state);
    // The list above is indexed by the enum's numeric value, so renumbering eKeyboardState means
    // changing the list too. Button 0 is the same key in every mode, with only its caption
    // changing.
    QCOMPARE(keyboard->keyButton(0)->text(), firstKey);
}

// The columns depend on each other: the letters number keys minus seven, for the seven special
// keys, and the shift index is the number of letters in the first two rows. English has 33 - 7 =
// 26 letters with 19 before shift; Russian has 38 - 7 = 31 with 22 before it.
void TestKeyboard::layouts_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("keys");
    QTest::addColumn<int>("thirdRowStart");  // index of the shift key
    QTest::addColumn<QString>("letters");
    QTest::addColumn<QString>("capitals");

    const QString qwerty = QStringLiteral("qwertyuiopasdfghjklzxcvbnm");
    const QString qwertz = QStringLiteral("qwertzuiopasdfghjklyxcvbnm");
    for (const char* code : {"en", "it", "nl", "pl", "zh", "jp"})
        QTest::newRow(code) << code << 33 << 19 << qwerty << qwerty.toUpper();
    QTest::newRow("de") << "de" << 33 << 19 << qwertz << qwertz.toUpper();
    const QString spanish = QStringLiteral("qwertyuiopasdfghjkl\u00F1zxcvbnm");
    QTest::newRow("es") << "es" << 34 << 20 << spanish << spanish.toUpper();
    const QString turkish = QStringLiteral("qwertzuiopasdfghjkl\u00F1yxcvbnm");
    for (const char* code : {"tr", "hu"})
        QTest::newRow(code) << code << 34 << 20 << turkish << turkish.toUpper();
    QTest::newRow("fr") << "fr" << 34 << 20 << "azertyuiopqsdfghjkllmwxcvbn" << "AZERTYUIOPQSDFGHJKLLMWXCVBN";
    const QString nordic = QStringLiteral("qwertyuiop\u00E5asdfghjkl\u00F6\u00E4zxcvbnm");
    for (const char* code : {"fi", "se"})
        QTest::newRow(code) << code << 36 << 22 << nordic << nordic.toUpper();
    const QString danish = QStringLiteral("qwertyuiop\u00E5asdfghjkl\u00E6\u00F8zxcvbnm");
    QTest::newRow("da") << "da" << 36 << 22 << danish << danish.toUpper();
    const QString russian = QStringLiteral("йцукенгшщзхфывапролджэячсмитьъю");
    QTest::newRow("ru") << "ru" << 38 << 22 << russian << russian.toUpper();
}

// Every layout loads all its keys into buttons that sit side by side in the
// frame, with the letters of its language, their capitals, the special keys in
// their places, and no character hidden on any page but in English and Chinese.
void TestKeyboard::layouts()
{
    QFETCH(QString, code);
    QFETCH(int, keys);
    QFETCH(int, thirdRowStart);
    QFETCH(QString, letters);
    QFETCH(QString, capitals);
    const auto keyboard = shownKeyboard(layoutPath(code), true);
    QVERIFY(QTest::qWaitForWindowExposed(keyboard.get()));

    QCOMPARE(keyboard->keyCount(), keys);
    const auto* grid = keyboard->findChild<QGridLayout*>(QStringLiteral("gridKeyboard"));
    QCOMPARE(grid->count(), keys);
    // The one button beyond the keys is the back button, btn_Cancel, which does not come from the
    // layout file.
    QCOMPARE(keyboard->findChildren<QPushButton*>().size(), keys + 1);

    // Seven is shift, DEL and the five bottom keys. English gives 33 - 19 - 7 = 7 letters in the
    // third row, Russian 38 - 22 - 7 = 9.
    const int thirdRowKeys = keys - thirdRowStart - 7;
    const QStringList special{"shift", "DEL", "?123", ",", "space", ".", "DONE"};
    // DEL follows the third row's last letter: for English 19 + 7 + 1 = 27, and the bottom row
    // takes 28 to 32.
    const QList<int> specialAt{thirdRowStart, thirdRowStart + thirdRowKeys + 1, keys - 5, keys - 4, keys - 3,
                               keys - 2, keys - 1};
    for (qsizetype i = 0; i < special.size(); ++i)
        QCOMPARE(keyboard->keyButton(specialAt.at(i))->text(), special.at(i));
    QCOMPARE(rowCaptions(*keyboard), letters);
    // A longer third row gets a narrower shift key. Among these layouts only the Russian one, with
    // nine letters there, has the 48-pixel shift.
    QCOMPARE(keyboard->keyButton(thirdRowStart)->width(), thirdRowKeys <= 7 ? 74 : 48);
    QCOMPARE(keyboard->keyButton(keys - 3)->width(), 150);

    const QWidget* frame = keyboard->findChild<QWidget*>(QStringLiteral("frame"));
    QList<QRect> placed;
    for (int i = 0; i < keys; ++i) {
        const QPushButton* key = keyboard->keyButton(i);
        QVERIFY(key->isVisible());
        QCOMPARE(key->height(), 48);
        // Keys are placed relative to their own parent, so they are mapped into the frame before
        // being compared with its rectangle and with one another.
        const QRect inFrame(key->mapTo(frame, QPoint(0, 0)), key->size());
        QVERIFY2(frame->rect().contains(inFrame), qPrintable(key->text()));
        // Comparing with the keys placed so far covers every pair once.
        for (const QRect& other : placed)
            QVERIFY2(!other.intersects(inFrame), qPrintable(key->text()));
        placed.append(inFrame);
    }

    QVERIFY(press(*keyboard, {QStringLiteral("shift")}));
    QCOMPARE(rowCaptions(*keyboard), capitals);
    // These two layouts do hide symbols when masked; masking() checks which.
    if (code == QLatin1String("en") || code == QLatin1String("zh"))
        return;
    // The capitals are still on at this point, so ?123 opens the first symbol page and shift then
    // the second. Masking is on too, so an empty result means that the layout disables nothing
    // there.
    for (const char* page : {"?123", "shift"}) {
        QVERIFY(press(*keyboard, {QLatin1String(page)}));
        QCOMPARE(hiddenCaptions(*keyboard), QString());
    }
}

// The Japanese comma and period keys give the sound marks on the symbol pages.
void TestKeyboard::japanesePunctuation()
{
    const auto keyboard = shownKeyboard(layoutPath(QStringLiteral("jp")), true);
    // Both keys are addressed by index, because their captions change on the symbol pages. With 33
    // keys these are 29 and 31.
    const int comma = keyboard->keyCount() - 4;
    const int period = keyboard->keyCount() - 2;
    QString typed;
    // The empty entry is the letter page the keyboard opens with, where nothing needs pressing.
    // Three pages with two clicks each give the six characters expected below.
    for (const char* page : {"", "?123", "shift"}) {
        if (*page)
            QVERIFY(press(*keyboard, {QLatin1String(page)}));
        QTest::mouseClick(keyboard->keyButton(comma), Qt::LeftButton);
        QTest::mouseClick(keyboard->keyButton(period), Qt::LeftButton);
    }
    QCOMPARE(textLine(*keyboard)->toPlainText(), QStringLiteral(",.\u309A\u3099\u309A\u3099"));
}

void TestKeyboard::brokenFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("keys");
    QTest::addColumn<QString>("debugMessage");
    QTest::addColumn<QString>("firstCaption");

    const QByteArray russian = readFile(layoutPath(QStringLiteral("ru")));
    // replace() does nothing when its search text is missing, and the row would then test an
    // intact file; this check rules that out.
    QVERIFY(russian.contains("<num_keys>38</num_keys>"));
    // The declared count and the added key agree at 39, yet 38 keys are expected. The extra key's
    // code 5A is the letter Z, which brokenFiles() searches for on every key.
    QByteArray extraKey = russian;
    extraKey.replace("<num_keys>38</num_keys>", "<num_keys>39</num_keys>");
    extraKey.replace("</keyboard>", "  <key><idx>38</idx><default>5A|1</default><function>0</function></key>\n"
                                    "</keyboard>");
    QTest::newRow("39th key") << extraKey << 38 << QString() << QStringLiteral("\u0439");

    const QByteArray english = readFile(kEnglish);
    QByteArray notKeyboard = english;
    // Both tags are renamed, so the XML stays well formed and the root's name is all that is
    // wrong.
    notKeyboard.replace("<keyboard>", "<catalogue>").replace("</keyboard>", "</catalogue>");
    QTest::newRow("root not keyboard") << notKeyboard << 0 << QStringLiteral("Not a keyboard file") << QString();

    QByteArray unknown = english;
    // The foreign element holds a complete key 0 and a key count of 3. A reader that looked inside
    // would show "Z" first or load three keys instead of 33.
    unknown.replace("<keyboard>", "<keyboard>\n<!-- notes -->\n<notes><key><idx>0</idx><default>5A|1</default>"
                                  "</key><layout><num_keys>3</num_keys></layout></notes>");
    unknown.replace("<idx>0</idx>", "<idx>0</idx><colour>red<shade><key/>dark</shade></colour><!-- q -->");
    QTest::newRow("unknown elements and comments") << unknown << 33 << QString() << QStringLiteral("q");

    // Skipped in constant stack, however deep.
    constexpr int kDeep = 500000;
    QByteArray deep = english;
    // A reader that called itself for each level would need half a million stack frames here. The
    // <key/> at the bottom must not count as a key either.
    deep.replace("<idx>0</idx>", "<idx>0</idx>" + QByteArray("<colour>").repeated(kDeep) + "<key/>"
                                     + QByteArray("</colour>").repeated(kDeep));
    QTest::newRow("unknown element nested deep") << deep << 33 << QString() << QStringLiteral("q");

    QByteArray countsInKey = english;
    const QByteArray opening("<layout>");
    const QByteArray closing("</layout>");
    const qsizetype layoutStart = countsInKey.indexOf(opening);
    const qsizetype layoutEnd = countsInKey.indexOf(closing);
    // The counts are copied out before the removal, since both offsets refer to the uncut content.
    // The <layout> element then goes, tags included, and its inner part is put into key 32, the
    // last one; all 33 keys must still load.
    const QByteArray counts = countsInKey.mid(layoutStart + opening.size(), layoutEnd - layoutStart - opening.size());
    countsInKey.remove(layoutStart, layoutEnd + closing.size() - layoutStart);
    countsInKey.replace("<idx>32</idx>", "<idx>32</idx>" + counts);
    QTest::newRow("layout counts inside a key") << countsInKey << 33 << QString() << QStringLiteral("q");

    QByteArray highCode = english;
    // 8000 is the first hexadecimal code that no longer fits a signed 16-bit number. The caption
    // has to come from the <text> element beside it.
    highCode.replace("<default>71|1</default>", "<default>8000|1</default><text>high</text>");
    QTest::newRow("code above 7FFF") << highCode << 33 << QString() << QStringLiteral("high");

    QTest::newRow("missing file") << QByteArray() << 0 << QStringLiteral("cannot be read") << QString();
}

// A broken layout is read as far as it makes sense; the back button always works.
void TestKeyboard::brokenFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(int, keys);
    QFETCH(QString, debugMessage);
    QFETCH(QString, firstCaption);
    const QString path = m_dir.filePath(QStringLiteral("%1.xml").arg(QLatin1String(QTest::currentDataTag())));
    // The "missing file" row has empty content, so nothing is written and the path leads nowhere.
    if (!content.isEmpty())
        QVERIFY(writeFile(path, content));
    // The expectation has to be set before the keyboard is built, and the row fails if the message
    // does not come. The pattern is not anchored, so the text may be part of a longer message.
    if (!debugMessage.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QRegularExpression::escape(debugMessage)));

    // The text is not empty, so the empty result at the end shows that the back button did not
    // hand it over.
    keyboardWidget keyboard(QStringLiteral("name"), path, true, nullptr);
    keyboard.init(nullptr);
    QCOMPARE(keyboard.keyCount(), keys);
    QCOMPARE(keyboard.findChildren<QPushButton*>().size(), keys + 1);
    if (keys > 0) {
        QCOMPARE(keyboard.keyButton(0)->text(), firstCaption);
        // DONE at the last index shows that the keys after the damaged place were read as well.
        QCOMPARE(keyboard.keyButton(keys - 1)->text(), QStringLiteral("DONE"));
        QCOMPARE(keyboard.findChild<QGridLayout*>(QStringLiteral("gridKeyboard"))->count(), keys);
    }
    for (int i = 0; i < keys; ++i)
        QVERIFY(keyboard.keyButton(i)->text() != QLatin1String("Z"));

    // exec() blocks, so the click is queued beforehand and runs once the dialog's own loop is
    // turning.
    QTimer::singleShot(0, &keyboard, [&keyboard] {
        QTest::mouseClick(keyboard.findChild<QPushButton*>(QStringLiteral("btn_Cancel")), Qt::LeftButton);
    });
    keyboard.exec();
    QVERIFY(!keyboard.isVisible());
    QCOMPARE(keyboard.returnableText, QString());
}

void TestKeyboard::endings_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QString>("returned");

    // One "a" is typed in every row: "pipe 7" comes back as "pipe 7a" with DONE, while the other
    // two endings must return nothing.
    QTest::newRow("DONE") << "DONE" << "pipe 7a";
    QTest::newRow("back") << "btn_Cancel" << "";
    QTest::newRow("card removed") << "SDCardRemoved" << "";
}

// The modal dialog hands back the edited text through DONE only.
void TestKeyboard::endings()
{
    QFETCH(QString, ending);
    QFETCH(QString, returned);
    QWidget caller;
    caller.resize(800, 600);
    caller.show();
    CardNotifier card;
    // The caller and the notifier are declared before the keyboard, so both outlive it. The
    // keyboard is a child on the stack and must be destroyed before its parent.
    keyboardWidget keyboard(QStringLiteral("pipe 7"), kEnglish, true, &caller);
    keyboard.init(&card);
    QCOMPARE(keyboard.size(), QSize(599, 298));
    QCOMPARE(keyboard.windowModality(), Qt::ApplicationModal);
    QVERIFY(keyboard.windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(keyboard.windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    // Set inside the timer's call and checked after exec(), so a dialog that ended before the keys
    // were touched fails the test.
    bool pressed = false;
    QTimer::singleShot(0, &keyboard, [&] {
        pressed = press(keyboard, {QStringLiteral("a")});
        // The row's word is a signal name, a key caption or, in the last branch, the object name
        // of a button outside the layout.
        if (ending == QLatin1String("SDCardRemoved"))
            Q_EMIT card.SDCardRemoved();
        else if (ending == QLatin1String("DONE"))
            pressed = pressed && press(keyboard, {ending});
        else
            QTest::mouseClick(keyboard.findChild<QPushButton*>(ending), Qt::LeftButton);
    });
    keyboard.exec();
    QVERIFY(pressed);
    QVERIFY(!keyboard.isVisible());
    QCOMPARE(keyboard.returnableText, returned);
}

void TestKeyboard::serviceWord_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("quits");

    const QString word = unitsecrets::serviceWord();
    // The word is taken from unitsecrets rather than written here, so the rows follow it when it
    // changes. The capitals row needs a word with at least one lower-case letter, or it would
    // equal the first row.
    QTest::newRow("the word alone") << word << true;
    QTest::newRow("inside a name") << QStringLiteral("pipe%1 7").arg(word) << true;
    QTest::newRow("in capitals") << word.toUpper() << false;
    QTest::newRow("one letter short") << word.chopped(1) << false;
}

// DONE after the service word hands the text back and then ends the
// application's event loop, which a running test's own loop stands in for.
void TestKeyboard::serviceWord()
{
    QFETCH(QString, text);
    QFETCH(bool, quits);
    // It has to differ from 0, the code of a normal quit, and from 1, the code of the guard timer
    // below.
    constexpr int kNotQuit = 7;
    QString returned;
    QTimer notQuitting;
    notQuitting.setSingleShot(true);
    connect(&notQuitting, &QTimer::timeout, qApp, [] { QCoreApplication::exit(kNotQuit); });
    // Runs inside the application loop started further down, and the dialog then opens its own
    // loop within it. The text is copied out before the keyboard goes out of scope.
    QTimer::singleShot(0, qApp, [&] {
        keyboardWidget keyboard(text, kEnglish, false, nullptr);
        keyboard.init(nullptr);
        QTimer::singleShot(0, &keyboard, [&keyboard] { press(keyboard, {QStringLiteral("DONE")}); });
        keyboard.exec();
        returned = keyboard.returnableText;
        // Fires only when the loop was not told to end.
        notQuitting.start(0);
    });
    // A dialog that does not close would block the test. After ten seconds the guard ends the
    // loops with 1, which matches neither expected result.
    QTimer guard;
    connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    guard.start(10000);

    const int result = QCoreApplication::exec();
    // The text has to come back in the quitting rows too, so ending the application must not lose
    // it.
    QCOMPARE(returned, text);
    QCOMPARE(result, quits ? 0 : kNotQuit);
}

void TestKeyboard::textLineIsAsLargeAsTheKeys_data()
{
    QTest::addColumn<QString>("character");
    QTest::newRow("x-height and descender") << "q";
    QTest::newRow("ascender") << "l";
    QTest::newRow("dot and descender") << "j";
}

// A character in the text line is drawn as tall as the same character
// on its key, as the screen shows the keyboard: dark on the line's white
// ground, white on the key's dark one. The line's cursor is left out.
void TestKeyboard::textLineIsAsLargeAsTheKeys()
{
    QFETCH(QString, character);
    const auto keyboard = shownKeyboard(kEnglish, true, character);
    QVERIFY(QTest::qWaitForWindowExposed(keyboard.get()));
    // The picture is taken from the screen instead of being painted anew by the widget, so the
    // window must have been exposed first.
    const QImage window = keyboard->screen()->grabWindow(keyboard->winId()).toImage();

    const QPushButton* key = shownKey(*keyboard, character);
    QVERIFY(key);
    // Inside the key's 2-pixel border.
    const int onKey = inkHeight(window, areaInWindow(*keyboard, key).adjusted(3, 3, -3, -3),
                                [](int luma) { return luma > 200; });
    QTextEdit* line = textLine(*keyboard);
    // cursorRect() is relative to the viewport, so it is moved into window coordinates and widened
    // by one pixel on either side. The dark cursor would otherwise count as ink and stretch the
    // measured height.
    const QPoint viewport = line->viewport()->mapTo(keyboard.get(), QPoint(0, 0));
    const QRect cursor = line->cursorRect().translated(viewport).adjusted(-1, 0, 1, 0);
    const int inLine = inkHeight(window, areaInWindow(*keyboard, line->viewport()), [](int luma) { return luma < 128; },
                                 cursor);
    // Without this lower limit, two empty measurements would pass the comparison below, as 0 lies
    // between 0 and 0.
    QVERIFY2(onKey >= 10, qPrintable(QStringLiteral("%1 pixels tall on the key").arg(onKey)));
    // The line's height may be 90 to 115 per cent of the key's, compared in whole numbers: 20
    // pixels on the key allow 18 to 23 in the line.
    QVERIFY2(inLine * 100 >= onKey * 90 && inLine * 100 <= onKey * 115,
             qPrintable(QStringLiteral("%1 pixels tall in the line, %2 on the key").arg(inLine).arg(onKey)));
}

// Creates the application object and runs the slots. The .moc file is included after it because
// the Q_OBJECT classes are defined in this source file.
QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
