#pragma once
// The damage marks of the video being played, drawn over its progress bar:
// one line where each damage description starts. A touch near a line asks
// for the playback to go there. The bar stays the form's own widget; the
// marks are painted on it after it has painted itself.

#include "storage/distancetrack.h"

#include <QList>
#include <QObject>

class QProgressBar;

class PlaybackMarks : public QObject {
    Q_OBJECT

public:
    explicit PlaybackMarks(QProgressBar* bar);

    // The marks of a video `durationMs` long; an empty list takes them away.
    void show(const QList<DamageMark>& marks, qint64 durationMs);

Q_SIGNALS:
    // A touch landed near the mark at `atMs` into the video.
    void markTouched(qint64 atMs);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int xOf(const DamageMark& mark) const;

    QProgressBar* m_bar;
    QList<DamageMark> m_marks;
    qint64 m_durationMs = 0;
};
