// Icons whose pictures are decoded when first drawn: drawn in every mode and
// at every size a button asks for, they are the icons Qt makes from the same
// files at once, and an icon of a file that is no picture is null.
#include "app/deferredicon.h"

#include <QtTest>

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>

namespace {

// A picture with colour, half-transparent edges and a hole, so that the
// disabled and active looks have something to change.
QString writePicture(const QTemporaryDir& folder, const QString& name, QColor colour)
{
    QImage picture(48, 32, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(QPen(Qt::white, 3));
    painter.drawEllipse(QRectF(2.5, 2.5, 43, 27));
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillRect(20, 12, 8, 8, Qt::transparent);
    painter.end();
    const QString path = folder.filePath(name);
    picture.save(path);
    return path;
}

}  // namespace

class TestDeferredIcon : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void drawnAsQtDrawsTheFile_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("state");
        QTest::addColumn<QSize>("size");
        const QList<QPair<const char*, QIcon::Mode>> modes{
            {"normal", QIcon::Normal}, {"disabled", QIcon::Disabled}, {"active", QIcon::Active},
            {"selected", QIcon::Selected}};
        const QList<QPair<const char*, QSize>> sizes{
            {"own size", QSize(48, 32)}, {"smaller", QSize(24, 24)}, {"larger", QSize(96, 96)}};
        for (const auto& [modeName, mode] : modes) {
            for (const auto& [sizeName, size] : sizes) {
                for (const QIcon::State state : {QIcon::Off, QIcon::On})
                    QTest::addRow("%s, %s, %s", modeName, sizeName, state == QIcon::On ? "on" : "off")
                        << int(mode) << int(state) << size;
            }
        }
    }

    void drawnAsQtDrawsTheFile()
    {
        QFETCH(int, mode);
        QFETCH(int, state);
        QFETCH(QSize, size);
        QTemporaryDir folder;
        const QString off = writePicture(folder, "off.png", QColor(200, 40, 40, 230));
        const QString on = writePicture(folder, "on.png", QColor(40, 160, 60));

        QIcon reference(off);
        reference.addFile(on, QSize(), QIcon::Normal, QIcon::On);
        QIcon deferred(new DeferredIconEngine(off));
        deferred.addFile(on, QSize(), QIcon::Normal, QIcon::On);

        QVERIFY(!deferred.isNull());
        const auto m = QIcon::Mode(mode);
        const auto s = QIcon::State(state);
        QCOMPARE(deferred.actualSize(size, m, s), reference.actualSize(size, m, s));
        QCOMPARE(deferred.pixmap(size, m, s).toImage(), reference.pixmap(size, m, s).toImage());

        // As a button draws it: painted into its rectangle.
        const auto painted = [&](QIcon& icon) {
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::darkBlue);
            QPainter painter(&image);
            icon.paint(&painter, QRect(QPoint(), size), Qt::AlignCenter, m, s);
            return image;
        };
        QCOMPARE(painted(deferred), painted(reference));
    }

    // Icons of one file share one decoded picture, as Qt's own do: a button
    // that gets a new icon of the same file holds no second copy.
    void iconsOfOneFileShareItsPicture()
    {
        QTemporaryDir folder;
        const QString file = writePicture(folder, "play.png", QColor(40, 160, 60));
        const QSize size(72, 72);
        QIcon first(new DeferredIconEngine(file));
        QIcon second(new DeferredIconEngine(file));
        QCOMPARE(second.pixmap(size).cacheKey(), first.pixmap(size).cacheKey());
        QCOMPARE(second.pixmap(size, QIcon::Disabled).cacheKey(), first.pixmap(size, QIcon::Disabled).cacheKey());
    }

    void aFileThatIsNoPictureIsNull_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("written");
        QTest::newRow("missing") << QByteArray() << false;
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("text named .png") << QByteArray("not a picture\n") << true;
    }

    void aFileThatIsNoPictureIsNull()
    {
        QFETCH(QByteArray, contents);
        QFETCH(bool, written);
        QTemporaryDir folder;
        const QString path = folder.filePath("button.png");
        if (written) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
        }
        QIcon icon(new DeferredIconEngine(path));
        QVERIFY(icon.isNull());
        QVERIFY(icon.pixmap(QSize(32, 32)).isNull());
    }
};

QTEST_MAIN(TestDeferredIcon)
#include "tst_deferredicon.moc"
