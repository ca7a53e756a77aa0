// Device information: camera-head detection over the board and the video
// decoder, the kernel text and the start-up sizes of the two logs.

#include "hardware/camerahead.h"
#include "hardware/hardware.h"
#include "hardware/i2c.h"
#include "settings/params.h"
#include "storage/eventlog.h"
#include "tests/support/simfixture.h"

#include <QFile>
#include <QtTest>

namespace {

// The path of the decoder's register-select file; its name with ".10" added is the file the cases
// put the register's value in.
const QString kDecoder = QStringLiteral("/sys/devices/soc0/soc.1/2100000.aips-bus/21a8000.i2c/i2c-2/2-0020/adv7180_reg");

// QVERIFY leaves only this helper when it fails: the calling case is marked failed but runs on. An
// existing file is replaced as a whole.
void writeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

}  // namespace

// Every case builds its own SimFixture, so files and board values set in one case do not carry
// over; only the params singleton is shared.
class TestDeviceInfo : public QObject {
    Q_OBJECT

    params* m_params = nullptr;
    _GlobalSystemSettings* s = nullptr;

private Q_SLOTS:
    // The fixture ends with this method. What stays is the singleton's settings pointer, through
    // which kernelText reads the result.
    void initTestCase()
    {
        SimFixture unit;
        m_params = params::getInstance();
        m_params->load();
        s = m_params->getParams();
    }

    void decoderStatus_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("status");
        QTest::newRow("locked") << QByteArray("0x01") << 0x01;
        QTest::newRow("hexadecimal") << QByteArray("0x4d\n") << 0x4d;
        QTest::newRow("decimal") << QByteArray("77") << 77;
        // A leading 0 makes it base eight: 1 * 8 + 7 = 15.
        QTest::newRow("octal") << QByteArray("017") << 15;
        // The text is cut to "0x12" before it is converted, which gives 18.
        QTest::newRow("only four characters count") << QByteArray("0x1234") << 0x12;
        // Only the low byte is kept: 300 - 256 = 44.
        QTest::newRow("wider than a byte") << QByteArray("300") << 44;
        QTest::newRow("not a number") << QByteArray("none") << 0;
    }
    void decoderStatus()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, status);
        SimFixture unit;
        writeFile(unit.path(kDecoder) + ".10", value);
        QCOMPARE(int(getADV7180Status()), status);
        QFile select(unit.path(kDecoder));
        QVERIFY(select.open(QIODevice::ReadOnly));
        // The status read must have left exactly "10" in the select file, without a line end.
        QCOMPARE(select.readAll(), QByteArray("10"));
    }

    void decoderMissing()
    {
        SimFixture unit;
        // Only the value file goes; the answer is then 0, the same as for text that is no number.
        QVERIFY(QFile::remove(unit.path(kDecoder) + ".10"));
        QCOMPARE(int(getADV7180Status()), 0);
    }

    void cameraHead_data()
    {
        QTest::addColumn<int>("lock");
        QTest::addColumn<int>("reel60");
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QString>("faults");
        QTest::addColumn<int>("imager");
        QTest::addColumn<int>("algorithm");
        QTest::addColumn<QString>("description");
        // The lock decides first: with it set, reel60 tells the reels apart. Without it the signal
        // decides between mini module and no camera, whatever reel60 holds.
        QTest::newRow("30 m reel") << 1 << 0 << "off" << "off" << int(e30meter) << 2 << "QX-A/QX-B - 30m";
        QTest::newRow("60 m reel") << 1 << 1 << "off" << "off" << int(e60meter) << 1 << "QX-A/QX-B - 65m";
        QTest::newRow("mini module") << 0 << 0 << "on" << "off" << int(eMinimodule_10m) << 0 << "mini Module";
        QTest::newRow("no camera") << 0 << 1 << "off" << "off" << int(eNoImagerAttached) << 9 << "---";
        QTest::newRow("board gone counts as a reel") << 0 << 0 << "on" << "on" << int(e60meter) << 9 << "QX-A/QX-B - 65m";
    }
    void cameraHead()
    {
        QFETCH(int, lock);
        QFETCH(int, reel60);
        QFETCH(QString, signal);
        QFETCH(QString, faults);
        QFETCH(int, imager);
        QFETCH(int, algorithm);
        QFETCH(QString, description);
        SimFixture unit;
        QVERIFY(unit.unit().setBoard("lock", lock));
        QVERIFY(unit.unit().setBoard("reel60", reel60));
        QVERIFY(unit.unit().signal(signal));
        // 9 is none of the values detection writes in these rows (0, 1 and 2), so a 9 read back
        // means it wrote nothing. It must be set before the board is made to fail.
        QCOMPARE(i2c_write(kEncoderBoardAddress, twiMeterCountAlgorithm, 9), 0);
        QVERIFY(unit.unit().boardFail(faults));
        CameraHead head;
        head.detect();
        QCOMPARE(int(head.type()), imager);
        QCOMPARE(head.description(), description);
        QVERIFY(unit.unit().boardFail("off"));
        int written = -1;
        QVERIFY(unit.unit().board("algorithm", &written));
        QCOMPARE(written, algorithm);
    }

    void kernelText_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("kernel");
        // The expected text is the third word up to and including its first plus sign.
        QTest::newRow("unit") << QByteArray("Linux kolva4unit 4.1.15-2.0.0-ga+yocto+gbd19e4f #1 SMP PREEMPT armv7l GNU/Linux\n")
                              << "4.1.15-2.0.0-ga+";
        QTest::newRow("no output") << QByteArray() << "";
    }
    void kernelText()
    {
        QFETCH(QByteArray, output);
        QFETCH(QString, kernel);
        SimFixture unit;
        writeFile(unit.root() + "/sim/uname.out", output);
        // The script finds its text relative to its own place, so it works under any fixture root.
        writeFile(unit.root() + "/bin/uname", "#!/bin/sh\ncat \"$(dirname \"$0\")/../sim/uname.out\"\n");
        m_params->GetKernelInformation();
        QCOMPARE(s->KernelInfo, kernel);
    }

    void logSizesAtStart()
    {
        SimFixture unit;
        writeFile(unit.path("/home/root/kolva4_app/eventlog.csv"), QByteArray(56, 'e'));
        QCOMPARE(eventLogSize(), quint64(56));

        QVERIFY(QFile::remove(unit.path("/home/root/kolva4_app/eventlog.csv")));
        QCOMPARE(eventLogSize(), quint64(0));
    }
};

QTEST_GUILESS_MAIN(TestDeviceInfo)
#include "tst_deviceinfo.moc"
