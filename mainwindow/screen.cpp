/*
 * Holds what the screens share: frames go to the picture label, a saved file's name and thumbnail
 * to a box raised over its siblings, and groups of widgets are shown or hidden in one call.
 */
#include "screen.h"

#include "storage/dcim.h"
#include "ui_mainwindow.h"

#include <QImage>
#include <QPixmap>

void Screen::showFrame(const QImage& frame, const QRect& section)
{
    ui.labelInputVideo->showFrame(frame, section);
}

void Screen::showSaved(const QString& fileName, const QImage& picture)
{
    ui.lbl_saving_filename->setText(fileName);
    ui.lbl_saving_thumbnail->setPixmap(
        QPixmap::fromImage(picture.scaled(ui.lbl_saving_thumbnail->contentsRect().size(), Qt::KeepAspectRatio,
                                          Qt::SmoothTransformation)));
    ui.frm_saving_information->show();
    ui.frm_saving_information->raise();
}

void Screen::hideSaved()
{
    ui.frm_saving_information->hide();
}

void Screen::setTopBarStatusShown(bool shown)
{
    setShown({ui.lbl_LEDLevel, ui.lbl_LEDLevelIndicator, ui.lbl_ZoomLevel, ui.lbl_ZoomLevelIndicator, ui.lbl_WiFiIndicator,
              ui.lbl_BatteryIndicator},
             shown);
}

void Screen::setShown(std::initializer_list<QWidget*> widgets, bool shown)
{
    for (QWidget* w : widgets)
        w->setVisible(shown);
}

QString pathLineText(const QString& path, int tail)
{
    // Only the root's length is cut off, so the path must begin with it. With a tail of 5, a
    // remainder of "/day/a.jpg" gives "...a.jpg"; a shorter remainder is kept whole.
    return QStringLiteral("...") + path.mid(kPictureRoot.size()).right(tail);
}
