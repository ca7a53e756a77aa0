// The editor's colour dialog, run modally as the state machine runs it and
// answered by touches on its swatches and buttons; the chosen colour is read
// from the dialog's window as the screen shows it.

#include "dialogs/colorpicker.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

const QColor kStartColour(Qt::red);

// The colour the screen shows inside the current-colour field's border, found
// by the field's place in the dialog's window; invalid while its pixels differ.
QColor shownFieldColour(ColorPicker& picker)
{
    const auto* field = picker.findChild<QLabel*>(QStringLiteral("lbl_ColorPicker_Curr_Color"));
    const QImage window = picker.screen()->grabWindow(picker.winId()).toImage();
    const QRect inside = QRect(field->mapTo(&picker, QPoint(0, 0)), field->size()).adjusted(2, 2, -2, -2);
    const QColor colour = window.pixelColor(inside.topLeft());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (window.pixelColor(x, y) != colour)
                return QColor();
        }
    }
    return colour;
}

// The field's colour once the window shows `expected` there, or what it shows
// when that does not come.
QColor fieldColourOnceShown(ColorPicker& picker, const QColor& expected)
{
    QColor shown;
    const auto showsExpected = [&] {
        shown = shownFieldColour(picker);
        return shown == expected;
    };
    return QTest::qWaitFor(showsExpected) ? expected : shown;
}

}  // namespace

class TestColorEdit : public QObject {
    Q_OBJECT

    // Runs the dialog from kStartColour, touches the buttons named, and hands
    // back its colour as the caller reads it.
    QColor runPicker(const QStringList& touches, const std::function<void(ColorPicker&)>& whileOpen = {})
    {
        QWidget caller;
        caller.resize(800, 600);
        caller.show();
        ColorPicker picker(&caller);
        picker.setColor(kStartColour);
        picker.init();
        QTimer::singleShot(0, &picker, [&] {
            if (!QTest::qWaitForWindowExposed(&picker)) {
                qWarning() << "the dialog is not shown";
                picker.done(QDialog::Rejected);
                return;
            }
            for (const QString& name : touches) {
                auto* button = picker.findChild<QPushButton*>(name);
                if (!button) {
                    qWarning() << "no button" << name;
                    picker.done(QDialog::Rejected);
                    return;
                }
                if (whileOpen && name == touches.last())
                    whileOpen(picker);
                QTest::mouseClick(button, Qt::LeftButton);
            }
        });
        picker.exec();
        return picker.selectedColor;
    }

private Q_SLOTS:
    void swatchHandsBackItsColour_data()
    {
        QTest::addColumn<QString>("swatch");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("Navy") << "Navy" << QColor(0, 0, 128);
        QTest::newRow("Blue") << "Blue" << QColor(0, 0, 255);
        QTest::newRow("Aqua") << "Aqua" << QColor(0, 255, 255);
        QTest::newRow("Teal") << "Teal" << QColor(0, 128, 128);
        QTest::newRow("Olive") << "Olive" << QColor(128, 128, 0);
        QTest::newRow("Green") << "Green" << QColor(0, 128, 0);
        QTest::newRow("Lime") << "Lime" << QColor(0, 255, 0);
        QTest::newRow("Yellow") << "Yellow" << QColor(255, 255, 0);
        QTest::newRow("Orange") << "Orange" << QColor(255, 133, 27);
        QTest::newRow("Red") << "Red" << QColor(255, 0, 0);
        QTest::newRow("Maroon") << "Maroon" << QColor(128, 0, 0);
        QTest::newRow("Fuchsia") << "Fuchsia" << QColor(255, 0, 255);
        QTest::newRow("Purple") << "Purple" << QColor(128, 0, 128);
        QTest::newRow("Silver") << "Silver" << QColor(192, 192, 192);
        QTest::newRow("Gray") << "Gray" << QColor(128, 128, 128);
        QTest::newRow("Black") << "Black" << QColor(0, 0, 0);
    }

    // The field on screen shows the touched colour while the dialog is open;
    // confirm hands it back.
    void swatchHandsBackItsColour()
    {
        QFETCH(QString, swatch);
        QFETCH(QColor, colour);
        QColor shown;
        const QColor chosen = runPicker({QStringLiteral("btn_ColorPicker_") + swatch, QStringLiteral("btn_Confirm")},
                                        [&](ColorPicker& picker) { shown = fieldColourOnceShown(picker, colour); });
        QCOMPARE(chosen, colour);
        QCOMPARE(chosen.alpha(), 255);
        QCOMPARE(shown, colour);
    }

    void answer_data()
    {
        QTest::addColumn<QStringList>("touches");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("red, blue, confirm") << QStringList{"btn_ColorPicker_Red", "btn_ColorPicker_Blue", "btn_Confirm"}
                                            << QColor(0, 0, 255);
        QTest::newRow("blue, cancel") << QStringList{"btn_ColorPicker_Blue", "btn_Cancel"} << kStartColour;
        QTest::newRow("confirm untouched") << QStringList{"btn_Confirm"} << kStartColour;
    }

    void answer()
    {
        QFETCH(QStringList, touches);
        QFETCH(QColor, colour);
        QCOMPARE(runPicker(touches), colour);
    }

    void escapeCancels()
    {
        QWidget caller;
        caller.show();
        ColorPicker picker(&caller);
        picker.setColor(kStartColour);
        picker.init();
        QTimer::singleShot(0, &picker, [&] {
            QTest::mouseClick(picker.findChild<QPushButton*>(QStringLiteral("btn_ColorPicker_Lime")), Qt::LeftButton);
            QTest::keyClick(&picker, Qt::Key_Escape);
        });
        picker.exec();
        QCOMPARE(picker.selectedColor, kStartColour);
    }

    void startingColourIsShown()
    {
        ColorPicker picker(nullptr);
        picker.setColor(QColor(0, 128, 0));
        picker.init();
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        QCOMPARE(fieldColourOnceShown(picker, QColor(0, 128, 0)), QColor(0, 128, 0));
    }
};

QTEST_MAIN(TestColorEdit)
#include "tst_coloredit.moc"
