/*
 * Hosts the mark-up scene over one picture. fitTo gives scene and view the same size, start
 * replaces the contents with a new picture, and leave empties the scene, so mark-up not saved by
 * then is gone. The chosen tool is shown here by button icons alone, while the chosen colour is
 * also passed on to the scene.
 */
#include "editorscreen.h"

#include "dialogs/editorscene.h"
#include "ui_mainwindow.h"

#include <QIcon>
#include <QPixmap>

namespace {

const QString kGraphics = QStringLiteral(":/MyGraphicResources/graphics/");

}  // namespace

EditorScreen::EditorScreen(Ui_MainWindow& ui, editorScene* scene)
    : Screen(ui)
    , m_scene(scene)
{
    m_scene->setSceneRect(0, 0, 720, 576);
    ui.gv_MainView->setScene(m_scene);
    ui.gv_MainView->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
}

void EditorScreen::enter()
{
    setTopBarStatusShown(false);
    ui.labelInputVideo->hide();
    setShown({ui.gv_MainView, ui.frm_ThumbnailImageEditButtons}, true);
}

void EditorScreen::leave()
{
    hideSaved();
    setShown({ui.gv_MainView, ui.frm_ThumbnailImageEditButtons}, false);
    m_scene->clear();
    // The flag is reset after emptying, so it ends false even if removing items counts as an edit.
    m_scene->setEdited(false);
    setTopBarStatusShown(true);
}

void EditorScreen::fitTo(const QRect& pictureArea)
{
    // The scene starts at (0, 0) wherever the view stands on screen, so item positions are
    // relative to the picture's corner.
    m_scene->setSceneRect(0, 0, pictureArea.width(), pictureArea.height());
    ui.gv_MainView->setScene(m_scene);
    ui.gv_MainView->setGeometry(pictureArea);
}

void EditorScreen::start(const QPixmap& picture)
{
    m_scene->clear();
    m_scene->setEdited(false);
    // Added first after clearing, so it lies beneath mark-up added later at the same z value.
    m_scene->addPixmap(picture);
    setButtonsEnabled(true);
}

void EditorScreen::showTool(eMode tool)
{
    // All icons are reset first so that at most one tool looks active; a mode without a case
    // leaves them all inactive.
    clearToolIcons();
    switch (tool) {
    case eInsertCircle:
        ui.btn_menu_ThumbnailImageEditCircle->setIcon(QIcon(kGraphics + QStringLiteral("btn_imageedit_add_circle_active.png")));
        break;
    case eInsertLine:
        ui.btn_menu_ThumbnailImageEditArrow->setIcon(QIcon(kGraphics + QStringLiteral("btn_imageedit_add_arrow_active.png")));
        break;
    case eInsertText:
        ui.btn_menu_ThumbnailImageEditText->setIcon(QIcon(kGraphics + QStringLiteral("btn_imageedit_add_text_active.png")));
        break;
    default:
        break;
    }
}

void EditorScreen::clearToolIcons()
{
    ui.btn_menu_ThumbnailImageEditArrow->setIcon(QIcon(kGraphics + QStringLiteral("btn_imageedit_add_arrow_inactive.png")));
    ui.btn_menu_ThumbnailImageEditCircle->setIcon(QIcon(kGraphics + QStringLiteral("btn_imageedit_add_circle_inactive.png")));
    ui.btn_menu_ThumbnailImageEditText->setIcon(QIcon(kGraphics + QStringLiteral("btn_imageedit_add_text_inactive.png")));
    ui.btn_menu_ThumbnailImageEditColor->setIcon(QIcon(kGraphics + QStringLiteral("btn_imageedit_choose_color_inactive.png")));
}

void EditorScreen::setButtonsEnabled(bool enabled)
{
    ui.frm_ThumbnailImageEditButtons->setEnabled(enabled);
}

void EditorScreen::chooseColor(const QColor& color)
{
    // Kept outside the scene, so the choice outlasts start and leave.
    m_chosenColor = color;
    m_scene->setColor(color);
}
