#pragma once
// The date dialog of the tools page: day, month and year, each stepped by a plus
// and a minus button, always showing a date that exists. Confirm sets the
// system clock to the shown date at the current time of day and copies it to
// the hardware clock; cancel changes nothing.

#include <QDialog>
#include <QString>

class Ui_setdate;

class setdate : public QDialog {
    Q_OBJECT

public:
    explicit setdate(QWidget* parent);
    ~setdate() override;

    // Shows today's date.
    void init();
    // Sets both clocks from "yyyy-MM-dd hh:mm:ss".
    void setSystemDateTime(QString dateTime);

    // True after confirm, false after cancel.
    bool returnValue = false;

private Q_SLOTS:
    void on_btn_setdate_day_up_clicked();
    void on_btn_setdate_day_down_clicked();
    void on_btn_setdate_month_up_clicked();
    void on_btn_setdate_month_down_clicked();
    void on_btn_setdate_year_up_clicked();
    void on_btn_setdate_year_down_clicked();
    void on_btn_setdate_confirm_clicked();
    void on_btn_setdate_cancel_clicked();

private:
    // The labels are the dialog's date.
    int shownDay() const;
    int shownMonth() const;
    int shownYear() const;
    void showDate(int day, int month, int year);
    void stepDay(int step);
    void stepMonth(int step);
    void stepYear(int step);

    Ui_setdate* ui = nullptr;
};
