#pragma once
// The folder explorer: the folders below DCIM on the card as a tree, in which
// the operator chooses the working folder and creates, renames and deletes
// folders. A renamed folder takes its operation log along. The caller runs
// init(), setData() and exec() for each use and then reads returnableText, a
// folder below the product folder, or empty after the card was removed.

#include <QDialog>
#include <QModelIndex>
#include <QPointer>
#include <QString>

class QFileSystemModel;
class Ui_FileExplorer;

class FileExplorer : public QDialog {
    Q_OBJECT

public:
    explicit FileExplorer(QWidget* parent);
    ~FileExplorer() override;

    // `notifier`'s SDCardRemoved() closes the dialog and any keyboard or question
    // it has open; it may be null.
    void init(QObject* notifier);
    // The folder the dialog starts from: returned unless the operator chooses another.
    void setData(QString folder);

    // The folder handed back, in the unit's own paths.
    QString returnableText;

public Q_SLOTS:
    void onSDCardRemoved();
    // Every way out other than confirm and card removal (the cancel button, the
    // Escape key, closing the window) cancels.
    void reject() override;

private Q_SLOTS:
    void on_tView_Folders_clicked(const QModelIndex& index);
    void on_btn_NewFolder_clicked();
    void on_btn_RenameFolder_clicked();
    void on_btn_DeleteFolder_clicked();
    void on_btn_Confirm_clicked();
    void on_btn_Cancel_clicked();

private:
    // The folder selected in the tree, in the unit's own paths; empty without one.
    QString selectedFolder() const;
    // Runs the keyboard for a folder name; the typed name trimmed, empty when
    // cancelled.
    QString askFolderName(const QString& startText);
    void disableFolderChanges();

    Ui_FileExplorer* ui = nullptr;
    QFileSystemModel* listFolders = nullptr;
    QString initialFolder;
    QPointer<QObject> m_pObject;
};
