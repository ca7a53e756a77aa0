/*
 * Turns presses, drags and releases into arrows, ellipses and text labels. setMode() prepares an
 * item off the scene, the press adds it at the touched point, moves stretch it and the release
 * completes it; text is already complete at the press. An item's scene() tells the stages apart:
 * while it is null the item is still owned here, afterwards the scene owns it. Completion marks
 * the picture as edited and emits the signal, and a release leaves the mode at eMoveItem, so the
 * next drawing needs another setMode().
 */
#include "dialogs/editorscene.h"

#include <QFont>
#include <QGraphicsEllipseItem>
#include <QGraphicsItemGroup>
#include <QGraphicsLineItem>
#include <QGraphicsPolygonItem>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsTextItem>
#include <QPen>
#include <QPolygonF>

#include <cmath>

namespace {

// The arrow head's geometry is calibrated with Pi held as 3.14.
constexpr float kPi = 3.14f;
constexpr double kArrowHeadSize = 10.0;
constexpr qreal kPenWidth = 4;
constexpr qreal kMinimumEllipse = 20;
constexpr int kTextPointSize = 14;
constexpr QGraphicsItem::GraphicsItemFlags kMarkUpFlags =
    QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemIsSelectable | QGraphicsItem::ItemSendsGeometryChanges;

}  // namespace

editorScene::editorScene(QObject* parent)
    : QGraphicsScene(parent)
{
}

editorScene::~editorScene()
{
    // Runs before the base destructor deletes the scene's own items, so the scene() checks still
    // look at live objects.
    dropUnusedItems();
}

void editorScene::dropUnusedItems()
{
    // An item on the scene is deleted by the scene; deleting it here as well would take away
    // mark-up already drawn.
    if (line && !line->scene())
        delete line;
    if (circle && !circle->scene())
        delete circle;
    if (text && !text->scene())
        delete text;
    line = nullptr;
    circle = nullptr;
    text = nullptr;
}

void editorScene::setMode(eMode mode)
{
    editMode = mode;
    // Modes that draw nothing leave a prepared item alone; it goes at the next drawing mode or
    // with the scene.
    if (mode != eInsertCircle && mode != eInsertText && mode != eInsertLine)
        return;
    dropUnusedItems();
    if (mode == eInsertCircle)
        circle = new QGraphicsEllipseItem;
    else if (mode == eInsertText)
        text = new QGraphicsTextItem;
    else
        line = new QGraphicsLineItem;
}

void editorScene::setColor(QColor color)
{
    currColor = color;
}

void editorScene::setText(QString newText)
{
    textElement = newText;
}

QColor editorScene::drawingColor() const
{
    return currColor.isValid() ? currColor : QColor(Qt::black);
}

QPen editorScene::drawingPen() const
{
    // The square cap reaches half the pen width, 2 units, past each end, which gives a shaft of no
    // length something to show.
    return QPen(drawingColor(), kPenWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

void editorScene::itemCompleted()
{
    m_edited = true;
    Q_EMIT ClearPictureEditorButtons();
}

void editorScene::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF at = event->scenePos();
    if (editMode == eInsertCircle && circle) {
        itemBoundary = QRectF(at, at);
        circle->setRect(itemBoundary);
        circle->setPen(drawingPen());
        circle->setFlags(kMarkUpFlags);
        addItem(circle);
    } else if (editMode == eInsertText && text) {
        text->setPlainText(textElement);
        text->setFlags(kMarkUpFlags);
        text->setTextInteractionFlags(Qt::NoTextInteraction);
        text->setDefaultTextColor(drawingColor());
        QFont font = text->font();
        font.setPointSize(kTextPointSize);
        text->setFont(font);
        // Text is placed by its position. Lines and ellipses are drawn at position (0, 0) and hold
        // the scene coordinates in their own geometry.
        text->setPos(at);
        addItem(text);
        // Cleared before the signal, so a slot that calls setMode() cannot touch the finished
        // label.
        text = nullptr;
        itemCompleted();
    } else if (editMode == eInsertLine && line) {
        line->setLine(QLineF(at, at));
        line->setPen(drawingPen());
        addItem(line);
    }
    QGraphicsScene::mousePressEvent(event);
    // A drag that draws belongs to the scene even where it starts on the picture.
    if (editMode == eInsertCircle || editMode == eInsertText || editMode == eInsertLine)
        event->accept();
}

void editorScene::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    const QPointF at = event->scenePos();
    switch (editMode) {
    case eInsertLine:
        if (line && line->scene())
            line->setLine(QLineF(line->line().p1(), at));
        break;
    case eInsertCircle:
        // A boundary still at the origin has not been pressed yet.
        if (circle && circle->scene() && itemBoundary.topLeft() != QPointF(0, 0)
            && itemBoundary.bottomRight() != QPointF(0, 0)) {
            // The top left stays at the press point, even when the drag goes up or left, and only
            // the drawn copy is normalized. From (100, 100) to (60, 80) the boundary is -40 by -20
            // and the ellipse fills 40 by 20 from (60, 80).
            itemBoundary.setBottomRight(at);
            circle->setRect(itemBoundary.normalized());
        }
        break;
    case eMoveItem:
        // Only this mode passes moves on, so the base class does not drag an item while another is
        // being drawn.
        QGraphicsScene::mouseMoveEvent(event);
        break;
    default:
        break;
    }
}

void editorScene::completeArrow()
{
    const QLineF shaft = line->line();
    const double dx = shaft.dx();
    const double dy = shaft.dy();
    const double length = std::hypot(dx, dy);

    auto* arrow = new QGraphicsItemGroup;
    // The group takes over the shaft, so shaft and head are selected and moved as one item.
    arrow->addToGroup(line);
    // A tap has no direction to point a head at: the shaft alone shows as a dot.
    if (length > 0) {
        // acos() gives only 0 to pi and loses the sign of dy, so a shaft that runs level or down
        // the screen, where y grows, takes the mirrored angle.
        double angle = std::acos(dx / length);
        if (dy >= 0)
            angle = 2 * kPi - angle;
        const QPointF tip = shaft.p2();
        // The two back corners lie 10 units from the tip. For a shaft pointing right the angle is
        // 6.28, and both land about 8.6 left of the tip, one 5 above and one 5 below.
        const QPointF a(tip.x() - kArrowHeadSize * std::sin(angle + kPi / 3),
                        tip.y() - kArrowHeadSize * std::cos(angle + kPi / 3));
        const QPointF b(tip.x() - kArrowHeadSize * std::sin(angle + kPi - kPi / 3),
                        tip.y() - kArrowHeadSize * std::cos(angle + kPi - kPi / 3));
        auto* head = new QGraphicsPolygonItem(QPolygonF({tip, a, b}));
        head->setPen(drawingPen());
        head->setBrush(drawingColor());
        arrow->addToGroup(head);
    }
    arrow->setFlags(kMarkUpFlags);
    addItem(arrow);
    line = nullptr;
    itemCompleted();
}

void editorScene::completeEllipse()
{
    QRectF rect = circle->rect();
    // A drag less than 20 high, a tap included, becomes a 20 by 20 circle whose box starts at the
    // press point.
    if (std::abs(itemBoundary.height()) < kMinimumEllipse)
        rect = QRectF(itemBoundary.topLeft(), QSizeF(kMinimumEllipse, kMinimumEllipse));
    circle->setRect(rect);
    circle = nullptr;
    itemCompleted();
}

void editorScene::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (editMode == eInsertLine && line && line->scene())
        completeArrow();
    else if (editMode == eInsertCircle && circle && circle->scene())
        completeEllipse();
    // Set after the completion, so it also replaces a mode chosen by a slot that ran during the
    // signal.
    editMode = eMoveItem;
    QGraphicsScene::mouseReleaseEvent(event);
}
