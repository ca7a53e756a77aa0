#pragma once
// The on-screen keyboard: a text line above a grid of up to 38 touch keys. The
// keys, their characters in four modes, their captions and their functions come
// from a layout file, one per language. The caller runs it with exec() and then
// reads returnableText; an empty text means cancelled.

#include <QChar>
#include <QDialog>
#include <QString>
#include <QXmlStreamReader>
#include <QtGlobal>

#include <array>

class QPushButton;
class Ui_keyboardWidget;

enum eKeyboardState {
    eDefault = 0,
    eShifted = 1,  // for one character only
    eShiftLocked = 2,
    eExtended1 = 3,
    eExtended2 = 4
};

enum eKeyboardSpecialFunction {
    eGenericKey = 0,
    eShiftKey = 1,
    eDeleteKey = 2,
    eSpaceKey = 3,
    eDoneKey = 4,
    eExendedModeKey = 5,
    eStaticPeriodKey = 6,
    eStaticCommaKey = 7
};

// One key as read from the layout file. A key with a default character is a
// character key; one without shows btnText.
struct s_keyMapping {
    QChar idx;  // the file's number; a key's place is its order in the file
    QChar default_char;
    bool default_char_enabled = false;
    QChar shift_char;
    bool shift_char_enabled = false;
    QChar extended1_char;
    bool extended1_char_enabled = false;
    QChar extended2_char;
    bool extended2_char_enabled = false;
    QString btnText;
    eKeyboardSpecialFunction buttonFuntion = eGenericKey;
};

class keyboardWidget : public QDialog {
    Q_OBJECT

public:
    static constexpr int kMaxKeys = 38;

    // `maskKeys` hides the characters the layout marks as disabled.
    keyboardWidget(QString initString, QString keyboardResource, bool maskKeys, QWidget* parent);
    ~keyboardWidget() override;

    // Connects the notifier's SDCardRemoved() (none when null), reads the
    // layout file and builds the keys.
    void init(QObject* notifier);
    // Captions and visibility of the keys for the current mode.
    void UpdateKeyboard();

    // The keyboard as a finger sees it, mode by mode.
    int keyCount() const;
    QPushButton* keyButton(int index) const;
    eKeyboardState keyboardState() const;
    bool keyShownIn(int index, eKeyboardState state) const;
    // What a press of key `index` types in `state`: a null character when the
    // key types nothing there or is hidden.
    QChar characterTypedIn(int index, eKeyboardState state) const;
    // The mode a press of key `index` in `state` leads to.
    eKeyboardState stateAfterKey(int index, eKeyboardState state) const;

    QString returnableText;

public Q_SLOTS:
    void KeyboardClicked(int value);
    void on_btn_Cancel_clicked();
    void onSDCardRemoved();

private:
    void ReadKeyboardConfig();
    void readKeyElement();
    void readLayoutComponents();
    void readKeyComponents();
    // True when the current element was one of the four layout counts.
    bool readLayoutCount();
    void skipUnknownElement();
    void createLayout();
    void insertText(const QString& text);

    Ui_keyboardWidget* ui = nullptr;
    std::array<QPushButton*, kMaxKeys> buttons{};
    std::array<s_keyMapping, kMaxKeys> keyMap{};
    QXmlStreamReader reader;
    eKeyboardState g_KeyboardState = eDefault;
    int keyIdx = 0;
    qint8 g_row_one_keys = 0;
    qint8 g_row_two_keys = 0;
    qint8 g_row_three_keys = 0;
    qint8 g_num_keys = 0;
    qint8 g_shiftKeyIdx = 0;
    bool m_maskKeys = false;
    QString m_keyboardResource;
};
