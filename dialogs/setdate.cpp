/*
 * Lets the operator step a date shown in three labels and sets the clocks to it. The labels are
 * the only store: each step parses a label, changes the number and writes it back, so init() has
 * to fill them first. Month and year steps leave the day alone, so a date such as 31 February can
 * be shown until the day is stepped. Confirm joins the labels with the current time of day and
 * hands the result to the system commands.
 */
#include "setdate.h"

#include "platform/commandrunner.h"
#include "ui_setdate.h"

#include <QDate>
#include <QTime>

namespace {

constexpr qint16 kEarliestYear = 1971;

// Pads to at least two digits: 7 becomes "07", while a four-digit year passes unchanged.
QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

}  // namespace

setdate::setdate(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , ui(new Ui_setdate)
{
    ui->setupUi(this);
}

setdate::~setdate()
{
    delete ui;
}

void setdate::init()
{
    const QDate today = QDate::currentDate();
    ui->lbl_setdate_Day->setText(today.toString(QStringLiteral("dd")));
    ui->lbl_setdate_Month->setText(today.toString(QStringLiteral("MM")));
    ui->lbl_setdate_Year->setText(today.toString(QStringLiteral("yyyy")));
}

// February 2024 gives 29 with any existing day; with day 31 shown it gives 0.
int setdate::daysOfShownMonth() const
{
    const QDate shown(ui->lbl_setdate_Year->text().toInt(), ui->lbl_setdate_Month->text().toInt(),
                      ui->lbl_setdate_Day->text().toInt());
    return shown.isValid() ? shown.daysInMonth() : 0;
}

// On 31 January the sum 32 exceeds 31 and wraps to 01. When the shown date does not exist, `last`
// is 0 and any day wraps to 01.
void setdate::on_btn_setdate_day_up_clicked()
{
    const int last = daysOfShownMonth();
    qint8 day = qint8(ui->lbl_setdate_Day->text().toInt() + 1);
    if (day > last)
        day = 1;
    ui->lbl_setdate_Day->setText(twoDigits(day));
}

void setdate::on_btn_setdate_day_down_clicked()
{
    const int last = daysOfShownMonth();
    qint8 day = qint8(ui->lbl_setdate_Day->text().toInt() - 1);
    if (day < 1)
        day = qint8(last);
    // A shown date that does not exist gives day 01, as going up does.
    if (last == 0)
        day = 1;
    ui->lbl_setdate_Day->setText(twoDigits(day));
}

// December wraps to January without moving the year.
void setdate::on_btn_setdate_month_up_clicked()
{
    qint8 month = qint8(ui->lbl_setdate_Month->text().toInt() + 1);
    if (month > 12)
        month = 1;
    ui->lbl_setdate_Month->setText(twoDigits(month));
}

void setdate::on_btn_setdate_month_down_clicked()
{
    qint8 month = qint8(ui->lbl_setdate_Month->text().toInt() - 1);
    if (month < 1)
        month = 12;
    ui->lbl_setdate_Month->setText(twoDigits(month));
}

void setdate::on_btn_setdate_year_up_clicked()
{
    const qint16 year = qint16(ui->lbl_setdate_Year->text().toInt() + 1);
    ui->lbl_setdate_Year->setText(QString::number(year));
}

void setdate::on_btn_setdate_year_down_clicked()
{
    const qint16 year = qint16(ui->lbl_setdate_Year->text().toInt() - 1);
    // At 1971 the button has no effect.
    if (year < kEarliestYear)
        return;
    ui->lbl_setdate_Year->setText(twoDigits(year));
}

void setdate::on_btn_setdate_confirm_clicked()
{
    // The time is taken at the press, not when the dialog opened, so the time spent choosing is
    // not lost.
    const QTime now = QTime::currentTime();
    setSystemDateTime(QStringLiteral("%1-%2-%3 %4:%5:%6")
                          .arg(ui->lbl_setdate_Year->text(), ui->lbl_setdate_Month->text(), ui->lbl_setdate_Day->text(),
                               now.toString(QStringLiteral("hh")), now.toString(QStringLiteral("mm")),
                               now.toString(QStringLiteral("ss"))));
    returnValue = true;
    close();
}

void setdate::on_btn_setdate_cancel_clicked()
{
    returnValue = false;
    close();
}

// A date the month does not have is refused by date; the hardware clock is
// copied all the same.
void setdate::setSystemDateTime(QString dateTime)
{
    // "+%F" only shapes what date prints; "--s=" is a short form of its --set option.
    platform::runCommand(QStringLiteral("date"), {QStringLiteral("+%F"), QStringLiteral("--s=") + dateTime});
    // Must follow date, because it copies the system clock as it stands at that moment.
    platform::runCommand(QStringLiteral("hwclock"), {QStringLiteral("--systohc")});
}
