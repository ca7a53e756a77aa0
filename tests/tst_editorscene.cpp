// The picture editor's scene, touched through a view as the operator touches
// it: arrows and their heads, ellipses, texts, the end of a tool after one
// item, moving, and the drawing colour.

#include "dialogs/editorscene.h"
#include "settings/params.h"
#include "tests/support/simfixture.h"

#include <QGraphicsEllipseItem>
#include <QGraphicsItemGroup>
#include <QGraphicsLineItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsPolygonItem>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// Scene, picture and view share this size, so a scene point, a viewport pixel and a pixel of the
// rendered image have the same coordinates.
const QRectF kSceneRect(0, 0, 720, 576);

// The polygon holds the head's own coordinates, so the point goes through mapToScene to take in
// the group around it and any move. Point 0 is the tip, 1 and 2 are the rear corners.
QPointF headPoint(const QGraphicsPolygonItem* head, int i)
{
    return head->mapToScene(head->polygon().at(i));
}

// Compares each axis on its own, so the tolerance spans a square around b, not a circle; a
// difference equal to the tolerance still passes.
bool near(QPointF a, QPointF b, qreal tolerance)
{
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

}  // namespace

// Sends mouse events to the viewport of a shown view and checks what editorScene makes of them: a
// test sets a mode, drags or taps, then looks at the items through markUp() or at pixels through
// rendered(). init() builds a new scene and view for each test function and data row, so no item
// carries over, while the fixture in m_unit lasts for the whole run.
class TestEditorScene : public QObject {
    Q_OBJECT

    std::unique_ptr<SimFixture> m_unit;
    std::unique_ptr<editorScene> m_scene;
    // Declared after the scene, so it is destroyed before the scene it shows even when cleanup()
    // has not run.
    std::unique_ptr<QGraphicsView> m_view;
    // Owned by the scene that created it; valid only from init() until cleanup() resets the scene.
    QGraphicsPixmapItem* m_picture = nullptr;

    // mapFromScene rounds to whole pixels, so the tests keep to whole coordinates to hit exactly
    // the points they compare with later.
    QPoint onView(QPointF scenePoint) const { return m_view->mapFromScene(scenePoint); }

    // Goes by way of the midpoint, so the scene sees movement before the end point is reached:
    // from (100, 100) to (200, 100) the first move lands on (150, 100).
    void drag(QPointF from, QPointF to)
    {
        QWidget* surface = m_view->viewport();
        QTest::mousePress(surface, Qt::LeftButton, {}, onView(from));
        QTest::mouseMove(surface, onView((from + to) / 2));
        QTest::mouseMove(surface, onView(to));
        QTest::mouseRelease(surface, Qt::LeftButton, {}, onView(to));
    }

    void tap(QPointF at) { drag(at, at); }

    // The mark-up items, the picture left out.
    QList<QGraphicsItem*> markUp() const
    {
        QList<QGraphicsItem*> top;
        // items() lists children as well; without the parent test a single arrow would count as
        // three: group, shaft and head.
        for (QGraphicsItem* item : m_scene->items())
            if (!item->parentItem() && item != m_picture)
                top << item;
        return top;
    }

    QImage rendered() const
    {
        // A selected item paints an outline that would show up in the compared pixels. The
        // selection is lost afterwards, so a test that needs it must check it before rendering.
        m_scene->clearSelection();
        QImage image(kSceneRect.size().toSize(), QImage::Format_ARGB32);
        // A new QImage has undefined pixels until it is filled.
        image.fill(Qt::white);
        QPainter painter(&image);
        m_scene->render(&painter);
        return image;
    }

private Q_SLOTS:
    // Runs once, ahead of the tests; if the fixture is not valid, QtTest runs none of them.
    void initTestCase()
    {
        m_unit = std::make_unique<SimFixture>();
        QVERIFY(m_unit->isValid());
    }

    void init()
    {
        m_scene = std::make_unique<editorScene>(nullptr);
        // A fixed rectangle keeps the view from shifting: left unset, it would grow with the items
        // drawn and move scene points away from their pixels.
        m_scene->setSceneRect(kSceneRect);
        QPixmap picture(kSceneRect.size().toSize());
        picture.fill(Qt::white);
        m_picture = m_scene->addPixmap(picture);
        m_view = std::make_unique<QGraphicsView>(m_scene.get());
        // Frame and scroll bars would take space from the viewport, which then could not show the
        // 720 by 576 scene pixel for pixel.
        m_view->setFrameShape(QFrame::NoFrame);
        m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_view->setFixedSize(kSceneRect.size().toSize());
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }

    void cleanup()
    {
        m_view.reset();
        m_scene.reset();
    }

    void arrowHeadPoints_data()
    {
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<QPointF>("a");
        QTest::addColumn<QPointF>("b");
        // The corners lie about 8.66 back and 5 to the side of the tip, a head of 30 degrees on
        // each side. An exact one would have (191.34, 95), still within the 0.05 allowed. The
        // "down" row is the same head turned by 90 degrees.
        QTest::newRow("right") << QPointF(100, 100) << QPointF(200, 100) << QPointF(191.36, 94.97) << QPointF(191.32, 104.96);
        QTest::newRow("down") << QPointF(100, 100) << QPointF(100, 200) << QPointF(105.03, 191.36) << QPointF(95.04, 191.32);
    }

    void arrowHeadPoints()
    {
        QFETCH(QPointF, from);
        QFETCH(QPointF, to);
        QFETCH(QPointF, a);
        QFETCH(QPointF, b);
        m_scene->setMode(eInsertLine);
        drag(from, to);

        const QList<QGraphicsItem*> items = markUp();
        QCOMPARE(items.size(), 1);
        auto* arrow = qgraphicsitem_cast<QGraphicsItemGroup*>(items.first());
        QVERIFY(arrow);
        // Checked before at(0) and at(1), which must not be called out of range. The shaft comes
        // first in the group, the head second.
        QCOMPARE(arrow->childItems().size(), 2);
        auto* shaft = qgraphicsitem_cast<QGraphicsLineItem*>(arrow->childItems().at(0));
        auto* head = qgraphicsitem_cast<QGraphicsPolygonItem*>(arrow->childItems().at(1));
        QVERIFY(shaft && head);
        QCOMPARE(shaft->mapToScene(shaft->line().p1()), from);
        QCOMPARE(shaft->mapToScene(shaft->line().p2()), to);
        QCOMPARE(headPoint(head, 0), to);
        QVERIFY2(near(headPoint(head, 1), a, 0.05), qPrintable(QStringLiteral("%1,%2").arg(headPoint(head, 1).x()).arg(headPoint(head, 1).y())));
        QVERIFY2(near(headPoint(head, 2), b, 0.05), qPrintable(QStringLiteral("%1,%2").arg(headPoint(head, 2).x()).arg(headPoint(head, 2).y())));
    }

    // Runs through all sign combinations of the two axis differences, including zero on either
    // axis, where an angle worked out from a slope easily goes wrong.
    void arrowHeadSitsAtTheReleasePoint_data()
    {
        QTest::addColumn<QPointF>("to");
        QTest::newRow("east") << QPointF(400, 300);
        QTest::newRow("south-east") << QPointF(380, 380);
        QTest::newRow("south") << QPointF(300, 400);
        QTest::newRow("south-west") << QPointF(220, 380);
        QTest::newRow("west") << QPointF(200, 300);
        QTest::newRow("north-west") << QPointF(220, 220);
        QTest::newRow("north") << QPointF(300, 200);
        QTest::newRow("north-east") << QPointF(380, 220);
    }

    // The head's corners lie 10 back from the tip, on the side of the press point.
    void arrowHeadSitsAtTheReleasePoint()
    {
        QFETCH(QPointF, to);
        const QPointF from(300, 300);
        m_scene->setMode(eInsertLine);
        drag(from, to);

        // value() gives a null pointer on an empty list, so a missing arrow fails the check below
        // instead of crashing the test.
        auto* arrow = qgraphicsitem_cast<QGraphicsItemGroup*>(markUp().value(0));
        QVERIFY(arrow);
        auto* head = qgraphicsitem_cast<QGraphicsPolygonItem*>(arrow->childItems().value(1));
        QVERIFY(head);
        QCOMPARE(headPoint(head, 0), to);
        const qreal shaftLength = QLineF(from, to).length();
        for (int corner : {1, 2}) {
            const QPointF p = headPoint(head, corner);
            QVERIFY(qIsFinite(p.x()) && qIsFinite(p.y()));
            QVERIFY(std::abs(QLineF(to, p).length() - 10) < 0.01);
            // Tells a head that points forward from one turned round: for a shaft of 100, a corner
            // on the near side is about 91.5 from the press point, one beyond the tip about 108.8.
            QVERIFY(QLineF(from, p).length() < shaftLength);
        }
    }

    // A tap gives a shaft of length zero, which has no direction to turn a head to, so the group
    // holds the shaft alone. It still counts as a finished item: the signal comes once and the
    // scene is edited.
    void tappedArrowIsADotWithoutHead()
    {
        QSignalSpy completed(m_scene.get(), &editorScene::ClearPictureEditorButtons);
        m_scene->setMode(eInsertLine);
        tap(QPointF(150, 150));

        auto* arrow = qgraphicsitem_cast<QGraphicsItemGroup*>(markUp().value(0));
        QVERIFY(arrow);
        QCOMPARE(arrow->childItems().size(), 1);
        // Dividing by the zero length would leave NaN or infinity in the geometry.
        QVERIFY(qIsFinite(arrow->sceneBoundingRect().width()));
        QCOMPARE(rendered().pixelColor(150, 150), QColor(Qt::black));
        QCOMPARE(completed.size(), 1);
        QVERIFY(m_scene->edited());
    }

    void ellipseRectangle_data()
    {
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<QRectF>("rect");
        QTest::newRow("tap") << QPointF(200, 150) << QPointF(200, 150) << QRectF(200, 150, 20, 20);
        // The drag is 200 wide but only 10 high; one side that is too short gives the 20 by 20
        // ellipse of a tap, not one of 200 by 20.
        QTest::newRow("wide and flat") << QPointF(200, 150) << QPointF(400, 160) << QRectF(200, 150, 20, 20);
        QTest::newRow("down right") << QPointF(200, 150) << QPointF(300, 250) << QRectF(200, 150, 100, 100);
        // Dragging backwards still yields a positive size, with the top left corner taken from the
        // smaller x and y.
        QTest::newRow("up left") << QPointF(300, 300) << QPointF(200, 220) << QRectF(200, 220, 100, 80);
    }

    void ellipseRectangle()
    {
        QFETCH(QPointF, from);
        QFETCH(QPointF, to);
        QFETCH(QRectF, rect);
        QSignalSpy completed(m_scene.get(), &editorScene::ClearPictureEditorButtons);
        m_scene->setMode(eInsertCircle);
        drag(from, to);

        auto* ellipse = qgraphicsitem_cast<QGraphicsEllipseItem*>(markUp().value(0));
        QVERIFY(ellipse);
        QCOMPARE(markUp().size(), 1);
        // Compared in scene coordinates, so it does not matter how the ellipse splits its place
        // between position and rectangle.
        QCOMPARE(ellipse->mapRectToScene(ellipse->rect()), rect);
        QCOMPARE(completed.size(), 1);
        QVERIFY(m_scene->edited());
    }

    void textShowsTheChosenLine()
    {
        QSignalSpy completed(m_scene.get(), &editorScene::ClearPictureEditorButtons);
        m_scene->setColor(QColor(0, 0, 255));
        // Text and colour are set before the tap, since the item is made from them at that moment.
        m_scene->setText(QStringLiteral("Crack in transverse direction"));
        m_scene->setMode(eInsertText);
        tap(QPointF(120, 80));

        auto* text = qgraphicsitem_cast<QGraphicsTextItem*>(markUp().value(0));
        QVERIFY(text);
        QCOMPARE(text->toPlainText(), QStringLiteral("Crack in transverse direction"));
        QCOMPARE(text->scenePos(), QPointF(120, 80));
        QCOMPARE(text->defaultTextColor(), QColor(0, 0, 255));
        QCOMPARE(text->font().pointSize(), 14);
        // The placed text cannot be edited or selected by the mouse, so a later drag on it is not
        // taken for text input.
        QCOMPARE(text->textInteractionFlags(), Qt::NoTextInteraction);
        QCOMPARE(completed.size(), 1);
        QVERIFY(m_scene->edited());
    }

    // One item ends the tool: the next drag moves the selected item, shaft and
    // head together, and draws nothing.
    void nextDragMovesTheItem()
    {
        m_scene->setMode(eInsertLine);
        drag(QPointF(100, 100), QPointF(200, 100));
        QCOMPARE(m_scene->mode(), eMoveItem);
        // Drawing has set the flag; clearing it lets the check after the move show whether moving
        // sets it again.
        m_scene->setEdited(false);

        // Grabs the shaft at its middle and pulls it down by 100, so the tip goes from (200, 100)
        // to (200, 200).
        drag(QPointF(150, 100), QPointF(150, 200));
        const QList<QGraphicsItem*> items = markUp();
        QCOMPARE(items.size(), 1);
        auto* arrow = qgraphicsitem_cast<QGraphicsItemGroup*>(items.first());
        QVERIFY(arrow->isSelected());
        auto* shaft = qgraphicsitem_cast<QGraphicsLineItem*>(arrow->childItems().at(0));
        auto* head = qgraphicsitem_cast<QGraphicsPolygonItem*>(arrow->childItems().at(1));
        QCOMPARE(shaft->mapToScene(shaft->line().p2()), QPointF(200, 200));
        QCOMPARE(headPoint(head, 0), QPointF(200, 200));
        QVERIFY(!m_scene->edited());

        // Drawing another item takes a new setMode(), as the first one put the scene back to
        // eMoveItem.
        m_scene->setMode(eInsertLine);
        drag(QPointF(400, 400), QPointF(500, 400));
        QCOMPARE(markUp().size(), 2);
    }

    void pictureCanBeNeitherSelectedNorMoved()
    {
        // No mark-up lies on the scene, so the press can only hit the picture.
        m_scene->setMode(eMoveItem);
        drag(QPointF(300, 300), QPointF(350, 380));
        QVERIFY(m_scene->selectedItems().isEmpty());
        QCOMPARE(m_picture->pos(), QPointF(0, 0));
    }

    // Items take the colour set when they are drawn; before any, black.
    void itemsKeepTheColourTheyWereDrawnIn()
    {
        m_scene->setMode(eInsertLine);
        drag(QPointF(100, 100), QPointF(300, 100));
        m_scene->setColor(QColor(255, 133, 27));
        m_scene->setMode(eInsertCircle);
        drag(QPointF(400, 200), QPointF(500, 300));

        const QImage image = rendered();
        QCOMPARE(image.pixelColor(200, 100), QColor(Qt::black));
        // The top of the outline, midway between x 400 and 500; the next pixel is the centre,
        // which stays white because the ellipse is not filled.
        QCOMPARE(image.pixelColor(450, 200), QColor(255, 133, 27));
        QCOMPARE(image.pixelColor(450, 250), QColor(Qt::white));
    }

    // A left tap in this mode would leave a 20 by 20 ellipse, so an empty list shows that the
    // right button placed nothing.
    void otherButtonsAreIgnored()
    {
        m_scene->setMode(eInsertCircle);
        QTest::mousePress(m_view->viewport(), Qt::RightButton, {}, onView(QPointF(200, 200)));
        QTest::mouseRelease(m_view->viewport(), Qt::RightButton, {}, onView(QPointF(200, 200)));
        QVERIFY(markUp().isEmpty());
    }
};

// The view is a widget and needs the full QApplication that this macro sets up.
QTEST_MAIN(TestEditorScene)
#include "tst_editorscene.moc"
