// The tools page's folder report: the working folder's inspection report is
// made on a thread of its own, which touches no widget, while the busy picture
// shows and the screen answers; it reaches the card only once it is whole.

#include "mainwindow.h"

#include "mainwindow/toolspage.h"

#include "settings/params.h"
#include "storage/dcim.h"
#include "storage/inspectionreport.h"

#include <QDebug>
#include <QThread>

void MainWindow::makeFolderReport()
{
    if (m_reportThread || !SDCardInfo.inserted || g_SavedFSInfo.currRootDirectory.isEmpty())
        return;
    const _GlobalSystemSettings* s = m_pParams->getParams();
    // The unit's serial is its hardware address, the one number of its own it has.
    const ReportUnit unit{s->WIFImacAddress, ToolsPage::firmwareText(s->EncoderBoardFWVersion),
                          s->UnitofMeasure == eFeet ? QStringLiteral(" ft") : QStringLiteral(" m")};
    const QString folder = g_SavedFSInfo.currRootDirectory;
    qDebug() << "Inspection report of" << folder;
    // No host may see the card while the report is written; it gets it back after.
    const bool cardOfferedOverUsb = m_cardOfferedOverUsb;
    if (cardOfferedOverUsb)
        ActivateMSDC(false);
    Q_EMIT BusyIndicator(true);

    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    auto placed = std::make_shared<bool>(false);
    m_reportCancelled = cancelled;
    m_reportThread = QThread::create([folder, unit, cancelled, placed] {
        const QByteArray pdf = renderInspectionReport(folder, unit, *cancelled);
        *placed = !pdf.isEmpty() && !*cancelled && placeInspectionReport(folder, pdf);
    });
    connect(m_reportThread, &QThread::finished, this, [this, cancelled, placed, cardOfferedOverUsb] {
        m_reportThread->deleteLater();
        m_reportThread = nullptr;
        m_reportCancelled.reset();
        Q_EMIT BusyIndicator(false);
        // A card that went meanwhile is told of by the card events.
        if (*cancelled)
            return;
        if (cardOfferedOverUsb)
            ActivateMSDC(true);
        if (!*placed)
            ask("confirmation_corrupt_sdcard.png", [](bool) {});
    });
    m_reportThread->start();
}

void MainWindow::cancelFolderReport()
{
    if (m_reportCancelled)
        *m_reportCancelled = true;
}
