#include "deferredicon.h"

#include <QImage>
#include <QImageReader>
#include <QPixmap>

#include <algorithm>
#include <utility>

DeferredIconEngine::DeferredIconEngine(const QString& fileName)
{
    m_pictures.append({fileName, QIcon::Normal, QIcon::Off});
}

QIcon& DeferredIconEngine::decoded()
{
    if (!m_decoded) {
        // Pixmap by pixmap: an icon made from a file name would come back here.
        // A pixmap loaded by file name is decoded once and shared by every
        // icon of that file, as Qt's own icons share it; a copy of its own in
        // each icon made every new icon of a button (play, pause, the capture
        // mode) leave its pictures in the pixmap cache.
        m_decoded.emplace();
        for (const Picture& picture : std::as_const(m_pictures))
            m_decoded->addPixmap(QPixmap(picture.fileName), picture.mode, picture.state);
    }
    return *m_decoded;
}

void DeferredIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state)
{
    decoded().paint(painter, rect, Qt::AlignCenter, mode, state);
}

QSize DeferredIconEngine::actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    return decoded().actualSize(size, mode, state);
}

QPixmap DeferredIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    return decoded().pixmap(size, 1.0, mode, state);
}

QPixmap DeferredIconEngine::scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale)
{
    // `size` is in device pixels; the icon is asked in device-independent ones.
    return decoded().pixmap(size / scale, scale, mode, state);
}

void DeferredIconEngine::addPixmap(const QPixmap& pixmap, QIcon::Mode mode, QIcon::State state)
{
    decoded().addPixmap(pixmap, mode, state);
}

void DeferredIconEngine::addFile(const QString& fileName, const QSize&, QIcon::Mode mode, QIcon::State state)
{
    if (m_decoded) {
        m_decoded->addPixmap(QPixmap(fileName), mode, state);
    } else {
        m_pictures.append({fileName, mode, state});
        m_readable.reset();
    }
}

QList<QSize> DeferredIconEngine::availableSizes(QIcon::Mode mode, QIcon::State state)
{
    return decoded().availableSizes(mode, state);
}

bool DeferredIconEngine::isNull()
{
    // Asked by QIcon as soon as the engine is made: the files' headers answer
    // until the pictures are decoded.
    if (m_decoded)
        return m_decoded->isNull();
    if (!m_readable) {
        m_readable = std::any_of(m_pictures.cbegin(), m_pictures.cend(),
                                 [](const Picture& picture) { return QImageReader(picture.fileName).canRead(); });
    }
    return !*m_readable;
}

QString DeferredIconEngine::key() const
{
    return QStringLiteral("DeferredIconEngine");
}

QIconEngine* DeferredIconEngine::clone() const
{
    return new DeferredIconEngine(*this);
}

QIconEngine* DeferredIconPlugin::create(const QString& fileName)
{
    return new DeferredIconEngine(fileName);
}
