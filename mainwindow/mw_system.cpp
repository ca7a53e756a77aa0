// The main window's use of the board's operating system: the orderly power-off
// and the raw encoder display switch.

#include "mainwindow.h"

#include "platform/commandrunner.h"
#include "platform/profile.h"
#include "settings/params.h"
#include "storage/eventlog.h"

#include <QDebug>
#include <QFileInfo>

void MainWindow::onProcessSystemShutdown()
{
    Q_EMIT BusyIndicator(true);
    UpdateEventLog(eEventShutDown, QStringLiteral("Shutdown power switch pressed"));
    qDebug() << "Shutting Down...";
    platform::runCommand(QStringLiteral("poweroff"));
}

// A marker file on the card switches the cable display to raw encoder counts.
int MainWindow::enableRawEncoderDisplay()
{
    if (QFileInfo::exists(platform::devicePath(QStringLiteral("/media/mmcblk1p1/DCIM/__RAWENCODER__"))))
        m_pParams->getParams()->ReadRawEncoderValues = true;
    return 1;
}
