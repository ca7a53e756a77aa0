#pragma once
// The unit's own event log: one comma-separated record per button press, boot,
// shutdown and timer event, for service staff.

#include <QDateTime>
#include <QString>

enum eEventLogOperation : qint32 {
    eEventBoot = 1,
    eEventShutDown = 2,
    eEventshutdownTimerExpired = 3,
    eEventImageCapture = 4,
    eEventEnterToolsMenu = 5,
    eEventToolsMenuExit = 6,
    eEventCaptureModeChange = 7,
    eEventZoomPlus = 8,
    eEventZoomMinus = 9,
    eEventThumbnails = 10,
    eEventPrevThumbnail = 11,
    eEventNextThumbnail = 12,
    eEventNextThumbnailPage = 13,
    eEventPrevThumbnailPage = 14,
    eEventThumbnailBack = 15,
    eEventThumbnailViewer = 16,
    eEventThumbnailVideoPlayPause = 17,
    eEventThumbnailAnnotateRecordPlayPause = 18,
    eEventThumbnailDeleteImage = 19,
    eEventThumbnailDeleteAudio = 20,
    eEventThumbnailFileRename = 21,
    eEventLedPlus = 22,
    eEventLedMinus = 23,
    eEventThumbnailEditImage = 24,
    eEventThumbnailImageEditBack = 25,
    eEventThumbnailImageEditArrow = 26,
    eEventThumbnailImageEditCircle = 27,
    eEventThumbnailImageEditText = 28,
    eEventThumbnailImageEditDeleteItem = 29,
    eEventThumbnailImageEditSave = 30,
    eEventThumbnailImageEditColor = 31,
    eEventUnmountMedia = 32,
    eEventSetDate = 33,
    eEventSetTime = 34,
    eEventDateTimeStamp = 35,
    eEventAutoOnOff = 36,
    eEventLCDBacklight = 37,
    eEventSetLanguage = 38,
    eEventWiFIHotspot = 39,
    eEventNetworkStreaming = 40,
    eEventFolderOptions = 41,
    eEventSelectCameraType = 42,
    eEventSetUnitOfMeasure = 43,
    eEventMicrophoneOnOff = 44,
    eEventFormatMedia = 45,
    eEventResetMeterCounter = 46,
    eEventResetDamageCatelog = 47,
    eEventExitApplication = 48,
    eEventDamageCatelogChange = 49,
    eEventUpgradeRefused = 50
};

// The size the event log does not grow beyond: an entry that would take it past
// this first moves the log to "eventlog.csv.1", in place of the older log there.
constexpr qint64 kEventLogSizeLimit = 1024 * 1024;

// Appends "yyyy-MM-dd/hh:mm:ss,<code>,<trimmed text>" to the event log, the text
// quoted as CSV does when it holds a comma, a double quote, CR or LF. Lines written
// before the text was quoted hold it as it was: everything after their second
// comma. A log that cannot be opened costs the entry, never the caller's operation.
void UpdateEventLog(eEventLogOperation op, QString text);

// The log's size in bytes; 0 when there is none.
quint64 eventLogSize();

// One line of the log as written for an entry at `when`.
QString eventLogLine(const QDateTime& when, eEventLogOperation op, const QString& text);
