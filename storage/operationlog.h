#pragma once
// The operation log of a folder on the card: a web page <name>.html, opened from
// the card in a browser, with its assets in ".html_assets", and a plain-text twin
// <name>.txt. Each capture, video start and stop, deletion, rename and damage
// description change adds one row to the page and one line to the text.

#include <QList>
#include <QString>
#include <QtGlobal>

enum eLogFileOperation : qint32 {
    eImageCapture = 0,
    eVideoStart = 1,
    eVideoStop = 2,
    eFileDelete = 3,
    eFileRename = 4,
    eDamageCatelogChange = 5
};

// The log of one folder on the card, named by its path on the unit.
class OperationLog {
public:
    explicit OperationLog(QString folder);

    // Copies the page's eleven assets into <folder>/.html_assets; files that
    // are there already are kept.
    void createAssets() const;
    // Makes the page from the template, or fills in the one there; a dated
    // default folder is titled with today's date.
    void createPage(bool datedDefault) const;
    // Appends one entry. `length` is the cable length as the screen shows it,
    // in hundredths of its unit (negative behind the point of a reset),
    // `fileName` the file concerned (empty for a damage description change),
    // `extra` the "old -> new" of a rename or the damage description. Without
    // a readable and writable page nothing is logged. The page links only to
    // files in the folder: after a rename the file's earlier rows link to its
    // new name, after a delete they are text; the page is then written anew as
    // a whole. The text only grows.
    void add(eLogFileOperation op, int length, const QString& fileName, QString extra) const;
    // An entry that the unit makes after the fact, for an operation whose own
    // entry a power cut or a pulled card prevented: its subject says
    // "(recovered)".
    void addRecovered(eLogFileOperation op, int length, const QString& fileName) const;
    // Brings the log back to the folder after the unit was cut off while
    // writing it: a missing page is made as createPage() makes it, a page whose
    // table end is damaged keeps its readable rows and gets its end again, the
    // page and the text each get the entries only the other has, and a picture
    // or video of the folder that no row links to gets a row and a line whose
    // subject says "(recovered)", with the file's time and no cable length
    // ("---.--"). Marked-up copies (KOLV0007_093015.jpg) are never logged and
    // get none. Whole rows and lines stay as they were (a half-written last
    // line goes; the page gives its entry back); a changed page or text is
    // written beside it and renamed over it.
    void reconcile(bool datedDefault) const;

    // One line of the text as read back: the subject is the file, the rename's
    // "old -> new" or the damage description, with " (recovered)" as written.
    struct Entry {
        eLogFileOperation op;
        int length;  // hundredths, as add() took it
        QString time;
        QString subject;
    };
    // The text's entries, oldest first; lines of no known form are passed over.
    QList<Entry> entries() const;

private:
    void add(eLogFileOperation op, int length, const QString& fileName, QString extra, bool recovered) const;
    // The unit's path of the log files without the extension.
    QString base() const;

    QString m_folder;
};

// The working folder's log: its assets and its page. `folder` is what
// CreateDCIMStructure received: empty for the dated default folder.
void createHTMLAssets();
void createLogHTMLlog(QString folder);
// OperationLog::reconcile() of the working folder, `folder` as for createLogHTMLlog.
void reconcileLogFiles(QString folder);

// One entry in the log of the folder `path` lies in, or, without a path (a
// damage description, a rename), of the working folder.
void UpdateLogFiles(eLogFileOperation op, int length, QString path, QString extra);
