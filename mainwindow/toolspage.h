#pragma once
// The tools page: every setting's button with its icon or value lines, the
// clock, the card's capacity and the system information, filled from the
// settings record each time the page opens and kept in line as the buttons
// change the record.

#include "mainwindow/screen.h"

#include "hardware/camerahead.h"

struct _GlobalSystemSettings;
struct sSDcardInfo;

// The lines of the system information, each as its owner knows it.
struct SystemInformation {
    QString boardFirmware;
    // The web view's page ("http://<address>:8080/"), empty without an address.
    QString pageAddress;
    QString accessPoint;
    QString hardwareAddress;
    QString kernel;
    QString camera;
};

class QPushButton;

class ToolsPage : public Screen {
public:
    explicit ToolsPage(Ui_MainWindow& ui);

    // The application's and the encoder board's firmware, as the system
    // information shows them: "5.03/2.1".
    static QString firmwareText(const QString& boardFirmware);
    // The folder report's button, in the free place of the right column's
    // bottom row; made here, as the form's widgets are the form's.
    QPushButton* folderReportButton() const { return m_folderReport; }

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
    // The camera-type button, offered only where a mini module can be fitted.
    void showCameraTypeChoice(eImagerTypes type);
    void showCameraType(eImagerTypes type);
    // The three auto power-off lines around the current choice; false for an
    // index outside the options.
    bool showAutoShutdown(const _GlobalSystemSettings& s);
    void showDate();
    void showTime();
    void showSystemInformation(const SystemInformation& info);
    void showCardCapacity(const sSDcardInfo& card);
    void showNoCard();
    void setCardButtonsEnabled(bool enabled);

private:
    QPushButton* m_folderReport;
};
