#include "fileexplorer.h"

#include "dialogs/confirmationbox.h"
#include "dialogs/keyboardwidget.h"
#include "platform/commandrunner.h"
#include "platform/profile.h"
#include "platform/symlinks.h"
#include "storage/dcim.h"
#include "ui_fileexplorer.h"

#include <QDate>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QList>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

const QString kFolderNameLayout = QStringLiteral(":/keyboardwidget/keyboard_en.xml");

void syncCard()
{
    platform::runCommand(QStringLiteral("sync"), {}, platform::ErrorOutput::Drop, platform::kCardFlushLimit);
}

QString todaysFolder()
{
    return kProductFolder + QLatin1Char('/') + QDate::currentDate().toString(QStringLiteral("ddMMyyyy"));
}

bool folderExists(const QString& unitPath)
{
    return !unitPath.isEmpty() && QFileInfo(platform::devicePath(unitPath)).isDir();
}

// Today's folder, made with its structure when it is missing: the caller takes
// it as the working folder, and a capture into a missing folder fails.
QString existingTodaysFolder()
{
    if (!folderExists(todaysFolder()))
        CreateDCIMStructure(QString());
    return todaysFolder();
}

// The unit's path of a folder the tree shows (it shows the mapped DCIM folder).
QString unitPathOf(const QString& hostPath)
{
    const QString hostPictureRoot = platform::devicePath(kPictureRoot);
    if (hostPath == hostPictureRoot || hostPath.startsWith(hostPictureRoot + QLatin1Char('/')))
        return kPictureRoot + hostPath.mid(hostPictureRoot.size());
    return hostPath;
}

// A name that would make no new folder, or one somewhere else, is refused.
bool isFolderName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/'));
}

bool writeWhole(const QString& path, const QByteArray& content)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.commit();
}

// The page with the folder's name N replaced by M where the page names its
// folder: the title, the heading and the head's meta values. Elsewhere a short
// name would hit markup ("a" in <html lang=...>) or logged file names.
QString renamedInPage(const QString& page, const QString& oldName, const QString& newName)
{
    static const QRegularExpression namingFields(QStringLiteral(R"((<title>|<h1>|content=")([^<"]*)(?=</title>|</h1>|"))"));
    const QString oldText = oldName.toHtmlEscaped();
    const QString newText = newName.toHtmlEscaped();
    QString renamed;
    qsizetype copied = 0;
    for (QRegularExpressionMatchIterator fields = namingFields.globalMatch(page); fields.hasNext();) {
        const QRegularExpressionMatch field = fields.next();
        renamed += QStringView(page).mid(copied, field.capturedStart(2) - copied);
        renamed += field.captured(2).replace(oldText, newText);
        copied = field.capturedEnd(2);
    }
    renamed += QStringView(page).mid(copied);
    return renamed;
}

// Gives the folder at the host path `folder` (named N) the name `newName` (M),
// with its log: N is replaced by M in the page N.html, N.txt and N.html become
// M.txt and M.html, then the folder is renamed. A step that fails undoes the
// ones before it, so the folder and its log keep matching names. A link in the
// place of a log file, old name or new, is no log of the folder: it is removed,
// so nothing is read, written or moved through it.
void renameFolderWithLogs(const QString& folder, const QString& newName)
{
    const QFileInfo folderInfo(folder);
    const QString oldName = folderInfo.fileName();
    const QString target = folderInfo.absolutePath() + QLatin1Char('/') + newName;
    const QFileInfo targetInfo(target);
    if (targetInfo.exists() || targetInfo.isSymLink()) {
        qDebug() << "Folder name in use: " << unitPathOf(target);
        return;
    }

    for (const QString& name : {oldName, newName}) {
        for (const QLatin1String extension : {QLatin1String(".txt"), QLatin1String(".html")}) {
            if (!platform::removeSymLink(folder + QLatin1Char('/') + name + extension))
                return;
        }
    }

    const QString page = folder + QLatin1Char('/') + oldName + QStringLiteral(".html");
    QByteArray originalPage;
    bool pageRewritten = false;
    QFile pageFile(page);
    if (pageFile.open(QIODevice::ReadOnly)) {
        originalPage = pageFile.readAll();
        pageFile.close();
        pageRewritten = writeWhole(page, renamedInPage(QString::fromUtf8(originalPage), oldName, newName).toUtf8());
    }

    struct Move {
        QString from;
        QString to;
    };
    QList<Move> moved;
    const auto undo = [&] {
        for (auto move = moved.crbegin(); move != moved.crend(); ++move)
            QFile::rename(move->to, move->from);
        if (pageRewritten)
            writeWhole(page, originalPage);
    };

    for (const QLatin1String extension : {QLatin1String(".txt"), QLatin1String(".html")}) {
        const Move move{folder + QLatin1Char('/') + oldName + extension,
                        folder + QLatin1Char('/') + newName + extension};
        if (!QFileInfo::exists(move.from))
            continue;
        if (!QFile::rename(move.from, move.to)) {
            qDebug() << "Failed to rename log file" << move.from;
            undo();
            return;
        }
        moved.append(move);
    }

    // The rename never replaces an entry that appeared since the check above.
    if (!QDir().rename(folder, target)) {
        qDebug() << "Failed to rename folder";
        undo();
    }
}

}  // namespace

FileExplorer::FileExplorer(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , ui(new Ui_FileExplorer)
{
    ui->setupUi(this);
}

FileExplorer::~FileExplorer()
{
    delete ui;
}

void FileExplorer::init(QObject* notifier)
{
    if (m_pObject && m_pObject != notifier)
        disconnect(m_pObject, SIGNAL(SDCardRemoved()), this, SLOT(onSDCardRemoved()));
    m_pObject = notifier;
    if (notifier)
        connect(notifier, SIGNAL(SDCardRemoved()), this, SLOT(onSDCardRemoved()), Qt::UniqueConnection);

    // A fresh model for each use: the tree starts without a selection.
    QFileSystemModel* previous = listFolders;
    listFolders = new QFileSystemModel(this);
    // A link is no folder of the card: a card's file system has none, and
    // files chosen into one would go wherever it points.
    listFolders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    const QString pictureRoot = platform::devicePath(kPictureRoot);
    listFolders->setRootPath(pictureRoot);
    ui->tView_Folders->setModel(listFolders);
    ui->tView_Folders->setRootIndex(listFolders->index(pictureRoot));
    for (int column = 1; column < listFolders->columnCount(); ++column)
        ui->tView_Folders->hideColumn(column);
    delete previous;

    disableFolderChanges();
}

void FileExplorer::setData(QString folder)
{
    returnableText = folder;
    initialFolder = folder;
}

QString FileExplorer::selectedFolder() const
{
    const QModelIndexList selected = ui->tView_Folders->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return QString();
    return unitPathOf(listFolders->filePath(selected.first()));
}

QString FileExplorer::askFolderName(const QString& startText)
{
    keyboardWidget keyboard(startText, kFolderNameLayout, true, this);
    keyboard.init(m_pObject);
    keyboard.exec();
    return keyboard.returnableText.trimmed();
}

void FileExplorer::disableFolderChanges()
{
    ui->btn_RenameFolder->setEnabled(false);
    ui->btn_DeleteFolder->setEnabled(false);
}

// The product folder itself can neither be renamed nor deleted.
void FileExplorer::on_tView_Folders_clicked(const QModelIndex& index)
{
    returnableText = unitPathOf(listFolders->filePath(index));
    qDebug() << "Change to: " << returnableText;
    const bool changeable = returnableText != kProductFolder;
    ui->btn_RenameFolder->setEnabled(changeable);
    ui->btn_DeleteFolder->setEnabled(changeable);
}

// The new folder becomes the working folder with its thumbnails and log page.
void FileExplorer::on_btn_NewFolder_clicked()
{
    QString parent = selectedFolder();
    if (parent.isEmpty())
        parent = kProductFolder;
    qDebug() << "Current Path: " << parent;

    const QString name = askFolderName(QString());
    if (name.isEmpty())
        return;
    if (!isFolderName(name)) {
        qDebug() << "Refused folder name: " << name;
        return;
    }
    const QString folder = parent + QLatin1Char('/') + name;
    QDir().mkdir(platform::devicePath(folder));
    CreateDCIMStructure(folder);
    syncCard();
}

void FileExplorer::on_btn_RenameFolder_clicked()
{
    const QString folder = selectedFolder();
    if (!folder.isEmpty() && folder != kProductFolder) {
        qDebug() << "Current Path: " << folder;
        const QString oldName = folder.section(QLatin1Char('/'), -1);
        const QString newName = askFolderName(oldName);
        if (isFolderName(newName)) {
            qDebug() << "Cur Path: " << folder;
            qDebug() << "New Path: " << folder.section(QLatin1Char('/'), 0, -2) + QLatin1Char('/') + newName;
            renameFolderWithLogs(platform::devicePath(folder), newName);
            syncCard();
        } else if (!newName.isEmpty()) {
            qDebug() << "Refused folder name: " << newName;
        }
    }
    disableFolderChanges();
}

void FileExplorer::on_btn_DeleteFolder_clicked()
{
    const QString folder = selectedFolder();
    if (!folder.isEmpty() && folder != kProductFolder) {
        qDebug() << "Delete: " << folder;
        ConfirmationBox confirmation(QPixmap(QStringLiteral(":/MyGraphicResources/graphics/confirmation_trashcan.png")),
                                     this);
        confirmation.exec();
        if (confirmation.returnStatus) {
            qDebug() << "Deleting: " << folder;
            removeDir(folder);
        }
    }
    disableFolderChanges();
}

// Files go only into folders below the product folder: the product folder
// itself and anything outside it stand for today's folder.
void FileExplorer::on_btn_Confirm_clicked()
{
    returnableText = selectedFolder();
    if (returnableText == kProductFolder)
        qDebug() << "Found path in root of DCIM or in home/root -- redirect!";
    if (!returnableText.startsWith(kProductFolder + QLatin1Char('/')))
        returnableText = existingTodaysFolder();
    qDebug() << returnableText;
    accept();
}

void FileExplorer::on_btn_Cancel_clicked()
{
    reject();
}

// The starting folder, unless it was renamed or deleted meanwhile.
void FileExplorer::reject()
{
    returnableText = folderExists(initialFolder) ? initialFolder : existingTodaysFolder();
    QDialog::reject();
}

// The keyboard closes itself on the same signal; a question still open is
// answered with no.
void FileExplorer::onSDCardRemoved()
{
    returnableText.clear();
    for (QDialog* dialog : findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) {
        if (dialog->isVisible())
            dialog->reject();
    }
    if (isVisible())
        QDialog::reject();
}
