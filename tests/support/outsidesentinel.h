#pragma once
// A file outside the simulated root for the links a test plants where the unit
// writes: nothing may be written through them, so the sentinel keeps what it
// holds and nothing appears beside it, where a dangling link points.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

class OutsideSentinel {
public:
    // `content` is what the sentinel holds, chosen so that a writer would change it.
    explicit OutsideSentinel(QByteArray content = QByteArrayLiteral("sentinel outside the unit\n"))
        : m_content(std::move(content))
    {
        QFile file(sentinel());
        m_valid = m_dir.isValid() && file.open(QIODevice::WriteOnly) && file.write(m_content) == m_content.size();
    }

    bool isValid() const { return m_valid; }

    // The sentinel, or a name beside it that does not exist.
    QString target(bool existing) const { return existing ? sentinel() : m_dir.filePath(QStringLiteral("absent")); }

    // Puts a link to `target` in the place of whatever is at `path`.
    static bool plantLink(const QString& path, const QString& target)
    {
        QFile::remove(path);
        return QFile::link(target, path);
    }

    // The sentinel holds what it held and nothing else is in its folder.
    bool untouched() const
    {
        QFile file(sentinel());
        return file.open(QIODevice::ReadOnly) && file.readAll() == m_content
            && QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                   == QStringList{QStringLiteral("sentinel")};
    }

    // A regular file, not a link, is at `path`.
    static bool isRegularFile(const QString& path)
    {
        const QFileInfo info(path);
        return !info.isSymLink() && info.isFile();
    }

private:
    QString sentinel() const { return m_dir.filePath(QStringLiteral("sentinel")); }

    QByteArray m_content;
    QTemporaryDir m_dir;
    bool m_valid = false;
};
