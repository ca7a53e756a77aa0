#pragma once
// The editor's colour choice: sixteen fixed swatches, the chosen colour shown
// in a large field, confirm or cancel. Cancel hands back the starting colour.

#include <QColor>
#include <QDialog>
#include <QString>

class Ui_ColorPicker;

class ColorPicker : public QDialog {
    Q_OBJECT

public:
    explicit ColorPicker(QWidget* parent);
    ~ColorPicker() override;

    // The starting colour, handed back unless a swatch is touched.
    void setColor(QColor color);
    // Shows the starting colour.
    void init();

    // The colour handed back to the caller.
    QColor selectedColor;

public Q_SLOTS:
    // Escape cancels as the cancel button does.
    void reject() override;

private Q_SLOTS:
    void on_btn_ColorPicker_Navy_clicked();
    void on_btn_ColorPicker_Blue_clicked();
    void on_btn_ColorPicker_Aqua_clicked();
    void on_btn_ColorPicker_Teal_clicked();
    void on_btn_ColorPicker_Olive_clicked();
    void on_btn_ColorPicker_Green_clicked();
    void on_btn_ColorPicker_Lime_clicked();
    void on_btn_ColorPicker_Yellow_clicked();
    void on_btn_ColorPicker_Orange_clicked();
    void on_btn_ColorPicker_Red_clicked();
    void on_btn_ColorPicker_Maroon_clicked();
    void on_btn_ColorPicker_Fuchsia_clicked();
    void on_btn_ColorPicker_Purple_clicked();
    void on_btn_ColorPicker_Silver_clicked();
    void on_btn_ColorPicker_Gray_clicked();
    void on_btn_ColorPicker_Black_clicked();
    void on_btn_Confirm_clicked();
    void on_btn_Cancel_clicked();

private:
    void choose(QColor color);
    void showColor(QColor color);

    Ui_ColorPicker* ui = nullptr;
    QColor currColor;
    // The field's own style from the form, to which the shown colour is added.
    QString fieldStyle;
};
