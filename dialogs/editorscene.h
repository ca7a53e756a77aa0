#pragma once
// The picture editor's scene: the picture being marked up and the arrows,
// ellipses and text labels drawn on it. The current mode decides what a touch
// does; completing an item always ends the tool, and the next drag moves the
// selected item.

#include <QColor>
#include <QGraphicsScene>
#include <QRectF>
#include <QString>

class QGraphicsEllipseItem;
class QGraphicsLineItem;
class QGraphicsTextItem;

enum eMode : int {
    eNone = 0,
    eInsertItem = 1,
    eInsertLine = 2,
    eInsertCircle = 3,
    eInsertText = 4,
    eMoveItem = 5,
    eDeleteItem = 6
};

class editorScene : public QGraphicsScene {
    Q_OBJECT

public:
    explicit editorScene(QObject* parent);
    ~editorScene() override;

    eMode mode() const { return editMode; }
    // Prepares the item that the mode draws; an earlier one never used is dropped.
    void setMode(eMode mode);
    // Colour of the items drawn from now on.
    void setColor(QColor color);
    // The colour new items get: the one set, black before any.
    QColor drawingColor() const;
    // The text that the next text item shows.
    void setText(QString text);
    // Mark-up has been completed since the picture was last saved or given up.
    bool edited() const { return m_edited; }
    void setEdited(bool edited) { m_edited = edited; }

Q_SIGNALS:
    // An item has been completed: the tool buttons go back to inactive.
    void ClearPictureEditorButtons();

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    QPen drawingPen() const;
    void completeArrow();
    void completeEllipse();
    void itemCompleted();
    // Deletes the prepared items that never reached the scene.
    void dropUnusedItems();

    eMode editMode = eNone;
    // Each pointer holds the item prepared by setMode() until it is completed.
    QGraphicsLineItem* line = nullptr;
    QGraphicsEllipseItem* circle = nullptr;
    QGraphicsTextItem* text = nullptr;
    QRectF itemBoundary;
    QString textElement;
    QColor currColor;
    bool m_edited = false;
};
