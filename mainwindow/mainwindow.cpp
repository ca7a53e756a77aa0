#include "mainwindow.h"

#include "mainwindow/browserscreen.h"
#include "mainwindow/editorscreen.h"
#include "mainwindow/livescreen.h"
#include "mainwindow/playbackmarks.h"
#include "mainwindow/selecteditemscreen.h"
#include "mainwindow/statuspicturescreen.h"
#include "mainwindow/toolspage.h"

#include "dialogs/editorscene.h"
#include "media/frameslot.h"
#include "media/gst_audioplayback.h"
#include "media/gst_audiorecord.h"
#include "media/gst_videoinput.h"
#include "media/mediastart.h"
#include "media/gst_videoplayback.h"
#include "hardware/hardware.h"
#include "platform/commandrunner.h"
#include "platform/gstplatform.h"
#include "platform/profile.h"
#include "settings/params.h"
#include "storage/dcim.h"
#include "storage/eventlog.h"
#include "storage/kernelmessages.h"
#include "ui_mainwindow.h"
#include "unitsecrets.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>

namespace {

constexpr int kPopUpMs = 1000;
constexpr int kShutdownDelayMs = 3000;
constexpr int kRecordAudioTickMs = 250;
constexpr int kFrameTickMs = 40;
constexpr int kSystemCheckMs = 200;

}  // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent, Qt::FramelessWindowHint)
{
    if (platform::applicationOwnsTheScreen())
        setWindowState(Qt::WindowFullScreen);
    ui = new Ui_MainWindow;
    ui->setupUi(this);
    m_tools = std::make_unique<ToolsPage>(*ui);
}

MainWindow::~MainWindow()
{
    // A report under way stops before the window goes.
    cancelFolderReport();
    if (m_reportThread)
        m_reportThread->wait();
    // The pipelines stop before what they draw into goes. The camera, a child
    // of the window, goes after this body, and its web clients leave with it:
    // what it tells then must not reach a window that is half gone.
    if (m_camera) {
        disconnect(m_camera, nullptr, this, nullptr);
        m_camera->release();
    }
    gst_StopVideoFilePipeline();
    gst_StopAudioPlaybacking();
    delete ui;
}

void MainWindow::init()
{
    // Live view starts first: its first frame is on its way while the unit's
    // commands and the screens below are set up. What it records and streams
    // is set once the settings are read.
    media::startMedia();
    // Allocated by GStreamer's start already: this only sets the slots' order
    // for a new window.
    allocateFrameSlots();
    platform::setDisplayPlane(ui->labelInputVideo);
    gst_AudioRecordPipeline();

    m_camera = new CameraPipeline(this);
    connect(m_camera, &CameraPipeline::failed, this, &MainWindow::onCameraFailed);
    connect(m_camera, &CameraPipeline::recordingFailed, this, &MainWindow::onRecordingFailed);
    connect(m_camera, &CameraPipeline::recordingFinished, this, &MainWindow::onRecordingFinished);
    // The auto power-off waits while the unit works untouched.
    const auto holdAutoShutdown = [this] {
        Q_EMIT autoShutdownHeld(g_MainState == eStateUsbActive || g_MainState == eStateLiveSavingMovie
                                || m_camera->streamClients() > 0);
    };
    connect(this, &MainWindow::mainStateChanged, this, holdAutoShutdown);
    connect(m_camera, &CameraPipeline::streamClientsChanged, this, holdAutoShutdown);
    m_camera->showView();

    platform::runCommand(QStringLiteral("amixer"), {QStringLiteral("set"), QStringLiteral("Headphone"), QStringLiteral("127")});

    m_pParams = params::getInstance();
    m_pParams->load();
    // The screen starts as bright as it was left.
    SetLCDBrightness(char(m_pParams->getParams()->LCDBacklightValue));
    m_pParams->GetKernelInformation();
    enableRawEncoderDisplay();

    replaceFactoryHotspotPassphrase();
    m_pParams->configureWifi();

    _GlobalSystemSettings* s = m_pParams->getParams();

    mainScene = new editorScene(this);
    m_live = std::make_unique<LiveScreen>(*ui);
    m_browser = std::make_unique<BrowserScreen>(*ui);
    m_item = std::make_unique<SelectedItemScreen>(*ui);
    connect(&m_item->marks(), &PlaybackMarks::markTouched, this, &MainWindow::seekToMark);
    connect(m_tools->folderReportButton(), &QPushButton::clicked, this, &MainWindow::makeFolderReport);
    connect(this, &MainWindow::SDCardRemoved, this, &MainWindow::cancelFolderReport);
    m_editor = std::make_unique<EditorScreen>(*ui, mainScene);
    m_statusPicture = std::make_unique<StatusPictureScreen>(*ui);
    // Only live view is up at start; the busy picture, the saving box and the
    // progress bar come when there is something to show.
    for (Screen* screen : std::initializer_list<Screen*>{m_tools.get(), m_browser.get(), m_item.get(), m_editor.get(), m_live.get()})
        screen->leave();
    for (QWidget* hidden : {static_cast<QWidget*>(ui->frm_saving_information), static_cast<QWidget*>(ui->lbl_BusyIcon),
                            static_cast<QWidget*>(ui->pb_Waiting)})
        hidden->hide();
    showScreen(m_live.get());
    m_live->showHotspotIndicator(s->bWIFIHotSpotActive);
    m_live->showLamp(QStringLiteral("%1/10").arg(m_head.lampStep()));

    // The capture and card buttons wait for the periodic check to find a card.
    nFrame = 0;
    SDCardInfo.statechanged = 1;
    m_live->setCardButtonsEnabled(false);
    m_tools->setCardButtonsEnabled(false);

    SetImagerLEDBrightness(CameraHead::lowestLampDriveValue());

    imageTimer = new QTimer(this);
    imageTimer->setInterval(kFrameTickMs);
    connect(imageTimer, &QTimer::timeout, this, &MainWindow::doNextFrame);
    systemCheckTimer = new QTimer(this);
    systemCheckTimer->setInterval(kSystemCheckMs);
    connect(systemCheckTimer, &QTimer::timeout, this, &MainWindow::systemCheck);
    popUpTimer = new QTimer(this);
    popUpTimer->setSingleShot(true);
    popUpTimer->setInterval(kPopUpMs);
    connect(popUpTimer, &QTimer::timeout, this, &MainWindow::popUpExpired);
    shutdownTimer = new QTimer(this);
    shutdownTimer->setSingleShot(true);
    shutdownTimer->setInterval(kShutdownDelayMs);
    connect(shutdownTimer, &QTimer::timeout, this, &MainWindow::shutdownTimerExpired);
    recordAudioTimer = new QTimer(this);
    recordAudioTimer->setInterval(kRecordAudioTickMs);
    recordAudioTimer->setTimerType(Qt::PreciseTimer);
    connect(recordAudioTimer, &QTimer::timeout, this, &MainWindow::onRecordAudioTimerExpired);

    connect(this, &MainWindow::BusyIndicator, this, &MainWindow::onBusyIndicator, Qt::DirectConnection);
    connect(mainScene, &editorScene::ClearPictureEditorButtons, this, &MainWindow::onClearPictureEditorButtons);

    Q_EMIT initShutdownTimer();

    m_camera->setSoundRecorded(s->bMicrophoneActive);
    m_camera->setStreamingAddress(s->WIFIipAddr);
    m_camera->setClockShown(s->bDateTimeStamp);
    // Each player marks its end first, then the window leaves the playing screen.
    connect(videoPlaybackPipeline(), &Pipeline::finished, this, &MainWindow::onVideoPlayedToEnd);
    connect(audioPlaybackPipeline(), &Pipeline::finished, this, &MainWindow::onNotePlayedToEnd);

    m_head.detect();
    UpdateMenuSystemInformation();
    qDebug() << "eventlog last location" << eventLogSize();
    UpdateEventLog(eEventBoot, QStringLiteral("System boot"));

    auto* kernelMessages = new KernelMessages(this);
    connect(kernelMessages, &KernelMessages::linesAdded, this, &MainWindow::onKernelMessages);
    kernelMessages->start();

    systemCheckTimer->start();

    g_prevMainState = g_MainState;
    g_MainState = eStateLive;
    MainStateMachine();
}

// A unit still on the factory passphrase gets one of its own: the fixed prefix
// followed by the last six characters of its Wi-Fi hardware address. Without
// wlan0 that address is unknown, and the factory passphrase stays until a
// start that finds it.
void MainWindow::replaceFactoryHotspotPassphrase()
{
    const _GlobalSystemSettings* s = m_pParams->getParams();
    if (!s->WIFIHotSpotPW.contains(unitsecrets::factoryWifiPassphrase()) || s->WIFImacAddress.isEmpty())
        return;
    m_pParams->SetWIFIHotspotPW(s->WIFIHotSpotPW, unitsecrets::wifiPassphrasePrefix() + s->WIFImacAddress.right(6));
}

void MainWindow::showScreen(Screen* next)
{
    if (m_screen == next)
        return;
    if (m_screen)
        m_screen->leave();
    m_screen = next;
    next->enter();
}

// Called outside a transition, this returns only after `s` has been entered. Called from an entry
// action it just queues: if the action of state A asks for B and then C, it runs to its end, and
// the outer call's loop enters B and then C. Code after such a nested call still runs in the old
// state.
void MainWindow::ChangeMainState(eMainStates s)
{
    m_pendingStates.enqueue(s);
    if (m_inTransition)
        return;
    // Set before the signal is emitted, so a slot of mainStateChanged that asks for another state
    // is queued as well.
    m_inTransition = true;
    while (!m_pendingStates.isEmpty()) {
        // Updated for each queued state, so with A, B and C in a row the action of C sees B as the
        // previous state, not A.
        g_prevMainState = g_MainState;
        g_MainState = m_pendingStates.dequeue();
        Q_EMIT mainStateChanged(g_MainState);
        MainStateMachine();
    }
    m_inTransition = false;
}

// Drawn at once: the work it announces keeps the event loop busy.
void MainWindow::onBusyIndicator(bool on)
{
    ui->lbl_BusyIcon->setVisible(on);
    if (on)
        ui->lbl_BusyIcon->repaint();
}

// One timer ends both pauses: the one after a still picture and the one before
// an edited picture is saved. A screen that took over meanwhile (a card event,
// a USB host, a failed camera) keeps the screen: nothing is saved, and only the
// left column that the still picture's pause disabled is given back.
void MainWindow::popUpExpired()
{
    switch (g_MainState) {
    case eStateCaptureWindowEntry:
        ChangeMainState(eStateCaptureWindowExit);
        break;
    case eStatePlaybackEditSaveImage:
        ChangeMainState(eStatePlaybackEditSaveImageExit);
        break;
    case eStateVideoInputPipelineFailure:
        break;
    default:
        m_live->setLeftColumnEnabled(true);
        break;
    }
}

void MainWindow::shutdownTimerExpired()
{
    onProcessSystemShutdown();
}
