#pragma once
// The selected item of the browser: a picture or a video shown over the whole
// picture area with its file's path, the buttons to step, delete and rename,
// the video's play/pause, the picture's spoken-note button, the note's or the
// playback's progress and the note's length while it records.

#include "mainwindow/screen.h"
#include "storage/distancetrack.h"

class PlaybackMarks;
class QPixmap;

class SelectedItemScreen : public Screen {
public:
    explicit SelectedItemScreen(Ui_MainWindow& ui);

    void enter() override;
    void leave() override;

    // `annotated`: the picture has a note; without one the note button
    // records, which needs the microphone.
    void showPicture(const QString& pathLine, const QPixmap& picture, bool annotated, bool microphone);
    // A null frame shows the error picture.
    void showVideo(const QString& pathLine, const QImage& firstFrame);

    void showVideoQueued();
    void showVideoPlaying();
    void showVideoResumed();
    void showVideoPaused();
    // While a video plays neither rename nor delete is offered.
    void setFileButtonsEnabled(bool enabled);

    void showNoteRecording();
    void showNoteLength(const QString& text);
    void showNoteEnded(bool saved);
    void showNoteRecordingClosed();
    void showNoteReady();
    void showNotePlaying();
    void showNoteDeleted();

    // What the picture area shows, for the editor.
    QPixmap picture() const;

    void showProgress(int percent);
    // The playing video's damage marks on the bar; they go with the bar.
    void showDamageMarks(const QList<DamageMark>& marks, qint64 durationMs);
    void hideProgress();
    // Tells of touches near a mark.
    PlaybackMarks& marks() const { return *m_marks; }

private:
    PlaybackMarks* m_marks;
};
