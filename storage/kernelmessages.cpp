#include "kernelmessages.h"

#include "platform/profile.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>

namespace {

const QString kMessagesFolder = QStringLiteral("/var/log");
const QString kMessages = QStringLiteral("/var/log/messages");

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
    }
    if (m_readUpTo > quint64(size))
        m_readUpTo = 0;
    messages.seek(qint64(m_readUpTo));
    const QByteArray batch = messages.read(size - qint64(m_readUpTo));
    messages.close();
    m_readUpTo = quint64(size);
    Q_EMIT linesAdded(batch.split('\n'));
}

void KernelMessages::onDirectoryChanged(const QString& path)
{
    qDebug().noquote() << QStringLiteral("Directory Changed: \"%1\"").arg(path);
    // The messages file of a rotation may appear only after the old one went.
    const QString messages = platform::devicePath(kMessages);
    if (!m_watcher->files().contains(messages) && QFileInfo::exists(messages))
        look(messages);
}
