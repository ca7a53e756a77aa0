// The picture editor: the entry actions of its states, leaving it, and saving
// the marked-up picture as a new file beside its unchanged source.

#include "mainwindow.h"

#include "mainwindow/brandbase.h"
#include "mainwindow/editorscreen.h"
#include "mainwindow/selecteditemscreen.h"

#include "dialogs/colorpicker.h"
#include "dialogs/damagecatelog.h"
#include "dialogs/editorscene.h"
#include "media/gst_audioplayback.h"
#include "platform/commandrunner.h"
#include "platform/profile.h"
#include "storage/dcim.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsItem>
#include <QImage>
#include <QPainter>
#include <QTime>
#include <QTimer>

namespace {

constexpr int kEditorSavePauseMs = 1000;
constexpr int kThumbnailsPerPage = 12;

// The marked-up picture's name: the source's with the time of day before the
// extension, a video's (".avi" in either case) as a picture. A name already taken (a second save within
// the same second) gets a counter as well.
QString editedPictureName(const QString& source)
{
    QString name = source;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stamp = QLatin1Char('_') + QTime::currentTime().toString(QStringLiteral("hhmmss"));
    if (dot < 0)
        name += stamp;
    else
        name.insert(dot, stamp);
    if (name.endsWith(QStringLiteral(".avi"), Qt::CaseInsensitive))
        name.replace(name.size() - 3, 3, QStringLiteral("jpg"));

    const int extension = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = extension < 0 ? name : name.left(extension);
    const QString suffix = extension < 0 ? QString() : name.mid(extension);
    QString candidate = name;
    for (int counter = 2; QFile::exists(platform::devicePath(candidate)); ++counter)
        candidate = stem + QLatin1Char('_') + QString::number(counter) + suffix;
    return candidate;
}

}  // namespace

// Also entered again after a save: the scene starts afresh from the picture.
void MainWindow::openPictureEditor()
{
    showScreen(m_editor.get());
    m_editor->start(m_item->picture());
}

void MainWindow::startEditorTool(eMode mode)
{
    m_editor->showTool(mode);
    mainScene->setMode(mode);
}

void MainWindow::startEditorText()
{
    m_editor->showTool(eInsertText);
    ActivateMSDC(false);
    auto* catalogue = new DamageCatelog(this);
    catalogue->setAttribute(Qt::WA_DeleteOnClose);
    catalogue->init();
    connect(catalogue, &QDialog::finished, this, [this, catalogue] {
        if (g_MainState == eStatePlaybackEditAddText && catalogue->returnValue) {
            mainScene->setText(catalogue->returnDamageDescription);
            mainScene->setMode(eInsertText);
        }
        ActivateMSDC(true);
    });
    catalogue->open();
}

void MainWindow::chooseEditorColor()
{
    onClearPictureEditorButtons();
    auto* picker = new ColorPicker(this);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->setColor(m_editor->chosenColor());
    picker->init();
    connect(picker, &QDialog::finished, this, [this, picker] {
        if (g_MainState != eStatePlaybackEditColor)
            return;
        m_editor->chooseColor(picker->selectedColor);
    });
    picker->open();
}

// The saved copy is shown in the saving box for a pause, the mark-up still
// on the screen. A picture the card did not take is told, and the mark-up
// stays to be saved again or left.
void MainWindow::startSavingEditedImage()
{
    QImage saved;
    const QString name = saveEditedImage(&saved);
    if (name.isEmpty()) {
        resumeState(eStatePlaybackEditImage);
        ask("confirmation_corrupt_sdcard.png", [](bool) {});
        return;
    }
    mainScene->setEdited(false);
    m_editor->setButtonsEnabled(false);
    m_editor->showSaved(name, saved);
    popUpTimer->start(kEditorSavePauseMs);
}

// The editor starts afresh on the picture.
void MainWindow::finishSavingEditedImage()
{
    m_editor->hideSaved();
    m_editor->setButtonsEnabled(true);
    ChangeMainState(eStatePlaybackEditImage);
}

void MainWindow::deleteSelectedMarkUp()
{
    // Only mark-up items are selectable; the picture stays.
    const QList<QGraphicsItem*> selected = mainScene->selectedItems();
    for (QGraphicsItem* item : selected) {
        mainScene->removeItem(item);
        delete item;
    }
}

void MainWindow::closePictureEditor(std::function<void()> closed)
{
    if (!mainScene->edited()) {
        hidePictureEditor();
        closed();
        return;
    }
    mainScene->setEdited(false);
    const eMainStates asking = g_MainState;
    ask("confirmation_save_picture.png", [this, asking, closed = std::move(closed)](bool save) {
        // A card or USB event that took the screen meanwhile has the say:
        // nothing is saved and the editor only goes.
        const bool stillHere = g_MainState == asking;
        if (stillHere && save && saveEditedImage().isEmpty()) {
            // The editor stays with its mark-up, to be saved again or left.
            mainScene->setEdited(true);
            ask("confirmation_corrupt_sdcard.png", [](bool) {});
            return;
        }
        hidePictureEditor();
        if (stillHere)
            closed();
    });
}

// Mark-up not yet saved is kept as a copy beside its picture before a USB host
// gets the card, as the save question would keep it: the card is withdrawn
// for the write and offered again once the copy is on it.
void MainWindow::keepUnsavedMarkUp()
{
    if (m_screen != m_editor.get() || !mainScene->edited())
        return;
    mainScene->setEdited(false);
    ActivateMSDC(false);
    if (!saveEditedImage().isEmpty())
        platform::runCommand(QStringLiteral("sync"), {}, platform::ErrorOutput::Drop, platform::kCardFlushLimit);
    ActivateMSDC(true);
}

// The selected item comes back, unless another screen took over meanwhile.
void MainWindow::hidePictureEditor()
{
    if (m_screen == m_editor.get())
        showScreen(m_item.get());
    // A note played on while the picture was marked up; its end went
    // unnoticed there.
    if (g_GstreamerAudioPlaybackPipelineState == eGSTStateReady)
        offerCardAfterPlayback();
}

QString MainWindow::saveEditedImage(QImage* saved)
{
    const QString source = QStringLiteral("%1/%2").arg(g_SavedFSInfo.currRootDirectory, g_SavedFSInfo.currSelectedFile);

    mainScene->clearSelection();
    mainScene->setBackgroundBrush(Qt::black);
    QImage rendered(mainScene->sceneRect().size().toSize(), QImage::Format_ARGB32);
    rendered.fill(Qt::transparent);
    {
        QPainter painter(&rendered);
        mainScene->render(&painter);
    }

    // A video frame gets the top band that a saved picture carries.
    const QImage picture =
        g_FileListing[g_selectedItemFileIndex].isVideo ? onBrandBase(rendered, QImage::Format_ARGB32) : rendered;
    const QString path = writeNewFile([&source] { return editedPictureName(source); },
                                       [&picture](QIODevice& file) { return picture.save(&file, "JPG"); });
    if (path.isEmpty()) {
        qDebug().noquote() << QStringLiteral("The marked-up picture could not be saved beside %1").arg(source);
        return QString();
    }
    if (saved)
        *saved = picture;

    listWorkingFolder();
    // The new picture is the newest file, but a source dated later than the
    // unit's clock lies after it: the source stays the selected file.
    selectListedFile(g_SavedFSInfo.currSelectedFile);
    g_SavedFSInfo.NumberOfThumbnailPages = qint16((g_SavedFSInfo.nFilescurrRootDirectory - 1) / kThumbnailsPerPage + 1);
    return QFileInfo(path).fileName();
}
