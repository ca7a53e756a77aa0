// The main window's work on the card: still pictures.

#include "mainwindow.h"

#include "dialogs/confirmationbox.h"
#include "media/frameslot.h"
#include "platform/profile.h"
#include "settings/params.h"
#include "storage/dcim.h"
#include "storage/operationlog.h"
#include "ui_mainwindow.h"

#include <QDateTime>
#include <QFont>
#include <QPainter>

namespace {

// The layout of a still picture: the brand base with the camera picture below
// its top bar and the texts of the live screen.
constexpr int kPictureTop = 24;
const QPoint kCableTextAt(442, 18);
const QPoint kDamageTextAt(2, 588);
const QPoint kTimeStampAt(568, 18);

}  // namespace

void MainWindow::savePicture()
{
    _GlobalSystemSettings* s = m_pParams->getParams();
    g_SavedFSInfo.currFileName = QStringLiteral("KOLV%1.jpg").arg(g_SavedFSInfo.currDCIMIndex, 4, 10, QLatin1Char('0'));
    const QString path = g_SavedFSInfo.currRootDirectory + QLatin1Char('/') + g_SavedFSInfo.currFileName;

    const QImage base(QStringLiteral(":/MyGraphicResources/graphics/orv_brand_base_image.png"));
    QImage picture(base.size(), QImage::Format_RGB16);
    const QImage frame = copyNewestFrame().copy(zoomWindow(s->ZoomLevel)).scaledToWidth(kFrameWidth, Qt::FastTransformation);

    QPainter painter(&picture);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(picture.rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(0, 0, base);
    painter.drawImage(0, kPictureTop, frame);
    painter.setPen(QPen(Qt::white, 2));
    painter.setFont(QFont(QStringLiteral("Arial"), 12));
    painter.drawText(kCableTextAt, ui->lbl_CableLength->text());
    painter.setFont(QFont(QStringLiteral("Arial"), 14));
    painter.drawText(kDamageTextAt, ui->lbl_DamageCatelogText->text());
    if (s->bDateTimeStamp) {
        painter.setFont(QFont(QStringLiteral("Arial"), 12));
        const QDateTime now = QDateTime::currentDateTime();
        painter.drawText(kTimeStampAt, now.toString(QStringLiteral("HH:mm")) + QLatin1Char(' ')
                                           + now.toString(QStringLiteral("dd.MM.yyyy")));
    }
    painter.end();

    // A picture the card did not take is neither logged nor numbered: the
    // operator is told that the card has a fault.
    if (!picture.save(platform::devicePath(path))) {
        ConfirmationBox notice(QPixmap(QStringLiteral(":/MyGraphicResources/graphics/confirmation_corrupt_sdcard.png")), this);
        notice.exec();
        ChangeMainState(eStateLive);
        return;
    }
    UpdateLogFiles(eImageCapture, quint16(s->MeterCount), path, QString());
    ++g_SavedFSInfo.currDCIMIndex;
    ChangeMainState(eStateCaptureWindowEntry);
}
