// The live view's damage button: the description chosen from the catalogue is
// shown under the picture, burnt into the video and logged, and stays until the
// cable moves on or another choice replaces it.

#include "mainwindow.h"

#include "dialogs/damagecatelog.h"
#include "media/gst_videoinput.h"
#include "settings/params.h"
#include "storage/dcim.h"
#include "storage/eventlog.h"
#include "storage/operationlog.h"
#include "ui_mainwindow.h"

#include <QPushButton>

#include <array>

void MainWindow::on_btn_DamageCatelog_clicked()
{
    // The live controls and the card's USB offer rest while the dialog is open
    // and get back the state they had: the button is offered while recording,
    // when the thumbnails must stay closed and the card withdrawn from USB.
    const eMainStates stateBefore = g_MainState;
    const std::array<QPushButton*, 6> controls = {ui->btn_menu_LED_plus,   ui->btn_menu_LED_minus,
                                                  ui->btn_menu_zoom_plus,  ui->btn_menu_zoom_minus,
                                                  ui->btn_menu_Capture,    ui->btn_menu_Thumbnails};
    std::array<bool, 6> wasEnabled{};
    for (size_t i = 0; i < controls.size(); ++i) {
        wasEnabled[i] = controls[i]->isEnabled();
        controls[i]->setEnabled(false);
    }
    const bool cardOfferedOverUsb = m_pParams->getParams()->MSDC_ModuleInstalled;
    if (cardOfferedOverUsb)
        ActivateMSDC(false);

    DamageCatelog catalogue(this);
    catalogue.init();
    catalogue.exec();

    if (catalogue.returnValue) {
        _GlobalSystemSettings* s = m_pParams->getParams();
        const QString& description = catalogue.returnDamageDescription;
        ui->lbl_DamageCatelogText->setText(description);
        m_camera->setDamageDescription(description);
        UpdateLogFiles(eDamageCatelogChange, quint16(s->MeterCount), QString(), description);
        // The periodic check takes the description away once the cable has
        // moved on from where it was chosen.
        s->bDamageCatelogAnnotationActive = true;
        s->currDamageCatelogMeterCount = s->MeterCount;
        UpdateEventLog(eEventDamageCatelogChange, description);
    }

    // A recording that ended meanwhile (a full card, a card pulled) left the
    // live view, where all six are in use; without a card nothing can be
    // captured or browsed.
    const bool stateChanged = g_MainState != stateBefore;
    for (size_t i = 0; i < controls.size(); ++i)
        controls[i]->setEnabled(stateChanged || wasEnabled[i]);
    if (stateChanged && !SDCardInfo.inserted) {
        ui->btn_menu_Capture->setEnabled(false);
        ui->btn_menu_Thumbnails->setEnabled(false);
    }
    if (cardOfferedOverUsb)
        ActivateMSDC(true);
}
