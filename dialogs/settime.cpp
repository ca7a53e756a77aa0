/*
 * Lets the operator step a time of day shown in three labels and sets the clocks to it. As the
 * labels hold the only copy of the time, init() has to fill them before the first step; after that
 * they stand still while the real time runs on. All six step slots go through step(), and confirm
 * combines the labels with today's date for the system commands.
 */
#include "settime.h"

#include "platform/commandrunner.h"
#include "ui_settime.h"

#include <QDate>
#include <QLabel>
#include <QTime>

namespace {

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// One step of a value shown in `label`, wrapping within 0..`highest`.
void step(QLabel* label, int by, qint8 highest)
{
    // Hour 23 plus 1 gives 24 and wraps to 00; minute 00 minus 1 gives -1 and wraps to 59. Larger
    // steps would also land on the end of the range, without keeping the remainder.
    qint8 value = qint8(label->text().toInt() + by);
    if (value > highest)
        value = 0;
    if (value < 0)
        value = highest;
    label->setText(twoDigits(value));
}

}  // namespace

settime::settime(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , ui(new Ui_settime)
{
    ui->setupUi(this);
}

settime::~settime()
{
    delete ui;
}

void settime::init()
{
    const QTime now = QTime::currentTime();
    ui->lbl_settime_Hour->setText(now.toString(QStringLiteral("hh")));
    ui->lbl_settime_Minute->setText(now.toString(QStringLiteral("mm")));
    ui->lbl_settime_Second->setText(now.toString(QStringLiteral("ss")));
}

// The values are independent: minutes going from 59 to 00 leave the hour as it is.
void settime::on_btn_settime_hour_up_clicked() { step(ui->lbl_settime_Hour, 1, 23); }
void settime::on_btn_settime_hour_down_clicked() { step(ui->lbl_settime_Hour, -1, 23); }
void settime::on_btn_settime_minute_up_clicked() { step(ui->lbl_settime_Minute, 1, 59); }
void settime::on_btn_settime_minute_down_clicked() { step(ui->lbl_settime_Minute, -1, 59); }
void settime::on_btn_settime_second_up_clicked() { step(ui->lbl_settime_Second, 1, 59); }
void settime::on_btn_settime_second_down_clicked() { step(ui->lbl_settime_Second, -1, 59); }

void settime::on_btn_settime_confirm_clicked()
{
    // The date is read at the press, so a dialog left open past midnight uses the new day.
    const QDate today = QDate::currentDate();
    setSystemDateTime(QStringLiteral("%1-%2-%3 %4:%5:%6")
                          .arg(today.toString(QStringLiteral("yyyy")), today.toString(QStringLiteral("MM")),
                               today.toString(QStringLiteral("dd")), ui->lbl_settime_Hour->text(),
                               ui->lbl_settime_Minute->text(), ui->lbl_settime_Second->text()));
    returnValue = true;
    close();
}

void settime::on_btn_settime_cancel_clicked()
{
    returnValue = false;
    close();
}

void settime::setSystemDateTime(QString dateTime)
{
    platform::runCommand(QStringLiteral("date"), {QStringLiteral("+%T"), QStringLiteral("--s=") + dateTime});
    // The system clock has to be set first, since this command copies it to the hardware clock.
    platform::runCommand(QStringLiteral("hwclock"), {QStringLiteral("--systohc")});
}
