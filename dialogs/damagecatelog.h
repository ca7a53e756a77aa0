#pragma once
// The damage catalogue: the descriptions of the device language, one per line
// of the catalogue file, from which the operator picks the one to show. Lines
// are added with the on-screen keyboard and deleted after a confirmation; the
// file lives in the unit's own storage and outlasts restarts.

#include <QDialog>
#include <QString>

class Ui_DamageCatelog;
class params;

class DamageCatelog : public QDialog {
    Q_OBJECT

public:
    explicit DamageCatelog(QWidget* parent);
    ~DamageCatelog() override;

    void init();

    // The chosen description; empty asks the caller to remove the one shown.
    QString returnDamageDescription;
    // True when the caller is to apply returnDamageDescription.
    bool returnValue = false;

private Q_SLOTS:
    void on_listW_DamageCatelog_itemSelectionChanged();
    void on_btn_DamageCatelog_AddItem_clicked();
    void on_btn_DamageCatelog_DeleteItem_clicked();
    void on_btn_DamageCatelog_RemovedDamageNotation_clicked();
    void on_btn_DamageCatelog_Confirm_clicked();
    void on_btn_DamageCatelog_Cancel_clicked();

private:
    void populateDamageCatelogListWidget();
    // Removes the first catalogue line that is exactly `line`.
    void deleteLine(const QString& line);
    // The catalogue file of the device language where the running profile keeps it.
    QString catalogueFile() const;

    Ui_DamageCatelog* ui = nullptr;
    params* m_pParams = nullptr;
};
