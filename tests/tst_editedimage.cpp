// The picture editor on the main window: a picture opened in the editor,
// marked up by touches, saved as a new file beside its source, and left with
// or without saving.

#include "dialogs/colorpicker.h"
#include "dialogs/confirmationbox.h"
#include "dialogs/editorscene.h"
#include "mainwindow/mainwindow.h"
#include "settings/params.h"
#include "storage/dcim.h"
#include "tests/support/simfixture.h"
#include "tests/support/timescale.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGraphicsView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Largest difference allowed in each colour channel, as JPEG does not keep exact values: against
// 255, a 215 still passes and a 214 does not.
constexpr int kJpegTolerance = 40;

// Call this before the slot that opens the box, because a modal box with its own event loop keeps
// that slot from returning. If no box appears in time, the actions do not run.
void whenModalOpens(std::function<void(QWidget*)> actions)
{
    // The actions are copied into the timer, as this function returns before they run. Whatever
    // they hold by reference must live until the box has been answered.
    QTimer::singleShot(0, [actions] {
        QTRY_VERIFY(QApplication::activeModalWidget());
        actions(QApplication::activeModalWidget());
    });
}

// Alpha is not compared.
bool close(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) <= kJpegTolerance && std::abs(a.green() - b.green()) <= kJpegTolerance
        && std::abs(a.blue() - b.blue()) <= kJpegTolerance;
}

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// All cases share one window, one simulated unit and the global file listing. Each case refills
// the folder through openEditorOn, and cleanup takes the editor down again, so the cases do not
// depend on each other's files. The chosen drawing colour does carry over from case to case.
class TestEditedImage : public QObject {
    Q_OBJECT

    std::unique_ptr<SimFixture> m_unit;
    // Declared after the unit, so that the window is destroyed first even without cleanupTestCase.
    std::unique_ptr<MainWindow> m_window;
    _GlobalSystemSettings* s = nullptr;

    // The result is null if the name is unknown or the widget has another type; the callers use it
    // unchecked.
    template <typename T> T* widget(const char* name) { return m_window->findChild<T*>(QLatin1String(name)); }
    QGraphicsView* view() { return widget<QGraphicsView>("gv_MainView"); }
    editorScene* scene() { return qobject_cast<editorScene*>(view()->scene()); }
    QString folder() const { return m_unit->path(g_SavedFSInfo.currRootDirectory); }
    // The slot is found by its name at run time, so renaming it fails here and not in the build.
    // Window and test share a thread, so the slot has run when this returns.
    void invoke(const char* slot) { QVERIFY(QMetaObject::invokeMethod(m_window.get(), slot)); }

    // A folder holding `count` pictures; the last, ABC.jpg, is opened in the editor.
    void openEditorOn(int count, QSize size, bool video)
    {
        // Starting from an empty folder keeps the file and page counts exact.
        QDir(folder()).removeRecursively();
        QVERIFY(QDir().mkpath(folder()));
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(Qt::white);
        // Starts at 1 because ABC.jpg is one of the count: 11 gives KOLV0001.jpg to KOLV0010.jpg
        // and ABC.jpg.
        for (int i = 1; i < count; ++i)
            QVERIFY(picture.save(folder() + QStringLiteral("/KOLV%1.jpg").arg(i, 4, 10, QLatin1Char('0'))));
        QVERIFY(picture.save(folder() + QStringLiteral("/ABC.jpg")));
        // Must follow the writing of the files, and come before the entries are marked below.
        ReadDirectory(g_SavedFSInfo.currRootDirectory);
        // For a video only the name and the isVideo marks differ; the file on disk is still
        // ABC.jpg, and the frame comes from the label's pixmap.
        g_SavedFSInfo.currSelectedFile = video ? QStringLiteral("ABC.avi") : QStringLiteral("ABC.jpg");
        for (auto& entry : g_FileListing)
            entry.isVideo = video;

        // As the selected-item view leaves it for a picture or a video frame.
        const int top = video ? 24 : 0;
        widget<QLabel>("labelInputVideo")->setPixmap(QPixmap::fromImage(picture));
        // A video frame sits 24 lines lower, which leaves room for the band: 24 + 576 = 600, the
        // height of a full picture.
        view()->setGeometry(80, top, size.width(), size.height());
        view()->scene()->setSceneRect(0, 0, size.width(), size.height());
        invoke("on_btn_menu_ThumbnailEditImage_clicked");
        QCOMPARE(m_window->mainState(), eStatePlaybackEditImage);
        // The one item is the source picture; whatever comes on top of it is mark-up.
        QCOMPARE(view()->scene()->items().size(), 1);
    }

    // Both points are in scene coordinates and are mapped to the viewport for the mouse events.
    // The tool is chosen anew for each arrow.
    void drawArrow(QPointF from, QPointF to)
    {
        invoke("on_btn_menu_ThumbnailImageEditArrow_clicked");
        QWidget* surface = view()->viewport();
        QTest::mousePress(surface, Qt::LeftButton, {}, view()->mapFromScene(from));
        // The stop half way makes this a drag with more than one step, as a finger's would be.
        QTest::mouseMove(surface, view()->mapFromScene((from + to) / 2));
        QTest::mouseMove(surface, view()->mapFromScene(to));
        QTest::mouseRelease(surface, Qt::LeftButton, {}, view()->mapFromScene(to));
    }

    // The answer to the colour box is arranged before the slot opens it. The swatch alone does not
    // end the box; the confirm button does.
    void chooseColour(const char* swatch)
    {
        whenModalOpens([swatch](QWidget* modal) {
            QTest::mouseClick(modal->findChild<QPushButton*>(QLatin1String(swatch)), Qt::LeftButton);
            QTest::mouseClick(modal->findChild<QPushButton*>(QStringLiteral("btn_Confirm")), Qt::LeftButton);
        });
        invoke("on_btn_menu_ThumbnailImageEditColor_clicked");
        // Without this wait the next mouse events could meet a window still blocked by the box.
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), scaledMs(5000));
    }

    // The underscore in the pattern keeps the source ABC.jpg out of the list.
    QStringList editedPictures() const
    {
        return QDir(folder()).entryList({QStringLiteral("ABC_*.jpg")}, QDir::Files, QDir::Name);
    }

    // Saves with the editor's save button and waits for the editor to come
    // back; meanwhile the saving box names the new file.
    void saveAndWait(int expectedFiles)
    {
        invoke("on_btn_menu_ThumbnailImageEditSave_clicked");
        // The number expected is the total of edited pictures after the save, not the number
        // added.
        QTRY_COMPARE_WITH_TIMEOUT(editedPictures().size(), expectedFiles, 5000);
        // The file is there while the saving state still lasts, so state and box must be checked
        // now, before the editor returns by itself.
        QCOMPARE(m_window->mainState(), eStatePlaybackEditSaveImage);
        QWidget* box = widget<QWidget>("frm_saving_information");
        QVERIFY(box->isVisibleTo(m_window.get()));
        QVERIFY(editedPictures().contains(widget<QLabel>("lbl_saving_filename")->text()));
        QTRY_COMPARE(m_window->mainState(), eStatePlaybackEditImage);
        QVERIFY(!box->isVisibleTo(m_window.get()));
    }

private Q_SLOTS:
    // The unit comes before the window, so that the window starts up on the simulated files. The
    // cases need the card found and the live state reached.
    void initTestCase()
    {
        m_unit = std::make_unique<SimFixture>();
        QVERIFY(m_unit->isValid());
        m_window = std::make_unique<MainWindow>();
        m_window->init();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        s = params::getInstance()->getParams();
        // The periodic check finds the card first; its event would re-enter whatever state a case is in.
        QTRY_VERIFY_WITH_TIMEOUT(widget<QPushButton>("btn_menu_Thumbnails")->isEnabled(), 10000);
        QTRY_COMPARE(m_window->mainState(), eStateLive);
    }

    // Each case leaves the editor as the operator does, without saving.
    void cleanup()
    {
        // Clearing the mark first keeps the back button from asking whether to save; nobody would
        // answer that box here.
        scene()->setEdited(false);
        // This also runs after a case that failed half way or has already left the editor, so back
        // is pressed only in an editing state.
        const QList<eMainStates> editing = {eStatePlaybackEditImage,  eStatePlaybackEditAddCircle, eStatePlaybackEditAddArrow,
                                            eStatePlaybackEditAddText, eStatePlaybackEditColor,     eStatePlaybackEditDeleteItem};
        if (editing.contains(m_window->mainState()))
            invoke("on_btn_menu_ThumbnailImageEditBack_clicked");
    }

    // The window goes first, while the files it works on still exist.
    void cleanupTestCase()
    {
        m_window.reset();
        m_unit.reset();
    }

    // A page holds twelve files. The save adds one: 11 + 1 = 12 still fit on one page, 12 + 1 = 13
    // need a second.
    void savedPictureIsANewFileWithTheMarkUp_data()
    {
        QTest::addColumn<int>("filesBefore");
        QTest::addColumn<int>("pages");
        QTest::newRow("twelfth file") << 11 << 1;
        QTest::newRow("thirteenth file") << 12 << 2;
    }

    // Covers the whole way of a save: colour, arrow, file name, picked pixels, untouched source,
    // file counts, and the editor afterwards.
    void savedPictureIsANewFileWithTheMarkUp()
    {
        QFETCH(int, filesBefore);
        QFETCH(int, pages);
        openEditorOn(filesBefore, QSize(720, 600), false);
        if (QTest::currentTestFailed())
            return;
        // Read before any editing, to be compared byte for byte after the save.
        const QByteArray source = readFile(folder() + "/ABC.jpg");
        chooseColour("btn_ColorPicker_Orange");
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(scene()->drawingColor(), QColor(255, 133, 27));
        drawArrow(QPointF(100, 300), QPointF(400, 300));
        if (QTest::currentTestFailed())
            return;
        QVERIFY(scene()->edited());
        // The arrow is selected when saved: no frame may show.
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, view()->mapFromScene(QPointF(250, 300)));
        // The click hits the middle of the arrow, which runs from x = 100 to 400 at y = 300.
        QCOMPARE(view()->scene()->selectedItems().size(), 1);

        saveAndWait(1);

        if (QTest::currentTestFailed())

            return;
        const QString name = editedPictures().first();
        // The six digits are the time of saving as hhmmss.
        QVERIFY2(QRegularExpression(QStringLiteral("^ABC_\\d{6}\\.jpg$")).match(name).hasMatch(), qPrintable(name));
        const QImage saved(folder() + QLatin1Char('/') + name);
        QCOMPARE(saved.size(), QSize(720, 600));
        QVERIFY(close(saved.pixelColor(250, 300), QColor(255, 133, 27)));
        // This strip lies just above the arrow's shaft at y = 300, where the upper part of a
        // selection frame would show. It must still be white, within the tolerance.
        for (int y = 280; y < 296; ++y)
            for (int x = 110; x < 380; x += 3)
                QVERIFY2(close(saved.pixelColor(x, y), Qt::white), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        QCOMPARE(readFile(folder() + "/ABC.jpg"), source);
        QVERIFY(!scene()->edited());
        // The global count must follow the save without the folder being read again by the test.
        QCOMPARE(g_SavedFSInfo.nFilescurrRootDirectory, filesBefore + 1);
        QCOMPARE(int(g_SavedFSInfo.NumberOfThumbnailPages), pages);
        // The editor goes on with the unmarked source only.
        QCOMPARE(view()->scene()->items().size(), 1);
    }

    // The clock cannot be held still, so the names of the coming seconds are taken beforehand and
    // the second save has to find another one.
    void secondSaveInTheSameSecondKeepsTheFirst()
    {
        openEditorOn(1, QSize(720, 600), false);
        if (QTest::currentTestFailed())
            return;
        drawArrow(QPointF(100, 100), QPointF(200, 100));
        if (QTest::currentTestFailed())
            return;
        invoke("on_btn_menu_ThumbnailImageEditSave_clicked");
        QTRY_COMPARE_WITH_TIMEOUT(editedPictures().size(), 1, 5000);
        QTRY_COMPARE(m_window->mainState(), eStatePlaybackEditImage);
        const QString first = editedPictures().first();
        const QByteArray firstContent = readFile(folder() + QLatin1Char('/') + first);
        // A copy under the next second's name stands for a save within the same second.
        const QString stem = first.chopped(4);
        // With ABC_101530.jpg as the first file, copies appear as ABC_101531.jpg and
        // ABC_101532.jpg. The round for 0 changes nothing, because QFile::copy does not overwrite.
        // Past midnight addSecs wraps to 000000.
        for (int later = 0; later < 3; ++later) {
            const QTime t = QTime::fromString(stem.right(6), QStringLiteral("hhmmss")).addSecs(later);
            QFile::copy(folder() + QLatin1Char('/') + first,
                        folder() + QStringLiteral("/ABC_%1.jpg").arg(t.toString(QStringLiteral("hhmmss"))));
        }
        // Counted after the copies, so that only the second save adds to it.
        const int before = editedPictures().size();
        drawArrow(QPointF(100, 400), QPointF(200, 400));
        if (QTest::currentTestFailed())
            return;
        saveAndWait(before + 1);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(readFile(folder() + QLatin1Char('/') + first), firstContent);
        // A taken name gets "_2" after the time; exactly one such file shows that the clash did
        // happen.
        const QStringList counted = editedPictures().filter(QRegularExpression(QStringLiteral("^ABC_\\d{6}_2\\.jpg$")));
        QCOMPARE(counted.size(), 1);
    }

    // The saved picture is the frame with the band above it, so everything drawn on the frame
    // moves down by the band's 24 lines.
    void videoFrameGetsTheBrandBand()
    {
        openEditorOn(1, QSize(720, 576), true);
        if (QTest::currentTestFailed())
            return;
        drawArrow(QPointF(100, 300), QPointF(400, 300));
        if (QTest::currentTestFailed())
            return;
        saveAndWait(1);
        if (QTest::currentTestFailed())
            return;
        const QImage saved(folder() + QLatin1Char('/') + editedPictures().first());
        QCOMPARE(saved.size(), QSize(720, 600));
        const QImage base = QImage(QStringLiteral(":/MyGraphicResources/graphics/orv_brand_base_image.png"));
        // One point inside the band is compared with the brand picture itself, the next one with
        // the white frame below it.
        QVERIFY(close(saved.pixelColor(5, 5), base.pixelColor(5, 5)));
        QVERIFY(close(saved.pixelColor(600, 100), Qt::white));
        // The arrow, in the colour chosen on an earlier visit.
        QVERIFY(close(saved.pixelColor(250, 324), scene()->drawingColor()));
    }

    // Delete is pressed three times: with nothing selected, with the arrow selected, and with only
    // the source left.
    void deleteRemovesOnlySelectedMarkUp()
    {
        openEditorOn(1, QSize(720, 600), false);
        if (QTest::currentTestFailed())
            return;
        drawArrow(QPointF(100, 300), QPointF(400, 300));
        if (QTest::currentTestFailed())
            return;
        invoke("on_btn_menu_ThumbnailImageEditDeleteItem_clicked");
        // The source and three items that make up the arrow: nothing was selected, so nothing
        // went.
        QCOMPARE(view()->scene()->items().size(), 4);
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, view()->mapFromScene(QPointF(250, 300)));
        invoke("on_btn_menu_ThumbnailImageEditDeleteItem_clicked");
        // One click selects enough for the whole arrow to go: all three items at once.
        QCOMPARE(view()->scene()->items().size(), 1);
        invoke("on_btn_menu_ThumbnailImageEditDeleteItem_clicked");
        // The source picture is not removed, even when it is all that remains.
        QCOMPARE(view()->scene()->items().size(), 1);
        scene()->setEdited(false);
    }

    // The card does not take the picture (here its folder has gone): the
    // corrupt-card notice is shown and the mark-up stays in the editor.
    void aSaveTheCardDoesNotTakeKeepsTheMarkUp_data()
    {
        QTest::addColumn<bool>("onLeaving");
        QTest::newRow("save button") << false;
        QTest::newRow("saved on leaving") << true;
    }
    // Both ways of saving run into the missing folder. Leaving shows two boxes, the save question
    // and then the notice; the save button shows the notice alone.
    void aSaveTheCardDoesNotTakeKeepsTheMarkUp()
    {
        QFETCH(bool, onLeaving);
        openEditorOn(1, QSize(720, 600), false);
        if (QTest::currentTestFailed())
            return;
        drawArrow(QPointF(100, 300), QPointF(400, 300));
        if (QTest::currentTestFailed())
            return;
        const int items = view()->scene()->items().size();
        const eMainStates editing = m_window->mainState();
        const QString workingFolder = g_SavedFSInfo.currRootDirectory;
        // Only the global path changes, the real folder stays. The path is put back before the
        // last checks, because folder() and the later cases build on it.
        g_SavedFSInfo.currRootDirectory = workingFolder + QStringLiteral("/gone");
        // Which picture each box showed: the save question, the card's notice.
        QList<bool> corruptCardNotices;
        // Confirms any box and records whether it was the notice. The list is held by reference,
        // so the case waits below until all boxes are answered and closed.
        const auto answer = [&corruptCardNotices](QWidget* modal) {
            QVERIFY(qobject_cast<ConfirmationBox*>(modal));
            const QImage shown = modal->findChild<QLabel*>(QStringLiteral("lbl_MainIcon"))->pixmap().toImage();
            // Images of different formats do not compare equal, so the resource is brought to the
            // label's format first.
            const QImage corrupt = QPixmap(QStringLiteral(":/MyGraphicResources/graphics/confirmation_corrupt_sdcard.png"))
                                       .toImage()
                                       .convertToFormat(shown.format());
            corruptCardNotices << (shown == corrupt);
            QTest::mouseClick(modal->findChild<QPushButton*>(QStringLiteral("btn_Confirm")), Qt::LeftButton);
        };
        if (onLeaving) {
            // The second wait is set up after the question has been confirmed, so that it meets
            // the box that follows.
            whenModalOpens([&](QWidget* question) {
                answer(question);
                whenModalOpens(answer);
            });
            invoke("on_btn_menu_ThumbnailImageEditBack_clicked");
        } else {
            whenModalOpens(answer);
            invoke("on_btn_menu_ThumbnailImageEditSave_clicked");
        }
        QTRY_COMPARE_WITH_TIMEOUT(corruptCardNotices.size(), onLeaving ? 2 : 1, scaledMs(5000));
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), scaledMs(5000));
        QVERIFY(corruptCardNotices.last());
        // On leaving, the first box must be the question and not the notice. With the save button
        // the first box is also the last, so this adds nothing there.
        QVERIFY(!corruptCardNotices.first() || !onLeaving);
        g_SavedFSInfo.currRootDirectory = workingFolder;
        // A failed leave returns to the very state it began in, while the save button ends in the
        // plain editing state.
        QCOMPARE(m_window->mainState(), onLeaving ? editing : eStatePlaybackEditImage);
        QVERIFY(view()->isVisible());
        QCOMPARE(view()->scene()->items().size(), items);
        QVERIFY(scene()->edited());
        QVERIFY(editedPictures().isEmpty());
    }

    // Cancel on the question means leaving without saving: no file, no mark-up, and the editor
    // closed.
    void leavingAsksOnceAndNoDiscards()
    {
        openEditorOn(1, QSize(720, 600), false);
        if (QTest::currentTestFailed())
            return;
        drawArrow(QPointF(100, 300), QPointF(400, 300));
        if (QTest::currentTestFailed())
            return;
        int questions = 0;
        whenModalOpens([&questions](QWidget* modal) {
            QVERIFY(qobject_cast<ConfirmationBox*>(modal));
            ++questions;
            QTest::mouseClick(modal->findChild<QPushButton*>(QStringLiteral("btn_Cancel")), Qt::LeftButton);
        });
        invoke("on_btn_menu_ThumbnailImageEditBack_clicked");
        QTRY_COMPARE_WITH_TIMEOUT(questions, 1, scaledMs(5000));
        // The helper answers a single box, so a second question would stay open and fail here.
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), scaledMs(5000));
        QVERIFY(editedPictures().isEmpty());
        QVERIFY(!scene()->edited());
        // Even the source picture is gone from the scene, unlike after a save, where it stays for
        // further editing.
        QVERIFY(view()->scene()->items().isEmpty());
        QVERIFY(view()->isHidden());
    }
};

// The window and its dialogs are widgets, so this needs the main function that creates a
// QApplication.
QTEST_MAIN(TestEditedImage)
#include "tst_editedimage.moc"
