#pragma once
// The tools page: every setting's button with its icon or value lines, the
// clock, the card's capacity and the system information, filled from the
// settings record each time the page opens and kept in line as the buttons
// change the record.

#include "mainwindow/screen.h"

struct _GlobalSystemSettings;
struct sSDcardInfo;

class ToolsPage : public Screen {
public:
    explicit ToolsPage(Ui_MainWindow& ui);

    void enter() override;
    void leave() override;

    void fill(const _GlobalSystemSettings& s, const sSDcardInfo& card);
    void showDateStamp(bool on);
    void showBacklight(int value);
    void showLanguage(const QString& code);
    void showHotspot(bool on);
    void showStreaming(bool on);
    void showMicrophone(bool on);
    void showUnitOfMeasure(bool feet);
    void showCameraType(const _GlobalSystemSettings& s);
    // The three auto power-off lines around the current choice; false for an
    // index outside the options.
    bool showAutoShutdown(const _GlobalSystemSettings& s);
    void showDate();
    void showTime();
    void showSystemInformation(const _GlobalSystemSettings& s);
    void showCardCapacity(const sSDcardInfo& card);
    void showNoCard();
    void setCardButtonsEnabled(bool enabled);
};
