#pragma once
// A recording's distance track: the SubRip file beside the video, same base
// name, one cue a second with the cable length as shown and, while one is
// active, the damage description. Players load it by themselves next to the
// video; the selected-video view reads it back for the marks on its bar.

#include <QFile>
#include <QList>
#include <QString>

// The track's file for a video path: "KOLV0001.avi" -> "KOLV0001.srt".
QString distanceTrackPath(const QString& videoPath);

// Written while the recording runs, one whole cue per write, so that what a
// power cut leaves is readable as far as it got.
class DistanceTrackWriter {
public:
    // Opens (empties) the track beside `videoPath`, a device path; false when
    // the card does not take it or a link stands there that cannot go.
    bool open(const QString& videoPath);
    void close();
    bool isOpen() const { return m_file.isOpen(); }
    // Writes the cues that are due at `elapsedMs` into the recording, each a
    // second long and carrying these texts; at most one write per call.
    void writeDueCues(qint64 elapsedMs, const QString& length, const QString& description);

private:
    QFile m_file;
    int m_cues = 0;
};

// One cue as read back: its second range and its two texts.
struct DistanceCue {
    qint64 startMs = 0;
    qint64 endMs = 0;
    QString length;
    QString description;
};

// The cues of a track file (device path); none when there is no file.
QList<DistanceCue> readDistanceTrack(const QString& trackPath);

// A damage description where it starts: the first cue of each run of cues
// with the same non-empty description.
struct DamageMark {
    qint64 atMs = 0;
    QString length;
    QString description;
};
QList<DamageMark> damageMarks(const QList<DistanceCue>& cues);
