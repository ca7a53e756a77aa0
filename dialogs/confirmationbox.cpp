/*
 * Either button stores its answer in returnStatus and then closes the box, so callers read that
 * field; exec() returns Rejected for both.
 */
#include "confirmationbox.h"

#include "ui_confirmationbox.h"

ConfirmationBox::ConfirmationBox(QPixmap picture, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , ui(new Ui_ConfirmationBox)
{
    ui->setupUi(this);
    ui->lbl_MainIcon->setPixmap(picture);
}

ConfirmationBox::~ConfirmationBox()
{
    delete ui;
}

void ConfirmationBox::on_btn_Confirm_clicked()
{
    returnStatus = true;
    close();
}

void ConfirmationBox::on_btn_Cancel_clicked()
{
    returnStatus = false;
    close();
}
