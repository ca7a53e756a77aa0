#pragma once
// The time dialog of the tools page: hour, minute and second, each stepped by a
// plus and a minus button. Confirm sets the system clock to the shown time on
// today's date and copies it to the hardware clock; cancel changes nothing.

#include <QDialog>
#include <QString>

class Ui_settime;

class settime : public QDialog {
    Q_OBJECT

public:
    explicit settime(QWidget* parent);
    ~settime() override;

    // Shows the current time of day.
    void init();
    // Sets both clocks from "yyyy-MM-dd hh:mm:ss".
    void setSystemDateTime(QString dateTime);

    // True after confirm, false after cancel.
    bool returnValue = false;

private Q_SLOTS:
    void on_btn_settime_hour_up_clicked();
    void on_btn_settime_hour_down_clicked();
    void on_btn_settime_minute_up_clicked();
    void on_btn_settime_minute_down_clicked();
    void on_btn_settime_second_up_clicked();
    void on_btn_settime_second_down_clicked();
    void on_btn_settime_confirm_clicked();
    void on_btn_settime_cancel_clicked();

private:
    Ui_settime* ui = nullptr;
};
