#pragma once
// The kernel's message log (/var/log/messages), where the card slot's events
// are written: the lines added since the last look, read as the log grows or
// is rotated.

#include <QByteArray>
#include <QList>
#include <QObject>

class QFileSystemWatcher;

class KernelMessages : public QObject {
    Q_OBJECT

public:
    explicit KernelMessages(QObject* parent);

    // From now on only what is added counts: reading starts at the log's
    // present end, and the log and its folder are watched.
    void start();
    // Reads the whole lines added to the log at `path` since the last look,
    // a bounded piece at a time: the rest follows on the next turns of the
    // event loop. A rotated or shortened log is read from its start.
    void look(const QString& path);
    // Where the next look starts.
    quint64 readPosition() const { return m_readUpTo; }

Q_SIGNALS:
    void linesAdded(const QList<QByteArray>& lines);

private:
    void onDirectoryChanged(const QString& path);

    QFileSystemWatcher* m_watcher = nullptr;
    quint64 m_readUpTo = 0;
    // The read stopped inside a line too long to take, to be dropped up to its end.
    bool m_droppingLine = false;
    bool m_nextPieceQueued = false;
};
