// The editor's colour dialog, run modally as the state machine runs it and
// answered by touches on its swatches and buttons.

#include "dialogs/colorpicker.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

const QColor kStartColour(Qt::red);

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

    // The field shows the touched colour while the dialog is open; confirm hands it back.
    void swatchHandsBackItsColour()
    {
        QFETCH(QString, swatch);
        QFETCH(QColor, colour);
        QColor shown;
        const QColor chosen = runPicker({QStringLiteral("btn_ColorPicker_") + swatch, QStringLiteral("btn_Confirm")},
                                        [&](ColorPicker& picker) {
                                            auto* field = picker.findChild<QLabel*>(QStringLiteral("lbl_ColorPicker_Curr_Color"));
                                            shown = field->grab().toImage().pixelColor(field->width() / 2, field->height() / 2);
                                        });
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
        auto* field = picker.findChild<QLabel*>(QStringLiteral("lbl_ColorPicker_Curr_Color"));
        QCOMPARE(field->grab().toImage().pixelColor(field->width() / 2, field->height() / 2), QColor(0, 128, 0));
    }
};

QTEST_MAIN(TestColorEdit)
#include "tst_coloredit.moc"
