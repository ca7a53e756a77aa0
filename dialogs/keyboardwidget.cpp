#include "keyboardwidget.h"

#include "ui_keyboardwidget.h"
#include "unitsecrets.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFont>
#include <QPushButton>
#include <QSignalMapper>
#include <QTextCursor>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kKeyHeight = 48;
constexpr int kKeyWidth = 48;
constexpr int kWideShiftWidth = 74;
constexpr int kSpaceWidth = 150;
constexpr int kModeKeyWidth = 100;
constexpr int kPunctuationWidth = 74;
// A third row of fewer character keys leaves room for wider shift and delete keys.
constexpr int kWideThirdRowLimit = 7;
// The text line's characters as tall as the keys' captions (16 px in the form),
// readable at arm's length; one line still fits the line's height.
constexpr int kTextLinePixelSize = 16;

// A null character means that the key types nothing in this mode, which is the answer for every
// key under eShiftLocked.
QChar characterIn(const s_keyMapping& key, eKeyboardState state)
{
    switch (state) {
    case eDefault:
        return key.default_char;
    case eShifted:
        return key.shift_char;
    case eExtended1:
        return key.extended1_char;
    case eExtended2:
        return key.extended2_char;
    case eShiftLocked:
        break;
    }
    return {};
}

// Shift lock has no flag of its own, so every key counts as enabled there.
bool enabledIn(const s_keyMapping& key, eKeyboardState state)
{
    switch (state) {
    case eDefault:
        return key.default_char_enabled;
    case eShifted:
        return key.shift_char_enabled;
    case eExtended1:
        return key.extended1_char_enabled;
    case eExtended2:
        return key.extended2_char_enabled;
    case eShiftLocked:
        break;
    }
    return true;
}

// Only the default character decides. A key without one shows btnText in each mode and is never
// masked, even if it has characters in other modes.
bool isCharacterKey(const s_keyMapping& key)
{
    return !key.default_char.isNull();
}

}  // namespace

keyboardWidget::keyboardWidget(QString initString, QString keyboardResource, bool maskKeys, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , ui(new Ui_keyboardWidget)
    , m_maskKeys(maskKeys)
    , m_keyboardResource(std::move(keyboardResource))
{
    ui->setupUi(this);
    QFont textLineFont = ui->textEdit->font();
    textLineFont.setPixelSize(kTextLinePixelSize);
    ui->textEdit->setFont(textLineFont);
    ui->textEdit->setPlainText(initString);
    ui->textEdit->moveCursor(QTextCursor::End);
}

keyboardWidget::~keyboardWidget()
{
    delete ui;
}

// Call it once per dialog: keyIdx is not reset, so a second call would append to keyMap and create
// a second set of buttons.
void keyboardWidget::init(QObject* notifier)
{
    if (notifier)
        connect(notifier, SIGNAL(SDCardRemoved()), this, SLOT(onSDCardRemoved()));
    // Must run before the loop, which takes the number of buttons and their widths from the counts
    // read here. If the file cannot be opened, the counts stay 0 and the dialog has no keys.
    ReadKeyboardConfig();

    auto* mapper = new QSignalMapper(this);
    connect(mapper, &QSignalMapper::mappedInt, this, &keyboardWidget::KeyboardClicked);
    for (int i = 0; i < keyCount(); ++i) {
        const s_keyMapping& key = keyMap[i];
        auto* button = new QPushButton(isCharacterKey(key) ? QString(key.default_char) : QString(), this);
        // A touch on a key leaves the text line's cursor where it is.
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedHeight(kKeyHeight);
        switch (key.buttonFuntion) {
        case eShiftKey:
            g_shiftKeyIdx = qint8(i);
            [[fallthrough]];
        case eDeleteKey:
            // Seven keys in the third row give shift and delete a width of 74, eight give 48.
            // createLayout() uses the same limit for their column spans, so the two must change
            // together.
            button->setFixedWidth(g_row_three_keys <= kWideThirdRowLimit ? kWideShiftWidth : kKeyWidth);
            break;
        case eSpaceKey:
            button->setFixedWidth(kSpaceWidth);
            break;
        case eDoneKey:
        case eExendedModeKey:
            button->setFixedWidth(kModeKeyWidth);
            break;
        case eStaticPeriodKey:
        case eStaticCommaKey:
            button->setFixedWidth(kPunctuationWidth);
            break;
        case eGenericKey:
            button->setFixedWidth(kKeyWidth);
            break;
        }
        connect(button, &QPushButton::clicked, mapper, qOverload<>(&QSignalMapper::map));
        // The mapper finds the index by the button that sent the click, so each button needs its
        // own entry.
        mapper->setMapping(button, i);
        buttons[i] = button;
    }
    createLayout();
}

// The number comes from the file's num_keys, not from the keys found. The clamp keeps every loop
// inside the arrays: 40 gives 38, and a negative count gives 0. When the file holds fewer keys
// than it announces, the rest are blank generic keys.
int keyboardWidget::keyCount() const
{
    return std::clamp(int(g_num_keys), 0, kMaxKeys);
}

QPushButton* keyboardWidget::keyButton(int index) const
{
    return index >= 0 && index < keyCount() ? buttons[index] : nullptr;
}

eKeyboardState keyboardWidget::keyboardState() const
{
    return g_KeyboardState;
}

// `index` is not checked here and must lie below keyCount(). A key is hidden only if it is a
// character key, is disabled in this mode and masking is on.
bool keyboardWidget::keyShownIn(int index, eKeyboardState state) const
{
    const s_keyMapping& key = keyMap[index];
    return state == eShiftLocked || !isCharacterKey(key) || enabledIn(key, state) || !m_maskKeys;
}

// Answers without touching the text or the current mode. The results must stay in step with what
// KeyboardClicked() inserts.
QChar keyboardWidget::characterTypedIn(int index, eKeyboardState state) const
{
    if (!keyShownIn(index, state))
        return {};
    const s_keyMapping& key = keyMap[index];
    switch (key.buttonFuntion) {
    case eSpaceKey:
        return QLatin1Char(' ');
    case eShiftKey:
    case eDeleteKey:
    case eDoneKey:
    case eExendedModeKey:
        return {};
    case eGenericKey:
    case eStaticPeriodKey:
    case eStaticCommaKey:
        break;
    }
    return characterIn(key, state);
}

// Computes the next mode without setting it. From eDefault, shift leads to eShifted and the next
// letter back to eDefault; in eExtended2 a letter leaves the mode as it is, until shift, space or
// the mode key changes it.
eKeyboardState keyboardWidget::stateAfterKey(int index, eKeyboardState state) const
{
    switch (keyMap[index].buttonFuntion) {
    case eShiftKey:
        switch (state) {
        case eDefault:
            return eShifted;
        case eShifted:
            return eDefault;
        case eExtended1:
            return eExtended2;
        case eExtended2:
            return eExtended1;
        case eShiftLocked:
            return eShiftLocked;
        }
        break;
    case eSpaceKey:
        // Space leaves every mode, the extended ones included.
        return eDefault;
    case eExendedModeKey:
        return state == eExtended1 || state == eExtended2 ? eDefault : eExtended1;
    case eDeleteKey:
    case eDoneKey:
        return state;
    case eGenericKey:
    case eStaticPeriodKey:
    case eStaticCommaKey:
        break;
    }
    // Shift acts on one character.
    return state == eShifted ? eDefault : state;
}

void keyboardWidget::UpdateKeyboard()
{
    for (int i = 0; i < keyCount(); ++i) {
        // The previous mode may have hidden this key, so it is shown again before the new mode
        // decides.
        buttons[i]->show();
        // Shift lock has no characters of its own; the captions of the mode before it stay.
        if (g_KeyboardState == eShiftLocked)
            continue;
        const s_keyMapping& key = keyMap[i];
        if (!isCharacterKey(key)) {
            buttons[i]->setText(key.btnText);
            continue;
        }
        buttons[i]->setText(QString(characterIn(key, g_KeyboardState)));
        if (!keyShownIn(i, g_KeyboardState))
            buttons[i]->hide();
    }
}

void keyboardWidget::KeyboardClicked(int value)
{
    if (value < 0 || value >= keyCount())
        return;
    const s_keyMapping& key = keyMap[value];
    // The mode is kept from before the press: a letter pressed in eShifted must type its shifted
    // character, although the same press ends that mode.
    const eKeyboardState before = g_KeyboardState;
    switch (key.buttonFuntion) {
    case eDeleteKey: {
        // textCursor() returns a copy, so the changed cursor has to be set back. A selection is
        // deleted as a whole; at the start of the text nothing happens.
        QTextCursor cursor = ui->textEdit->textCursor();
        cursor.deletePreviousChar();
        ui->textEdit->setTextCursor(cursor);
        break;
    }
    case eDoneKey:
        // Done with an empty line gives the same result as cancelling.
        returnableText = ui->textEdit->toPlainText();
        close();
        // The word counts anywhere in the text, not just as the whole of it. The text has been
        // stored and the dialog closed by then.
        if (returnableText.contains(unitsecrets::serviceWord())) {
            std::printf("The service word was typed on the on-screen keyboard: the application ends\n");
            std::fflush(stdout);
            QCoreApplication::quit();
        }
        return;
    case eShiftKey:
    case eExendedModeKey:
        break;
    case eSpaceKey:
        insertText(QStringLiteral(" "));
        break;
    case eGenericKey:
    case eStaticPeriodKey:
    case eStaticCommaKey:
        // Disabled characters are typed like any other: masking only hides them.
        if (const QChar character = characterIn(key, before); !character.isNull())
            insertText(QString(character));
        break;
    }
    g_KeyboardState = stateAfterKey(value, before);
    if (g_KeyboardState != before)
        UpdateKeyboard();
}

void keyboardWidget::on_btn_Cancel_clicked()
{
    // An empty text is how the caller recognises a cancelled entry.
    returnableText.clear();
    close();
}

void keyboardWidget::onSDCardRemoved()
{
    returnableText.clear();
    close();
}

// Replaces a selection if there is one. Setting the cursor back puts it behind the inserted text,
// ready for the next key.
void keyboardWidget::insertText(const QString& text)
{
    QTextCursor cursor = ui->textEdit->textCursor();
    cursor.insertText(text);
    ui->textEdit->setTextCursor(cursor);
}

// Derives each key's place from its index and the row counts. With rows of 10, 9 and 7 keys, the
// second row starts at index 10, shift is 19, the third row 20 to 26, delete 27 and the bottom row
// 28 to 32. A file that lists its keys in another order gets them in the wrong cells.
void keyboardWidget::createLayout()
{
    UpdateKeyboard();
    QGridLayout* grid = ui->gridKeyboard;
    grid->setSpacing(2);
    const int r1 = g_row_one_keys;
    const int r2 = g_row_two_keys;
    const int r3 = g_row_three_keys;
    // Columns are half keys; each row's keys span two unless said otherwise.
    const auto place = [this, grid](int index, int row, int column, int span) {
        // The row counts are not checked against num_keys, so positions without a button are left
        // out here.
        if (index >= 0 && index < keyCount())
            grid->addWidget(buttons[index], row, column, 1, span);
    };
    for (int i = 0; i < r1; ++i)
        place(i, 0, 2 * i, 2);
    // A second row of up to nine keys is shifted by half a key.
    const int secondRowStart = r2 <= 9 ? 1 : 0;
    for (int i = 0; i < r2; ++i)
        place(r1 + i, 1, secondRowStart + 2 * i, 2);

    // With seven keys the row takes 3 + 14 + 3 = 20 half-key columns, as wide as a first row of
    // ten keys; with eight it is 2 + 16 + 2, again 20.
    const bool shortThirdRow = r3 <= kWideThirdRowLimit;
    const int sideSpan = shortThirdRow ? 3 : 2;
    const int shiftIndex = r1 + r2;
    place(shiftIndex, 2, 0, sideSpan);
    for (int i = 0; i < r3; ++i)
        place(shiftIndex + 1 + i, 2, sideSpan + 2 * i, 2);
    place(shiftIndex + 1 + r3, 2, sideSpan + 2 * r3, sideSpan);

    // The five bottom keys span 4 + 3 + 6 + 3 + 4 = 20 columns. Starting at 1 centres them under a
    // third row of nine keys, which takes 22.
    const int bottomStart = shortThirdRow ? 0 : 1;
    const int modeIndex = shiftIndex + r3 + 2;
    place(modeIndex, 3, bottomStart, 4);
    place(modeIndex + 1, 3, bottomStart + 4, 3);
    place(modeIndex + 2, 3, bottomStart + 7, 6);
    place(modeIndex + 3, 3, bottomStart + 13, 3);
    place(modeIndex + 4, 3, bottomStart + 16, 4);
}

// The read functions share `reader` and one rule: each is entered on the start tag of its element
// and leaves the reader one token past the matching end tag. Breaking it would make a caller lose
// its place in the file.
void keyboardWidget::ReadKeyboardConfig()
{
    QFile file(m_keyboardResource);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug().noquote() << "Keyboard layout" << m_keyboardResource << "cannot be read:" << file.errorString();
        return;
    }
    reader.setDevice(&file);
    reader.readNext();
    while (!reader.atEnd()) {
        if (reader.isStartElement()) {
            if (reader.name() == QLatin1String("keyboard"))
                readKeyElement();
            else
                reader.raiseError(QStringLiteral("Not a keyboard file"));
        } else {
            reader.readNext();
        }
    }
    // Keys and counts read before an error stay in use. The check has to precede setDevice(),
    // which clears the error.
    if (reader.hasError())
        qDebug().noquote() << "Keyboard layout" << m_keyboardResource << "stops at line" << reader.lineNumber()
                           << "with:" << reader.errorString();
    // `file` is local, while the reader lives as long as the dialog and must not keep a pointer to
    // it.
    reader.setDevice(nullptr);
    file.close();
}

// Children of `keyboard`: the layout counts and the keys, in any order.
void keyboardWidget::readKeyElement()
{
    reader.readNext();
    while (!reader.atEnd()) {
        // The children consume their own end tags, so an end tag seen here belongs to `keyboard`
        // itself.
        if (reader.isEndElement()) {
            reader.readNext();
            break;
        }
        if (!reader.isStartElement()) {
            reader.readNext();
        } else if (reader.name() == QLatin1String("key")) {
            readKeyComponents();
        } else if (reader.name() == QLatin1String("layout")) {
            readLayoutComponents();
        } else {
            skipUnknownElement();
        }
    }
}

void keyboardWidget::readLayoutComponents()
{
    reader.readNext();
    while (!reader.atEnd()) {
        if (reader.isEndElement()) {
            reader.readNext();
            break;
        }
        if (!reader.isStartElement())
            reader.readNext();
        else if (!readLayoutCount())
            skipUnknownElement();
    }
}

// On false the reader has not moved, so the caller can still skip or examine the element. Text
// that is not a number gives 0.
bool keyboardWidget::readLayoutCount()
{
    qint8* count = nullptr;
    if (reader.name() == QLatin1String("row_one_keys"))
        count = &g_row_one_keys;
    else if (reader.name() == QLatin1String("row_two_keys"))
        count = &g_row_two_keys;
    else if (reader.name() == QLatin1String("row_three_keys"))
        count = &g_row_three_keys;
    else if (reader.name() == QLatin1String("num_keys"))
        count = &g_num_keys;
    if (!count)
        return false;
    *count = qint8(reader.readElementText(QXmlStreamReader::SkipChildElements).toInt());
    // readElementText() stops on the end tag; this steps past it.
    reader.readNext();
    return true;
}

void keyboardWidget::readKeyComponents()
{
    // From the 39th key on, keys are skipped whole, which keeps keyMap from overflowing.
    if (keyIdx >= kMaxKeys) {
        skipUnknownElement();
        return;
    }
    s_keyMapping& key = keyMap[keyIdx];
    // "71|1": the character code in hexadecimal, a bar, the enabled flag.
    // Codes above 7FFF do not read as a signed 16-bit number and give 0.
    const auto readCharacter = [this](QChar* character, bool* enabled) {
        // "71|1" is cut before its last two characters: 71 gives 'q', and the final 1 enables it.
        // A code that is not hexadecimal gives a null character, but the flag is still read.
        const QString text = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        bool ok = false;
        const short code = text.size() >= 2 ? text.left(text.size() - 2).toShort(&ok, 16) : 0;
        *character = QChar(ushort(ok ? code : 0));
        *enabled = !text.isEmpty() && text.back().digitValue() > 0;
    };
    reader.readNext();
    while (!reader.atEnd()) {
        if (reader.isEndElement()) {
            reader.readNext();
            break;
        }
        if (!reader.isStartElement()) {
            reader.readNext();
            continue;
        }
        const QStringView name = reader.name();
        if (name == QLatin1String("idx")) {
            key.idx = QChar(ushort(reader.readElementText(QXmlStreamReader::SkipChildElements).toInt()));
        } else if (name == QLatin1String("default")) {
            readCharacter(&key.default_char, &key.default_char_enabled);
        } else if (name == QLatin1String("shifted")) {
            readCharacter(&key.shift_char, &key.shift_char_enabled);
        } else if (name == QLatin1String("extended1")) {
            readCharacter(&key.extended1_char, &key.extended1_char_enabled);
        } else if (name == QLatin1String("extended2")) {
            readCharacter(&key.extended2_char, &key.extended2_char_enabled);
        } else if (name == QLatin1String("text")) {
            key.btnText = reader.readElementText(QXmlStreamReader::SkipChildElements);
        } else if (name == QLatin1String("function")) {
            const int function = reader.readElementText(QXmlStreamReader::SkipChildElements).toInt();
            // An unknown function number turns into a generic key, so the switches over the
            // function meet only named values.
            key.buttonFuntion = function >= eGenericKey && function <= eStaticCommaKey
                                    ? eKeyboardSpecialFunction(function)
                                    : eGenericKey;
        } else {
            // Layout counts are accepted inside a key too. Both helpers already end past the
            // element, so the step at the bottom of the loop must be left out.
            if (!readLayoutCount())
                skipUnknownElement();
            continue;
        }
        // Without this step the child's end tag would be taken for the end of the key.
        reader.readNext();
    }
    ++keyIdx;
}

// Skips the current element with everything inside it, without recursion:
// a file of any nesting depth is skipped in constant stack.
void keyboardWidget::skipUnknownElement()
{
    reader.skipCurrentElement();
    reader.readNext();
}
