#include "damagecatelog.h"

#include "dialogs/confirmationbox.h"
#include "dialogs/keyboardwidget.h"
#include "platform/profile.h"
#include "platform/symlinks.h"
#include "settings/params.h"
#include "ui_damagecatelog.h"

#include <QDebug>
#include <QFile>
#include <QSaveFile>
#include <QStringView>
#include <QTextStream>

namespace {

// A description is shown on one button of the list and typed on the
// on-screen keyboard; a factory catalogue holds about fifteen, none longer
// than 80 characters. The limits are far above that and keep a damaged file
// from making the list slow to open and to touch.
constexpr int kMaxEntries = 1000;
constexpr int kMaxEntryLength = 500;

// Reads the next line into `entry`, in pieces of at most kMaxEntryLength
// characters, so that a huge line is never held whole. A longer line is no
// description: it is skipped to its end and `entry` left empty. False at the
// end of the catalogue.
bool readEntry(QTextStream& in, QString* entry)
{
    if (!in.readLineInto(entry, kMaxEntryLength))
        return false;
    if (entry->size() < kMaxEntryLength)
        return true;
    // A full piece is the whole line when the piece after it is empty.
    QString rest;
    while (in.readLineInto(&rest, kMaxEntryLength) && !rest.isEmpty()) {
        entry->clear();
        if (rest.size() < kMaxEntryLength)
            break;
    }
    return true;
}

// Removes the first line of `text` whose whole content is `line`, together
// with its line feed. False when there is no such line.
bool removeFirstLine(QString& text, const QString& line)
{
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        if (QStringView(text).sliced(start, end - start) == line) {
            text.remove(start, end - start + (end < text.size() ? 1 : 0));
            return true;
        }
        start = end + 1;
    }
    return false;
}

}  // namespace

DamageCatelog::DamageCatelog(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , ui(new Ui_DamageCatelog)
{
    ui->setupUi(this);
}

DamageCatelog::~DamageCatelog()
{
    delete ui;
}

void DamageCatelog::init()
{
    ui->btn_DamageCatelog_DeleteItem->setEnabled(false);
    m_pParams = params::getInstance();
    populateDamageCatelogListWidget();
}

QString DamageCatelog::catalogueFile() const
{
    return platform::devicePath(m_pParams->getParams()->damageCatelog_filename);
}

// Every non-empty line of the catalogue becomes an item, spaces and all, up
// to the first kMaxEntries.
void DamageCatelog::populateDamageCatelogListWidget()
{
    ui->listW_DamageCatelog->clear();
    QFile file(catalogueFile());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug() << file.errorString();
        return;
    }
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    QString line;
    while (ui->listW_DamageCatelog->count() < kMaxEntries && readEntry(in, &line)) {
        if (!line.isEmpty())
            ui->listW_DamageCatelog->addItem(line);
    }
}

void DamageCatelog::on_listW_DamageCatelog_itemSelectionChanged()
{
    ui->btn_DamageCatelog_DeleteItem->setEnabled(true);
}

// The typed description goes at the end of the catalogue, which is made if it
// does not exist yet.
void DamageCatelog::on_btn_DamageCatelog_AddItem_clicked()
{
    keyboardWidget keyboard(QString(), m_pParams->getParams()->keyboardMap_filename, false, this);
    keyboard.init(nullptr);
    keyboard.exec();
    if (keyboard.returnableText.isEmpty())
        return;

    QFile file(catalogueFile());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        qDebug() << file.errorString();
        return;
    }
    file.write((keyboard.returnableText.trimmed() + QLatin1Char('\n')).toUtf8());
    file.close();
    populateDamageCatelogListWidget();
}

void DamageCatelog::on_btn_DamageCatelog_DeleteItem_clicked()
{
    const QList<QListWidgetItem*> selected = ui->listW_DamageCatelog->selectedItems();
    if (!selected.isEmpty()) {
        ConfirmationBox confirmation(QPixmap(QStringLiteral(":/MyGraphicResources/graphics/confirmation_trashcan.png")),
                                     this);
        confirmation.exec();
        if (confirmation.returnStatus)
            deleteLine(selected.first()->text());
    }
    ui->btn_DamageCatelog_DeleteItem->setEnabled(false);
}

// The catalogue is written beside itself and renamed over the old one, so a
// power cut during the delete leaves either the old catalogue or the new. A
// link in its place is replaced by the catalogue, not written through.
void DamageCatelog::deleteLine(const QString& line)
{
    QFile file(catalogueFile());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug() << file.errorString();
        return;
    }
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    if (removeFirstLine(text, line) && platform::removeSymLink(file.fileName())) {
        QSaveFile rewritten(file.fileName());
        if (!rewritten.open(QIODevice::WriteOnly | QIODevice::Text) || rewritten.write(text.toUtf8()) < 0
            || !rewritten.commit())
            qDebug() << rewritten.errorString();
    }
    populateDamageCatelogListWidget();
}

void DamageCatelog::on_btn_DamageCatelog_RemovedDamageNotation_clicked()
{
    returnValue = true;
    returnDamageDescription.clear();
    close();
}

// Only a line the operator touched counts: the list makes its first line
// current, unselected, when it takes the focus as the dialog opens.
void DamageCatelog::on_btn_DamageCatelog_Confirm_clicked()
{
    QListWidgetItem* current = ui->listW_DamageCatelog->currentItem();
    if (current && !current->isSelected())
        current = nullptr;
    returnValue = current != nullptr;
    if (current)
        returnDamageDescription = current->text();
    close();
}

void DamageCatelog::on_btn_DamageCatelog_Cancel_clicked()
{
    returnValue = false;
    returnDamageDescription.clear();
    close();
}
