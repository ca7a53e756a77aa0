#pragma once
// The one top-level window and owner of the run-time state: the screens of the
// fixed layout, the timers, the camera pipeline, the main state and the
// previous state. Every state change goes through ChangeMainState(); the state
// machine's entry actions enter a screen and tell it what to show.
// Transitions are queued: an entry action that asks for another state returns
// first, and the next entry runs after it.

#include "dialogs/fileexplorer.h"
#include "hardware/cablecounter.h"
#include "hardware/camerahead.h"
#include "mainwindow/mainstates.h"
#include "storage/distancetrack.h"

#include <QElapsedTimer>
#include <QImage>
#include <QMainWindow>
#include <QQueue>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class BrowserScreen;
class CameraPipeline;
class EditorScreen;
class LiveScreen;
class Screen;
class SelectedItemScreen;
class StatusPictureScreen;
class ToolsPage;
class QThread;
class QTimer;
class params;
class Ui_MainWindow;
class editorScene;
enum eMode : int;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    void init();
    // Enters state `s`, or, while an entry action runs, queues it to be
    // entered once that action has returned.
    void ChangeMainState(eMainStates s);
    eMainStates mainState() const { return g_MainState; }
    eCaptureModes captureMode() const { return m_captureMode; }
    CameraPipeline& camera() const { return *m_camera; }
    CableCounter& cable() { return m_cable; }
    CameraHead& cameraHead() { return m_head; }

    int enableRawEncoderDisplay();
    // Saves the newest camera frame with the live screen's texts as the next
    // numbered picture of the working folder.
    void savePicture();
    // Saves the editor's marked-up picture as a new file beside its source
    // and gives its name (and, into `saved`, the picture); empty when the
    // card did not take it.
    QString saveEditedImage(QImage* saved = nullptr);
    void ActivateMSDC(bool on);
    // The damage description chosen here and now: shown, burnt in and logged.
    // It stays until the cable moves on from where it was chosen, the count
    // damageDescriptionPlace() gives; nothing once it has gone.
    void describeDamage(const QString& description);
    std::optional<quint16> damageDescriptionPlace() const { return m_damagePlace; }
    // The card is offered to a USB host (the mass-storage gadget is loaded).
    bool cardOfferedOverUsb() const { return m_cardOfferedOverUsb; }
    // Drives the camera-head lamp; "ER" on the lamp label when it cannot.
    void SetImagerLEDBrightness(signed char value);
    // Rebuilds the thumbnail list for the current page.
    void DisplayThumbnails();
    // Shows the file g_selectedItemFileIndex full-screen.
    void displaySelectedThumbnail();
    // Delete the selected file and/or its note, or rename it, after asking.
    // `done` learns whether anything was deleted (false: not confirmed).
    void DeleteFile(bool image, bool audio, std::function<void(bool)> done);
    void RenameFile();
    // The tools page: filled from the settings record each time it opens.
    void initToolsMenu();
    void UpdateMenuSystemInformation();
    void updateMainMenuSDCardInfo();

    // The card state that kernel message `lines` lead to from the state
    // `before` them: insertion, removal or a file-system fault.
    static eMainStates cardStateAfter(const QList<QByteArray>& lines, eMainStates before);

Q_SIGNALS:
    void initShutdownTimer();
    void resetAutoShutdownTimer();
    // True while the unit works without a touch and must stay on: a host uses
    // the card, a recording runs, a client watches the stream.
    void autoShutdownHeld(bool held);
    void BusyIndicator(bool on);
    // Every state change, before the new state's entry action runs.
    void mainStateChanged(eMainStates state);
    // The card has gone: dialogs that work on it close themselves.
    void SDCardRemoved();

public Q_SLOTS:
    void onProcessSystemShutdown();
    void onBusyIndicator(bool on);
    void onClearPictureEditorButtons();

private Q_SLOTS:
    void popUpExpired();
    void shutdownTimerExpired();
    void onKernelMessages(const QList<QByteArray>& lines);
    void on_btn_DamageCatelog_clicked();
    void doNextFrame();
    void on_btn_menu_zoom_plus_clicked();
    void on_btn_menu_zoom_minus_clicked();
    void on_btn_menu_LED_plus_clicked();
    void on_btn_menu_LED_minus_clicked();
    void systemCheck();
    void on_btn_menu_CaptureModeSelect_clicked();
    void on_btn_menu_Tools_clicked();
    void on_btn_menu_BackButton_clicked();
    void on_btn_menu_Capture_clicked();
    void on_btn_menu_Thumbnails_clicked();
    void on_btn_menu_ThumbnailNext_clicked();
    void on_btn_menu_ThumbnailPrevious_clicked();
    void on_btn_menu_ThumbnailNextPage_clicked();
    void on_btn_menu_ThumbnailPreviousPage_clicked();
    void on_btn_menu_ThumbnailBack_clicked();
    void on_btn_menu_ThumbnailDeleteImage_clicked();
    void on_btn_menu_ThumbnailDeleteAudio_clicked();
    void on_btn_menu_ThumbnailFileRename_clicked();
    void on_btn_menu_ThumbnailEditImage_clicked();
    void on_btn_menu_ThumbnailImageEditBack_clicked();
    void on_btn_menu_ThumbnailImageEditArrow_clicked();
    void on_btn_menu_ThumbnailImageEditCircle_clicked();
    void on_btn_menu_ThumbnailImageEditText_clicked();
    void on_btn_menu_ThumbnailImageEditDeleteItem_clicked();
    void on_btn_menu_ThumbnailImageEditSave_clicked();
    void on_btn_menu_ThumbnailImageEditColor_clicked();
    void on_listW_ThumbnailViewer_clicked(const QModelIndex& index);
    void on_btn_menu_ThumbnailVideoPlayPause_clicked();
    void on_btn_menu_ThumbnailAnnotateRecordPlayPause_clicked();
    void onRecordAudioTimerExpired();
    void on_btn_tools_DateTimeStamp_clicked();
    void on_btn_tools_Auto_On_Off_clicked();
    void on_btn_tools_LCD_Backlight_clicked();
    void on_btn_tools_Set_Language_clicked();
    void on_btn_tools_WiFI_Hotspot_On_Off_clicked();
    void on_btn_tools_Network_Streaming_On_Off_clicked();
    void on_btn_tools_Select_Camera_Type_clicked();
    void on_btn_tools_Set_UnitofMeasure_clicked();
    void on_btn_tools_Microphone_On_Off_clicked();
    void on_btn_tools_Reset_Meter_Counter_clicked();
    void on_btn_tools_ExitApplication_clicked();
    void on_btn_tools_WiFI_Settings_clicked();
    void on_btn_menu_UnmountMedia_clicked();
    void on_btn_tools_Format_Media_clicked();
    void on_btn_menu_FolderOptions_clicked();
    void on_btn_tools_Reset_Damage_Catelog_clicked();
    void on_btn_tools_SetDate_clicked();
    void on_btn_tools_SetTime_clicked();

private:
    void MainStateMachine();
    // Leaves the screen that is up, unless it is `next`, and enters `next`.
    void showScreen(Screen* next);
    // Shows a notice picture or question without waiting for it; `closed`
    // gets the answer (true: confirmed) once the operator has closed it.
    void ask(const char* picture, std::function<void(bool)> closed);
    // State `s` goes on as it was, without its entry action running again.
    void resumeState(eMainStates s);
    void onCameraFailed();
    void onRecordingFailed(const QString& reason, bool cardRefused);
    void onRecordingFinished();
    void onVideoPlayedToEnd();
    void onNotePlayedToEnd();
    void leavePlayingScreen(eMainStates queued);
    // The end of a recording once its file is complete and no notice is open.
    void completeRecordingStop();
    // The recording's start row, once its file grows on the card.
    void logRecordingStart();
    // The start row if still missing and the stop row: false (nothing logged)
    // when the card never took the file.
    bool logRecordingRows();
    void finishSystemShutdown();
    bool removeSelectedFile(bool image, bool audio);
    void resetDamageCatalogue();
    void renameSelectedFile(const QString& text);
    // A card insertion's second half, once the card's file system has settled.
    void readInsertedCard();
    // One corrupt-card notice at a time; closing it returns from the card events.
    void showCorruptCardNotice();
    void returnFromCardEvents();
    void ProcessBackRequest();
    // Brings the working folder back to what its files are after a cut: its
    // log reconciled, and the recordings that their writer never finished
    // repaired, each with its first frame and a stop row marked as recovered.
    // `chosen` is the folder as chosen, empty for the dated default folder.
    void recoverWorkingFolder(const QString& chosen);
    // Shows the working folder's tail under the live picture.
    void showCurrentFolderName();
    void replaceFactoryHotspotPassphrase();
    void showCableLength();
    // The cable length in the unit chosen on the tools page.
    CableCounter::Length shownLength() const;
    // The cable length as shown, in hundredths of the shown unit: what the
    // operation log's rows carry.
    int loggedLength() const;
    void evaluateBattery();
    // The event log gives `reason` for the power-off.
    void startCriticalShutdown(const QString& picture, const QString& reason);
    void watchUsbHost();
    // The working folder's inspection report; a card that goes stops it.
    void makeFolderReport();
    void cancelFolderReport();
    // The picture editor's states and leaving it.
    void openPictureEditor();
    void startEditorTool(eMode mode);
    void startEditorText();
    void chooseEditorColor();
    void startSavingEditedImage();
    void finishSavingEditedImage();
    void deleteSelectedMarkUp();
    // Asks whether to keep unsaved mark-up, then hides the editor and empties
    // the scene; `closed` follows unless another screen took over meanwhile.
    void closePictureEditor(std::function<void()> closed);
    void hidePictureEditor();
    void keepUnsavedMarkUp();
    // The thumbnail browser's screens and moves.
    void enterThumbnailBrowser();
    void turnThumbnailPage(int step);
    void showThumbnailPage();
    void stepSelectedThumbnail(int step);
    void showNothingSaved();
    // The selected item's playback and note states.
    void startNoteRecording();
    void finishNoteRecording();
    void playNote();
    void showVideoQueued();
    void startVideo();
    // A touch near a damage mark of the playing or paused video.
    void seekToMark(qint64 atMs);
    void offerCardAfterPlayback();
    void selectListedFile(const QString& fileName);

    Ui_MainWindow* ui = nullptr;
    editorScene* mainScene = nullptr;
    std::unique_ptr<LiveScreen> m_live;
    std::unique_ptr<BrowserScreen> m_browser;
    std::unique_ptr<SelectedItemScreen> m_item;
    std::unique_ptr<EditorScreen> m_editor;
    std::unique_ptr<ToolsPage> m_tools;
    std::unique_ptr<StatusPictureScreen> m_statusPicture;
    Screen* m_screen = nullptr;
    CameraPipeline* m_camera = nullptr;
    QQueue<eMainStates> m_pendingStates;
    bool m_inTransition = false;
    // Card events: the state before the first of them, to which they return
    // (resumed or entered anew); a card notice is open; the latest event's number.
    eMainStates m_cardInterrupted = eStateLive;
    bool m_cardReturnResumes = false;
    bool m_cardNoticeOpen = false;
    // A card was inserted and has not been read yet; it has settled while
    // another screen was up, and is read when live view comes back.
    bool m_cardReadPending = false;
    bool m_cardSettled = false;
    quint32 m_cardEvent = 0;
    // The running recording: the disk-full notice of its stop is open; it
    // failed while a notice was open; the card refused its file's writes; the
    // unit goes off after it. Whether its file is complete the camera says
    // (recordingOpen).
    bool m_diskFullNoticeOpen = false;
    bool m_recordingFailedMeanwhile = false;
    bool m_recordingRefused = false;
    bool m_powerOffAfterRecording = false;
    bool m_cardOfferedOverUsb = false;
    std::optional<quint16> m_damagePlace;
    // The length at the recording's press and whether its start row is written.
    int m_recordingStartLength = 0;
    bool m_recordingStartLogged = false;
    // What the event log says made the unit go off.
    QString m_shutdownReason = QStringLiteral("Shutdown power switch pressed");
    QTimer* imageTimer = nullptr;
    QTimer* systemCheckTimer = nullptr;
    QTimer* popUpTimer = nullptr;
    QTimer* shutdownTimer = nullptr;
    QTimer* recordAudioTimer = nullptr;
    int m_noteTicks = 0;
    QImage tmpQimage;
    int nFrame = 0;
    eMainStates g_MainState = eStateLive;
    eMainStates g_prevMainState = eStateLive;
    eCaptureModes m_captureMode = eStillImageCapture;
    int g_selectedItemFileIndex = 0;
    // Made when the folder options are first opened: its form costs the start 4 ms.
    std::unique_ptr<FileExplorer> myFileExplorer;
    params* m_pParams = nullptr;
    CableCounter m_cable;
    CameraHead m_head;
    // Length of the running recording and its distance track.
    QElapsedTimer elapsedTime;
    DistanceTrackWriter m_distanceTrack;
    // The inspection report under way and how it is told to stop.
    QThread* m_reportThread = nullptr;
    std::shared_ptr<std::atomic<bool>> m_reportCancelled;
};
