// The main window's work on the card: still pictures, and deleting and
// renaming the file selected in the browser.

#include "mainwindow.h"

#include "mainwindow/brandbase.h"
#include "mainwindow/livescreen.h"

#include "dialogs/keyboardwidget.h"
#include "media/firstframe.h"
#include "media/frameslot.h"
#include "media/gst_videoinput.h"
#include "platform/profile.h"
#include "settings/params.h"
#include "storage/dcim.h"
#include "storage/distancetrack.h"
#include "storage/operationlog.h"
#include "storage/recordingrepair.h"

#include <QDateTime>
#include <QDir>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QPainter>

namespace {

// The layout of a still picture: the brand base with the camera picture below
// its top bar and the texts of the live screen.
const QPoint kCableTextAt(442, 18);
const QPoint kDamageTextAt(2, 588);
const QPoint kTimeStampAt(568, 18);
constexpr int kThumbnailsPerPage = 12;

// The first-frame picture a recording left in ".thumbs".
QString storedFirstFrame(const QString& videoName)
{
    return g_SavedFSInfo.currRootDirectory + QStringLiteral("/.thumbs/") + QFileInfo(videoName).completeBaseName()
           + QStringLiteral(".jpg");
}

bool renameOnCard(const QString& from, const QString& to)
{
    return QFile::rename(platform::devicePath(inWorkingFolder(from)), platform::devicePath(inWorkingFolder(to)));
}

}  // namespace

void MainWindow::savePicture()
{
    _GlobalSystemSettings* s = m_pParams->getParams();
    // The live view crops before its frames reach the slot: they carry the zoom
    // already, as the screen shows it. Streamed frames are not zoomed, on the
    // screen neither. Other frames are zoomed here.
    const eGstreamerState mode = m_camera->mode();
    const QRect window = mode == eGSTStateLiveVideo || mode == eGSTStateStreaming ? QRect(0, 0, kFrameWidth, kFrameHeight)
                                                                                  : zoomWindow(m_camera->zoomStep());
    const QImage frame = copyNewestFrame().copy(window).scaledToWidth(kFrameWidth, Qt::FastTransformation);

    QImage picture = onBrandBase(frame, QImage::Format_RGB16);
    QPainter painter(&picture);
    painter.setPen(QPen(Qt::white, 2));
    // Each text lies on a dark band, so that it reads on a white picture as on a black one.
    const auto drawOnBand = [&painter](const QPoint& at, const QString& text) {
        if (text.isEmpty())
            return;
        const QRect ink = painter.fontMetrics().tightBoundingRect(text).translated(at);
        painter.fillRect(ink.adjusted(-3, -3, 3, 3), QColor(0, 0, 0, 180));
        painter.drawText(at, text);
    };
    painter.setFont(QFont(QStringLiteral("Arial"), 12));
    drawOnBand(kCableTextAt, m_live->cableLength());
    painter.setFont(QFont(QStringLiteral("Arial"), 14));
    drawOnBand(kDamageTextAt, m_live->damageDescription());
    if (s->bDateTimeStamp) {
        painter.setFont(QFont(QStringLiteral("Arial"), 12));
        const QDateTime now = QDateTime::currentDateTime();
        const QString stamp = now.toString(QStringLiteral("HH:mm")) + QLatin1Char(' ')
                              + now.toString(QStringLiteral("dd.MM.yyyy"));
        // A stamp wider than the room after its place moves left to end 8 pixels inside the picture.
        const int fromRight = picture.width() - 8 - painter.fontMetrics().horizontalAdvance(stamp);
        drawOnBand(QPoint(qMin(kTimeStampAt.x(), fromRight), kTimeStampAt.y()), stamp);
    }
    painter.end();

    // A picture the card did not take is neither logged nor numbered: the
    // operator is told that the card has a fault.
    if (!writeNumberedFile(QStringLiteral("jpg"), [&picture](QIODevice& file) { return picture.save(&file, "JPG"); })) {
        ask("confirmation_corrupt_sdcard.png", [this](bool) {
            if (g_MainState == eStateLiveSavingStill)
                ChangeMainState(eStateLive);
        });
        return;
    }
    UpdateLogFiles(eImageCapture, loggedLength(), inWorkingFolder(g_SavedFSInfo.currFileName), QString());
    m_live->showSaved(g_SavedFSInfo.currFileName, picture);
    ++g_SavedFSInfo.currDCIMIndex;
    ChangeMainState(eStateCaptureWindowEntry);
}

void MainWindow::DeleteFile(bool image, bool audio, std::function<void(bool)> done)
{
    const eMainStates asking = g_MainState;
    ask(image ? "confirmation_trashcan_picture.png" : "confirmation_trashcan_audio.png",
        [this, image, audio, asking, done = std::move(done)](bool confirmed) {
            // A card or USB event that took the screen meanwhile has the say.
            if (g_MainState != asking)
                return;
            done(confirmed && removeSelectedFile(image, audio));
        });
}

bool MainWindow::removeSelectedFile(bool image, bool audio)
{
    // A file already gone or never named is passed over. A video's first frame
    // and distance track go with it: a later video of the same number must not
    // show them.
    const bool listed = folderListed();
    if (image) {
        const QString file = platform::devicePath(inWorkingFolder(g_SavedFSInfo.currSelectedFile));
        QFile::remove(file);
        if (g_FileListing[size_t(g_selectedItemFileIndex)].isVideo) {
            QFile::remove(platform::devicePath(storedFirstFrame(g_SavedFSInfo.currSelectedFile)));
            QFile::remove(distanceTrackPath(file));
        }
    }
    if (audio && !g_SavedFSInfo.currSelectedAudioFile.isEmpty())
        QFile::remove(platform::devicePath(inWorkingFolder(g_SavedFSInfo.currSelectedAudioFile)));
    listChangedFiles({g_SavedFSInfo.currSelectedFile}, listed);
    // The log names what went: the note alone leaves the picture on the card.
    const QString& gone = image ? g_SavedFSInfo.currSelectedFile : g_SavedFSInfo.currSelectedAudioFile;
    UpdateLogFiles(eFileDelete, loggedLength(), inWorkingFolder(gone), QString());

    const int files = g_SavedFSInfo.nFilescurrRootDirectory;
    if (g_selectedItemFileIndex != 0 && g_selectedItemFileIndex == files)
        --g_selectedItemFileIndex;
    g_SavedFSInfo.currThumbnailPage = qint16(g_selectedItemFileIndex / kThumbnailsPerPage + 1);
    g_SavedFSInfo.NumberOfThumbnailPages = qint16((files - 1) / kThumbnailsPerPage + 1);
    return true;
}

// After a rescan the selection follows its file, wherever the list now holds it.
void MainWindow::selectListedFile(const QString& fileName)
{
    for (int index = 0; index < g_SavedFSInfo.nFilescurrRootDirectory; ++index) {
        if (g_FileListing[size_t(index)].fileName == fileName) {
            g_selectedItemFileIndex = index;
            g_SavedFSInfo.currThumbnailPage = qint16(index / kThumbnailsPerPage + 1);
            return;
        }
    }
}

void MainWindow::RenameFile()
{
    const sSnakeFileInfo& entry = g_FileListing[size_t(g_selectedItemFileIndex)];
    const QString baseName = entry.fileName.left(entry.fileName.lastIndexOf(QLatin1Char('.')));
    // No host may see the card while names change.
    ActivateMSDC(false);
    auto* keyboard = new keyboardWidget(baseName, QStringLiteral(":/keyboardwidget/keyboard_en.xml"), true, this);
    keyboard->setAttribute(Qt::WA_DeleteOnClose);
    keyboard->init(this);
    connect(keyboard, &QDialog::finished, this, [this, keyboard] {
        // A card or USB event that took the screen meanwhile has the say.
        if (g_MainState == eStatePlaybackRenameFile)
            renameSelectedFile(keyboard->returnableText);
        ActivateMSDC(true);
    });
    keyboard->open();
}

void MainWindow::renameSelectedFile(const QString& text)
{
    const sSnakeFileInfo& entry = g_FileListing[size_t(g_selectedItemFileIndex)];
    // The file's type, with its dot, stays: ".jpg", ".jpeg", ".avi".
    const QString fileType = entry.fileName.mid(entry.fileName.lastIndexOf(QLatin1Char('.')));
    // A name of blanks alone would leave only the file type: taken as cancelled.
    if (!text.trimmed().isEmpty()) {
        qDebug() << "New file name:" << text;
        const QString oldName = g_SavedFSInfo.currSelectedFile;
        const QString newName = text.trimmed() + fileType;
        const int meters = loggedLength();
        const bool listed = folderListed();
        // A picture whose rename failed keeps its note: the two stay together.
        const bool renamed = renameOnCard(oldName, newName);
        if (renamed) {
            UpdateLogFiles(eFileRename, meters, QString(), oldName + QStringLiteral(" -> ") + newName);
            if (entry.isVideo) {
                // A first frame under the new name is left from a deleted video.
                const QString renamedFrame = platform::devicePath(storedFirstFrame(newName));
                QFile::remove(renamedFrame);
                QFile::rename(platform::devicePath(storedFirstFrame(oldName)), renamedFrame);
                const QString renamedTrack = distanceTrackPath(newName);
                QFile::remove(platform::devicePath(inWorkingFolder(renamedTrack)));
                renameOnCard(distanceTrackPath(oldName), renamedTrack);
            } else if (entry.annotated) {
                const QString newNote = text.trimmed() + QStringLiteral(".wav");
                if (renameOnCard(g_SavedFSInfo.currSelectedAudioFile, newNote))
                    UpdateLogFiles(eFileRename, meters, QString(),
                                   g_SavedFSInfo.currSelectedAudioFile + QStringLiteral(" -> ") + newNote);
            }
        }
        listChangedFiles({oldName, newName}, listed);
        // Files of the same time are listed by name: the renamed one may have moved.
        if (renamed)
            selectListedFile(newName);
        displaySelectedThumbnail();
    }
}

void MainWindow::recoverWorkingFolder(const QString& chosen)
{
    // A unit cut off while writing may have left the log damaged or short of
    // the folder; the recordings' recovered stop rows come after their starts.
    reconcileLogFiles(chosen);
    const QString folder = g_SavedFSInfo.currRootDirectory;
    const QDir listing(platform::devicePath(folder));
    for (const QString& name : listing.entryList({QStringLiteral("*.avi"), QStringLiteral("*.AVI")}, QDir::Files)) {
        // The recording under way is unfinished by nature.
        if (m_camera->recordingOpen() && name == g_SavedFSInfo.currFileName)
            continue;
        const QString path = listing.filePath(name);
        if (!isUnfinishedRecording(path))
            continue;
        const RecordingRepair repair = repairRecording(path);
        if (repair.outcome != RecordingRepair::Repaired) {
            qDebug() << "Recording" << name << "stays unfinished:" << repair.reason;
            continue;
        }
        qDebug() << "Recording" << name << "repaired:" << repair.videoFrames << "frames," << repair.seconds << "s";
        const QImage first = firstVideoFrame(path);
        if (!first.isNull())
            first.save(platform::devicePath(storedFirstFrame(name)));
        OperationLog(folder).addRecovered(eVideoStop, loggedLength(), name);
    }
}
