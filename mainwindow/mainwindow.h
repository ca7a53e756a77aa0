#pragma once
// The one top-level window and owner of the run-time state: the screen layout,
// the timers, the main state and the previous state. Every screen change goes
// through ChangeMainState(); the state machine's entry actions show, hide,
// enable and re-iconise the widgets of the fixed layout.

#include "app/sleeper.h"
#include "mainwindow/mainstates.h"

#include <QElapsedTimer>
#include <QImage>
#include <QListWidgetItem>
#include <QMainWindow>

class QFileSystemWatcher;
class QTimer;
class params;
class Ui_MainWindow;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    void init();
    void ChangeMainState(eMainStates s);
    eMainStates mainState() const { return g_MainState; }

    void setGenericDelayTimer(unsigned short ms);
    void startGenericDelayTimer();
    void startPostGstreamerPlayTimer();
    quint16 elapsedTimePostGstreamerPlayExpired() const;
    void clearLiveVideoLabel();
    int enableRawEncoderDisplay();
    // Saves the newest camera frame with the live screen's texts as the next
    // numbered picture of the working folder.
    void savePicture();
    void ActivateMSDC(bool on);

Q_SIGNALS:
    void initShutdownTimer();
    void resetAutoShutdownTimer();
    void BusyIndicator(bool on);

public Q_SLOTS:
    void onProcessSystemShutdown();
    void onBusyIndicator(bool on);

private Q_SLOTS:
    void popUpExpired();
    void shutdownTimerExpired();
    void genericDelayTimerExpired();
    void onLogfileChanged(const QString& path);
    void onDirectoryChanged(const QString& path);

private:
    void MainStateMachine();
    void replaceFactoryHotspotPassphrase();

    Ui_MainWindow* ui = nullptr;
    QTimer* imageTimer = nullptr;
    QTimer* systemCheckTimer = nullptr;
    QTimer* popUpTimer = nullptr;
    QTimer* shutdownTimer = nullptr;
    QTimer* recordAudioTimer = nullptr;
    QFileSystemWatcher* messagelogWatcher = nullptr;
    QImage tmpQimage;
    int nFrame = 0;
    eMainStates g_MainState = eStateLive;
    eMainStates g_prevMainState = eStateLive;
    QListWidgetItem g_ListItemArray[12];
    int g_selectedItemFileIndex = 0;
    params* m_pParams = nullptr;
    qint16 m_i2cRetries = 0;
    QTimer* genericDelayTimer = nullptr;
    QElapsedTimer elapsedTimePostGstreamerPlaying;
    Sleeper delay;
};
