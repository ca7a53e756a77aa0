// Cost of scanning a full working folder into the file index and of appending
// to the operation log: an entry should cost the same on a short and a long page.

#include "storage/dcim.h"
#include "storage/operationlog.h"
#include "tests/support/simfixture.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {
// Measures a folder scan and a log append, both on files below this one folder. Each test function
// builds its own SimFixture and has CreateDCIMStructure set up the folder before anything is
// written there.
const QString kFolder = QStringLiteral("/media/mmcblk1p1/DCIM/100KOLVA/17122026");
}

class BenchStorage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readDirectoryOfTenThousandPictures()
    {
        SimFixture unit;
        QVERIFY(unit.isValid());
        CreateDCIMStructure(kFolder);
        const QByteArray picture(2048, 'p');
        for (int i = 1; i <= kFileListingSize; ++i) {
            // The number is padded to at least four digits: 7 gives KOLV0007.jpg, while a
            // five-digit number is kept whole.
            QFile file(unit.path(kFolder + QStringLiteral("/KOLV%1.jpg").arg(i, 4, 10, QLatin1Char('0'))));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(picture);
        }
        QBENCHMARK {
            ReadDirectory(kFolder);
        }
        // A scan that stopped early would look fast, so the count must equal the number of files
        // written.
        QCOMPARE(int(g_SavedFSInfo.nFilescurrRootDirectory), kFileListingSize);
    }

    // The same append is timed once per row count; comparing the two results shows whether its
    // cost grows with the page.
    void updateLogFiles_data()
    {
        QTest::addColumn<int>("rows");
        QTest::newRow("page of 10 rows") << 10;
        QTest::newRow("page of 10000 rows") << 10000;
    }
    void updateLogFiles()
    {
        QFETCH(int, rows);
        SimFixture unit;
        QVERIFY(unit.isValid());
        CreateDCIMStructure(kFolder);
        for (int i = 0; i < rows; ++i)
            UpdateLogFiles(eImageCapture, static_cast<unsigned short>(i), kFolder + "/KOLV0001.jpg", QString());
        // The size is taken after the page has been filled, so growth beyond it can come just from
        // the timed appends.
        const qint64 pageSize = QFileInfo(unit.path(kFolder + "/17122026.html")).size();
        QBENCHMARK {
            UpdateLogFiles(eImageCapture, 1234, kFolder + "/KOLV0007.jpg", QString());
        }
        QVERIFY(QFileInfo(unit.path(kFolder + "/17122026.html")).size() > pageSize);
    }
};

QTEST_GUILESS_MAIN(BenchStorage)
#include "bench_storage.moc"
