// The inspection report of a folder of 500 pictures, as the unit makes it on
// its worker thread (rendering and placing the file on the card), against
// decoding the 500 whole pictures once, which any report of them must beat.

#include "platform/profile.h"
#include "storage/inspectionreport.h"
#include "tests/support/simfixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

constexpr int kPictures = 500;
const QString kFolder = QStringLiteral("/media/mmcblk1p1/DCIM/100KOLVA/bench");

}  // namespace

// QtTest runs the slots in the order they are declared, so the whole pictures are decoded before
// the report is timed and the report can be given as a ratio to that time.
class BenchReport : public QObject {
    Q_OBJECT

    std::unique_ptr<SimFixture> m_unit;
    QStringList m_files;
    // Stays 0 until every picture has been decoded; the report's line then prints a ratio of 0.00
    // instead of dividing by zero.
    qint64 m_referenceNs = 0;

private Q_SLOTS:
    void initTestCase()
    {
        m_unit = std::make_unique<SimFixture>();
        QVERIFY(m_unit->isValid());
        const QString folder = platform::devicePath(kFolder);
        QVERIFY(QDir().mkpath(folder));
        QFile log(folder + QStringLiteral("/bench.txt"));
        QVERIFY(log.open(QIODevice::WriteOnly));
        QImage picture(720, 600, QImage::Format_RGB32);
        for (int n = 1; n <= kPictures; ++n) {
            // The hue must stay within 0 to 359, so picture 360 gets hue 0 and picture 361 the
            // same colour as picture 1.
            picture.fill(QColor::fromHsv(n % 360, 180, 200));
            const QString name = QStringLiteral("KOLV%1.jpg").arg(n, 4, 10, QLatin1Char('0'));
            QVERIFY(picture.save(folder + QLatin1Char('/') + name));
            m_files << folder + QLatin1Char('/') + name;
            // One row per picture: n = 7 gives "007.00  12:00:00  [+] KOLV0007.jpg". The rows are
            // sure to be in the file once `log` closes at the end of this function, before any
            // timing.
            log.write(QStringLiteral("%1.00  12:00:00  [+] %2\n").arg(n, 3, 10, QLatin1Char('0')).arg(name).toUtf8());
        }
    }
    void cleanupTestCase() { m_unit.reset(); }

    void wholePicturesDecoded()
    {
        QElapsedTimer timer;
        timer.start();
        // Each image is a temporary, so only one decoded picture is held at a time.
        for (const QString& file : m_files)
            QVERIFY(!QImage(file).isNull());
        m_referenceNs = timer.nsecsElapsed();
        qInfo("%d whole pictures decoded: %.0f ms", kPictures, double(m_referenceNs) / 1e6);
    }

    void reportOfFiveHundredPictures()
    {
        // Never set, so the rendering is not asked to stop early.
        const std::atomic<bool> cancelled{false};
        QElapsedTimer timer;
        timer.start();
        const QByteArray pdf = renderInspectionReport(kFolder, {QStringLiteral("serial"), QStringLiteral("5.03/6.1"), QStringLiteral(" m")},
                                                      cancelled);
        QVERIFY(placeInspectionReport(kFolder, pdf));
        // Read after placing, so the time covers both rendering and writing the file.
        const qint64 ns = timer.nsecsElapsed();
        // A ratio below 1 means the report took less time than decoding the pictures.
        qInfo("report of %d pictures: %.0f ms, %.1f MB (%.2f x the whole pictures decoded)", kPictures, double(ns) / 1e6,
              double(QFileInfo(platform::devicePath(inspectionReportPath(kFolder))).size()) / 1e6,
              m_referenceNs > 0 ? double(ns) / double(m_referenceNs) : 0.0);
    }
};

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    BenchReport bench;
    return QTest::qExec(&bench, argc, argv);
}

#include "bench_report.moc"
