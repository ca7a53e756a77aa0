/*
 * Keeps two colours in step with the dialog: currColor, the starting one, and selectedColor, the
 * result the caller reads. The caller runs setColor() before init(), which paints the field. The
 * swatch slots go through choose(), which updates the result and the field together. Confirming
 * leaves selectedColor as it stands, while reject() puts the starting colour back.
 */
#include "dialogs/colorpicker.h"

#include "ui_colorpicker.h"

ColorPicker::ColorPicker(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint)
    , ui(new Ui_ColorPicker)
{
    // setupUi() also connects the on_..._clicked slots by name, so a slot and its button in the
    // form must be renamed together.
    ui->setupUi(this);
    // Read before a colour is added, so showColor() can start from the bare style.
    fieldStyle = ui->lbl_ColorPicker_Curr_Color->styleSheet();
}

ColorPicker::~ColorPicker()
{
    delete ui;
}

void ColorPicker::setColor(QColor color)
{
    currColor = color;
    selectedColor = color;
}

void ColorPicker::init()
{
    showColor(currColor);
}

// The field's style sheet would override a palette, so the colour goes into it.
void ColorPicker::showColor(QColor color)
{
    // Built from fieldStyle on each call, so earlier backgrounds do not pile up. QColor(255, 133,
    // 27) adds "background-color: #ff851b;".
    ui->lbl_ColorPicker_Curr_Color->setStyleSheet(
        fieldStyle + QStringLiteral(" background-color: %1;").arg(color.name(QColor::HexRgb)));
}

void ColorPicker::choose(QColor color)
{
    selectedColor = color;
    showColor(color);
}

void ColorPicker::on_btn_ColorPicker_Navy_clicked()
{
    choose(QColor(0, 0, 128));
}

void ColorPicker::on_btn_ColorPicker_Blue_clicked()
{
    choose(QColor(0, 0, 255));
}

void ColorPicker::on_btn_ColorPicker_Aqua_clicked()
{
    choose(QColor(0, 255, 255));
}

void ColorPicker::on_btn_ColorPicker_Teal_clicked()
{
    choose(QColor(0, 128, 128));
}

void ColorPicker::on_btn_ColorPicker_Olive_clicked()
{
    choose(QColor(128, 128, 0));
}

void ColorPicker::on_btn_ColorPicker_Green_clicked()
{
    choose(QColor(0, 128, 0));
}

void ColorPicker::on_btn_ColorPicker_Lime_clicked()
{
    choose(QColor(0, 255, 0));
}

void ColorPicker::on_btn_ColorPicker_Yellow_clicked()
{
    choose(QColor(255, 255, 0));
}

void ColorPicker::on_btn_ColorPicker_Orange_clicked()
{
    choose(QColor(255, 133, 27));
}

void ColorPicker::on_btn_ColorPicker_Red_clicked()
{
    choose(QColor(255, 0, 0));
}

void ColorPicker::on_btn_ColorPicker_Maroon_clicked()
{
    choose(QColor(128, 0, 0));
}

void ColorPicker::on_btn_ColorPicker_Fuchsia_clicked()
{
    choose(QColor(255, 0, 255));
}

void ColorPicker::on_btn_ColorPicker_Purple_clicked()
{
    choose(QColor(128, 0, 128));
}

void ColorPicker::on_btn_ColorPicker_Silver_clicked()
{
    choose(QColor(192, 192, 192));
}

void ColorPicker::on_btn_ColorPicker_Gray_clicked()
{
    choose(QColor(128, 128, 128));
}

void ColorPicker::on_btn_ColorPicker_Black_clicked()
{
    choose(QColor(0, 0, 0));
}

void ColorPicker::on_btn_Confirm_clicked()
{
    accept();
}

void ColorPicker::on_btn_Cancel_clicked()
{
    reject();
}

void ColorPicker::reject()
{
    // Restored before the base call ends the dialog, so the caller finds the starting colour even
    // after swatches were touched.
    selectedColor = currColor;
    QDialog::reject();
}
