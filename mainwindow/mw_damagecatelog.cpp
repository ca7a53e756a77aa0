// The live view's damage button: the description chosen from the catalogue is
// shown under the picture, burnt into the video and logged, and stays until the
// cable moves on or another choice replaces it.

#include "mainwindow.h"

#include "mainwindow/livescreen.h"

#include "dialogs/damagecatelog.h"
#include "media/gst_videoinput.h"
#include "storage/dcim.h"
#include "storage/eventlog.h"
#include "storage/operationlog.h"

void MainWindow::on_btn_DamageCatelog_clicked()
{
    // The live controls and the card's USB offer rest while the dialog is open
    // and get back the state they had: the button is offered while recording,
    // when the thumbnails must stay closed and the card withdrawn from USB.
    const eMainStates stateBefore = g_MainState;
    m_live->holdControls();
    const bool cardOfferedOverUsb = m_cardOfferedOverUsb;
    if (cardOfferedOverUsb)
        ActivateMSDC(false);

    auto* catalogue = new DamageCatelog(this);
    catalogue->setAttribute(Qt::WA_DeleteOnClose);
    catalogue->init();
    connect(catalogue, &QDialog::finished, this, [this, catalogue, stateBefore, cardOfferedOverUsb] {
        if (catalogue->returnValue)
            describeDamage(catalogue->returnDamageDescription);
        // A recording that ended meanwhile (a full card, a card pulled) left
        // the live view, where all of them are in use; without a card nothing
        // can be captured or browsed.
        m_live->releaseControls(g_MainState != stateBefore, SDCardInfo.inserted);
        if (cardOfferedOverUsb)
            ActivateMSDC(true);
    });
    catalogue->open();
}

void MainWindow::describeDamage(const QString& description)
{
    m_live->showDamageDescription(description);
    m_camera->setDamageDescription(description);
    UpdateLogFiles(eDamageCatelogChange, loggedLength(), QString(), description);
    // The periodic check takes the description away once the cable has moved
    // on from where it was chosen.
    m_damagePlace = m_cable.count();
    UpdateEventLog(eEventDamageCatelogChange, description);
}
