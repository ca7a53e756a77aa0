#include "setdate.h"

#include "platform/commandrunner.h"
#include "ui_setdate.h"

#include <QDate>
#include <QTime>

#include <algorithm>

namespace {

constexpr int kEarliestYear = 1971;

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

int setdate::shownDay() const
{
    return ui->lbl_setdate_Day->text().toInt();
}

int setdate::shownMonth() const
{
    return ui->lbl_setdate_Month->text().toInt();
}

int setdate::shownYear() const
{
    return ui->lbl_setdate_Year->text().toInt();
}

// A day the month does not have becomes its last day, so that the labels
// always show a date that exists.
void setdate::showDate(int day, int month, int year)
{
    const int last = QDate(year, month, 1).daysInMonth();
    ui->lbl_setdate_Day->setText(twoDigits(std::min(day, last)));
    ui->lbl_setdate_Month->setText(twoDigits(month));
    ui->lbl_setdate_Year->setText(QString::number(year));
}

// The day goes round within the days of the shown month; a day the month
// does not have starts again from the first.
void setdate::stepDay(int step)
{
    const int last = QDate(shownYear(), shownMonth(), 1).daysInMonth();
    int day = shownDay() + step;
    if (day < 1)
        day = last;
    else if (day > last)
        day = 1;
    showDate(day, shownMonth(), shownYear());
}

void setdate::stepMonth(int step)
{
    int month = shownMonth() + step;
    if (month < 1)
        month = 12;
    else if (month > 12)
        month = 1;
    showDate(shownDay(), month, shownYear());
}

void setdate::stepYear(int step)
{
    showDate(shownDay(), shownMonth(), std::max(shownYear() + step, kEarliestYear));
}

void setdate::on_btn_setdate_day_up_clicked()
{
    stepDay(1);
}

void setdate::on_btn_setdate_day_down_clicked()
{
    stepDay(-1);
}

void setdate::on_btn_setdate_month_up_clicked()
{
    stepMonth(1);
}

void setdate::on_btn_setdate_month_down_clicked()
{
    stepMonth(-1);
}

void setdate::on_btn_setdate_year_up_clicked()
{
    stepYear(1);
}

void setdate::on_btn_setdate_year_down_clicked()
{
    stepYear(-1);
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

// A date the month does not have is refused by date (the dialog never shows
// one); the hardware clock is copied all the same.
void setdate::setSystemDateTime(QString dateTime)
{
    // "+%F" only shapes what date prints; "--s=" is a short form of its --set option.
    platform::runCommand(QStringLiteral("date"), {QStringLiteral("+%F"), QStringLiteral("--s=") + dateTime});
    // Must follow date, because it copies the system clock as it stands at that moment.
    platform::runCommand(QStringLiteral("hwclock"), {QStringLiteral("--systohc")});
}
