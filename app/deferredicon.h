#pragma once
// Icons made from a PNG file decode their picture when they are first drawn
// or asked for, not when they are made. The main window's form makes some
// fifty icons, most of them for screens that are not up at start; decoding
// them all delayed the first live picture. Drawn, they are the icons Qt makes
// from the same files.
//
// The plugin is built into the application (Q_IMPORT_PLUGIN in main) and
// serves every icon Qt makes from a file name ending in ".png".

#include <QIcon>
#include <QIconEngine>
#include <QIconEnginePlugin>
#include <QList>

#include <optional>

class DeferredIconEngine : public QIconEngine {
public:
    // The file is the icon's normal, off picture, as with Qt's own engines
    // made from a file name; addFile() adds others.
    explicit DeferredIconEngine(const QString& fileName);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    void addPixmap(const QPixmap& pixmap, QIcon::Mode mode, QIcon::State state) override;
    void addFile(const QString& fileName, const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    bool isNull() override;
    QString key() const override;
    QIconEngine* clone() const override;

private:
    struct Picture {
        QString fileName;
        QIcon::Mode mode;
        QIcon::State state;
    };

    // The icon of the pictures added so far, decoded on the first call.
    QIcon& decoded();

    QList<Picture> m_pictures;
    std::optional<QIcon> m_decoded;
    // Whether a file's header reads as a picture, asked once until a file is added.
    std::optional<bool> m_readable;
};

class DeferredIconPlugin : public QIconEnginePlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QIconEngineFactoryInterface_iid FILE "deferredicon.json")

public:
    QIconEngine* create(const QString& fileName) override;
};
