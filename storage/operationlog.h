#pragma once
// The operation log of the working folder: a web page <name>.html, opened from the
// card in a browser, with its assets in ".html_assets", and a plain-text twin
// <name>.txt. Each capture, video start and stop, deletion, rename and damage
// description change adds one row to the page and one line to the text.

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

// Copies the page's eleven assets into <working folder>/.html_assets; files that
// are there already are kept.
void createHTMLAssets();

// Makes the log page of the working folder from the template. `folder` is what
// CreateDCIMStructure received: empty for the dated default folder.
void createLogHTMLlog(QString folder);

// Appends one entry. `length` is the cable length as the screen shows it, in
// hundredths of its unit (negative behind the point of a reset), `path` the
// full path of the file concerned (empty for a damage description change),
// `extra` the "old -> new" of a rename or the damage description. Without a
// readable and writable page nothing is logged. The page links only to files on
// the card: after a rename the file's earlier rows link to its new name, after a
// delete they are text; the page is then written anew as a whole. The text only
// grows.
void UpdateLogFiles(eLogFileOperation op, int length, QString path, QString extra);
