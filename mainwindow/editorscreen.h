#pragma once
// The picture editor: the selected picture or paused video frame in a scene
// of mark-up items, with the column of tool, colour, delete, save and back
// buttons. Leaving the screen empties the scene.

#include "mainwindow/screen.h"

#include <QColor>

class QPixmap;
class QRect;
class editorScene;
enum eMode : int;

class EditorScreen : public Screen {
public:
    EditorScreen(Ui_MainWindow& ui, editorScene* scene);

    void enter() override;
    void leave() override;

    // The scene and view take the rectangle the picture has on screen.
    void fitTo(const QRect& pictureArea);
    // A fresh scene holding `picture`, the buttons offered.
    void start(const QPixmap& picture);
    // The tool's button shows it active: a circle, an arrow or a text.
    void showTool(eMode tool);
    void clearToolIcons();
    void setButtonsEnabled(bool enabled);
    // The colour the colour picker offers: the one chosen last, red before any.
    QColor chosenColor() const { return m_chosenColor; }
    // New mark-up is drawn in `color`.
    void chooseColor(const QColor& color);

private:
    editorScene* m_scene;
    QColor m_chosenColor = QColor(Qt::red);
};
