/*
 * Puts a status picture from the resources into the shared picture label, which is shown on
 * entering and hidden on leaving.
 */
#include "statuspicturescreen.h"

#include "ui_mainwindow.h"

#include <QPixmap>

namespace {

const QString kGraphics = QStringLiteral(":/MyGraphicResources/graphics/");

}  // namespace

void StatusPictureScreen::enter()
{
    ui.labelInputVideo->show();
}

void StatusPictureScreen::leave()
{
    ui.labelInputVideo->hide();
}

void StatusPictureScreen::showPicture(const QString& picture)
{
    ui.labelInputVideo->setPixmap(QPixmap(kGraphics + picture));
    ui.labelInputVideo->show();
}

void StatusPictureScreen::showOverLivePicture(const QString& picture)
{
    showPicture(picture);
    // Only the stacking order changes: the label moves directly beneath the top bar, which stays
    // visible.
    ui.labelInputVideo->stackUnder(ui.frm_TopBar);
}
