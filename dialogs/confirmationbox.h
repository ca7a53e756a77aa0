#pragma once
// The system's only yes/no question, asked without words: a 64 x 64 symbol
// picture and two picture buttons, the check mark (yes) and the back arrow (no).
// Notices that only need acknowledging use it too and ignore the answer.

#include <QDialog>
#include <QPixmap>

class Ui_ConfirmationBox;

class ConfirmationBox : public QDialog {
    Q_OBJECT

public:
    ConfirmationBox(QPixmap picture, QWidget* parent);
    ~ConfirmationBox() override;

    // True after the confirm button; a box closed any other way refused.
    bool returnStatus = false;

private Q_SLOTS:
    void on_btn_Confirm_clicked();
    void on_btn_Cancel_clicked();

private:
    Ui_ConfirmationBox* ui = nullptr;
};
