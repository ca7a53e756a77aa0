#include "kernelmessages.h"

#include "platform/profile.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>

namespace {

const QString kMessagesFolder = QStringLiteral("/var/log");
const QString kMessages = QStringLiteral("/var/log/messages");
// A look reads at most this much, so that a flood of messages (a driver
// logging in a loop) is read in bounded pieces; a card event's lines are a
// few hundred bytes.
constexpr qint64 kPieceBytes = 256 * 1024;

}  // namespace

KernelMessages::KernelMessages(QObject* parent)
    : QObject(parent)
    , m_watcher(new QFileSystemWatcher(this))
{
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &KernelMessages::look);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &KernelMessages::onDirectoryChanged);
}

void KernelMessages::start()
{
    const QString messages = platform::devicePath(kMessages);
    m_readUpTo = quint64(QFileInfo(messages).size());
    m_watcher->addPath(platform::devicePath(kMessagesFolder));
    m_watcher->addPath(messages);
}

void KernelMessages::look(const QString& path)
{
    QFile messages(path);
    if (!messages.open(QIODevice::ReadOnly)) {
        qDebug() << "[ERROR] Opening message log file";
        return;
    }
    const qint64 size = messages.size();
    // A rotated file is new from its start: the watcher lost the one that was
    // moved away, or the file was cut shorter than what was read before.
    if (!m_watcher->files().contains(path)) {
        m_watcher->addPath(path);
        m_readUpTo = 0;
        m_droppingLine = false;
    }
    if (m_readUpTo > quint64(size)) {
        m_readUpTo = 0;
        m_droppingLine = false;
    }
    messages.seek(qint64(m_readUpTo));
    QByteArray piece = messages.read(kPieceBytes);
    messages.close();
    const bool full = piece.size() == kPieceBytes;

    const qsizetype lastEnd = piece.lastIndexOf('\n');
    if (lastEnd >= 0) {
        // Only whole lines are taken; a line still being written waits for its end.
        m_readUpTo += quint64(lastEnd) + 1;
        piece.truncate(lastEnd);
        QList<QByteArray> lines = piece.split('\n');
        if (m_droppingLine)
            lines.removeFirst();
        m_droppingLine = false;
        if (!lines.isEmpty())
            Q_EMIT linesAdded(lines);
    } else if (full) {
        // A line longer than a piece is no message of the card slot: it is
        // dropped up to its end.
        m_readUpTo += quint64(piece.size());
        m_droppingLine = true;
    }
    // What follows a full piece is read on the next turn of the event loop,
    // which stays free for the screen in between.
    if (full && !m_nextPieceQueued) {
        m_nextPieceQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this, path] {
                m_nextPieceQueued = false;
                look(path);
            },
            Qt::QueuedConnection);
    }
}

void KernelMessages::onDirectoryChanged(const QString& path)
{
    qDebug().noquote() << QStringLiteral("Directory Changed: \"%1\"").arg(path);
    // The messages file of a rotation may appear only after the old one went.
    const QString messages = platform::devicePath(kMessages);
    if (!m_watcher->files().contains(messages) && QFileInfo::exists(messages))
        look(messages);
}
