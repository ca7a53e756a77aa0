// The encoder board link: node choice, retries and error values, against the
// simulated board's register file and, for the kernel back end, a plain file.

#include "hardware/i2c.h"
#include "platform/profile.h"
#include "tests/support/simfixture.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

// The simulated board's node is a plain file in which a register's number is its byte offset, so
// the result can be indexed with the constants that i2c_write takes. A node that can't be opened
// gives an empty array.
QByteArray registers(const SimFixture& unit)
{
    QFile node(unit.path("/dev/i2c-4"));
    return node.open(QIODevice::ReadOnly) ? node.readAll() : QByteArray();
}

// An absent fault file reads as "none", the word the retry rows use for no faults, so a count that
// has been used up must show as a missing file and not as "0".
QString pendingFaults(const SimFixture& unit)
{
    QFile fail(unit.root() + "/sim/board/fail");
    return fail.open(QIODevice::ReadOnly) ? QString::fromUtf8(fail.readAll()).trimmed() : QStringLiteral("none");
}

}  // namespace

// The i2c calls take no path or handle, so each test constructs its SimFixture before the first of
// them. QtTest runs a slot once for each row that the slot of the same name ending in _data has
// added.
class TestI2c : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsTheBoardsRegisters()
    {
        SimFixture unit;
        QVERIFY(unit.unit().setBoard("cable", 1234));
        // 1234 is 0x04D2, so the high register holds 0x04 and the low one 0xD2.
        QCOMPARE(i2c_read(kEncoderBoardAddress, twiMeterCountHighByte), 0x04);
        QCOMPARE(i2c_read(kEncoderBoardAddress, twiMeterCountLowByte), 0xD2);
        QCOMPARE(i2c_read(kEncoderBoardAddress, twiFWVersion), 0x61);
    }

    void writesTheLowByte()
    {
        SimFixture unit;
        QCOMPARE(i2c_write(kEncoderBoardAddress, twiMeterCountAlgorithm, 0x101), 0);
        QCOMPARE(registers(unit).at(twiMeterCountAlgorithm), char(0x01));
        // The write must replace one byte in place; a changed size would mean the register file
        // had been truncated or extended.
        QCOMPARE(registers(unit).size(), 16);
    }

    void firstNodeNameWinsWhenItExists()
    {
        SimFixture unit;
        QVERIFY(QDir().mkpath(unit.path("/dev/i2c")));
        // Both nodes start with the same registers and differ afterwards only in the version byte,
        // so the value read tells which node answered.
        QVERIFY(QFile::copy(unit.path("/dev/i2c-4"), unit.path("/dev/i2c/4")));
        QFile first(unit.path("/dev/i2c/4"));
        QVERIFY(first.open(QIODevice::ReadWrite));
        first.seek(twiFWVersion);
        first.write("\x21", 1);
        first.close();
        QCOMPARE(i2c_read(kEncoderBoardAddress, twiFWVersion), 0x21);
        // With the first name gone the same process must fall back to the other node, so the
        // choice can't be kept from an earlier call.
        QVERIFY(QFile::remove(unit.path("/dev/i2c/4")));
        QCOMPARE(i2c_read(kEncoderBoardAddress, twiFWVersion), 0x61);
    }

    void missingNodeGivesMinusOne()
    {
        SimFixture unit;
        QVERIFY(QFile::remove(unit.path("/dev/i2c-4")));
        StderrCapture err;
        QCOMPARE(i2c_read(kEncoderBoardAddress, twiFWVersion), -1);
        QCOMPARE(i2c_write(kEncoderBoardAddress, twiMeterCountAlgorithm, 1), -1);
        const QString message =
            "Error: Could not open file `/dev/i2c-4' or `/dev/i2c/4': No such file or directory\n";
        // One message for each call: a node that can't be opened is not retried.
        QCOMPARE(err.text(), message + message);
    }

    void unopenableNodeNamesIt()
    {
        SimFixture unit;
        // A directory exists under the first name but can't be opened as a node. The call must
        // fail there, although /dev/i2c-4 is still present: the fallback is for a missing name
        // only.
        QVERIFY(QDir().mkpath(unit.path("/dev/i2c/4")));
        StderrCapture err;
        QCOMPARE(i2c_read(kEncoderBoardAddress, twiFWVersion), -1);
        QCOMPARE(err.text(), QStringLiteral("Error: Could not open file `/dev/i2c/4': Is a directory\n"));
    }

    void plainFileOnTheKernelBusCannotSelectTheAddress()
    {
        SimFixture unit;
        platform::setSmbusBackend(platform::SmbusBackend::Kernel);
        StderrCapture err;
        QCOMPARE(i2c_read(kEncoderBoardAddress, twiFWVersion), -64);
        // Reads and writes report the same failure differently, the read as -64 and the write as
        // the negated errno.
        QCOMPARE(i2c_write(kEncoderBoardAddress, twiMeterCountAlgorithm, 1), -ENOTTY);
        const QString message = "Error: Could not set address to 0x67: Inappropriate ioctl for device\n";
        QCOMPARE(err.text(), message + message);
    }

    // The fault file counts transactions, so what is left of it shows how many
    // attempts were made.
    void retries_data()
    {
        QTest::addColumn<QString>("faults");
        QTest::addColumn<int>("readResult");
        QTest::addColumn<QString>("faultsLeft");
        QTest::newRow("answers at once") << "none" << 0x61 << "none";
        QTest::newRow("answers on the second attempt") << "1" << 0x61 << "none";
        QTest::newRow("answers on the third attempt") << "2" << 0x61 << "none";
        QTest::newRow("three failures") << "3" << -128 << "none";
        // Three attempts take three of the five faults, which leaves 2; a fourth attempt would
        // leave 1.
        QTest::newRow("exactly three attempts") << "5" << -128 << "2";
        QTest::newRow("board gone") << "on" << -128 << "on";
    }
    void retries()
    {
        QFETCH(QString, faults);
        QFETCH(int, readResult);
        QFETCH(QString, faultsLeft);
        SimFixture unit;
        if (faults != "none")
            QVERIFY(unit.unit().boardFail(faults));
        QCOMPARE(i2c_read(kEncoderBoardAddress, twiFWVersion), readResult);
        QCOMPARE(pendingFaults(unit), faultsLeft);

        // The read has used up its faults, so they are set again to give the write the same
        // conditions.
        if (faults != "none")
            QVERIFY(unit.unit().boardFail(faults));
        const int writeResult = i2c_write(kEncoderBoardAddress, twiMeterCountAlgorithm, 1);
        QCOMPARE(writeResult, readResult < 0 ? -2 : 0);
        // The write stores 1, so a register still holding 2 shows that the failed attempts changed
        // nothing.
        QCOMPARE(registers(unit).at(twiMeterCountAlgorithm), char(readResult < 0 ? 2 : 1));
        QCOMPARE(pendingFaults(unit), faultsLeft);
    }

    // A register pair holds sixteen unsigned bits; only a failed transaction,
    // never a large value, leaves no word.
    void readsAWord_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("faults");
        QTest::addColumn<int>("word");  // -1: none
        QTest::newRow("zero") << 0 << "none" << 0;
        QTest::newRow("highest signed value") << 32767 << "none" << 32767;
        // 32768 is 0x8000, which would turn negative in a signed sixteen-bit type.
        QTest::newRow("top bit set") << 32768 << "none" << 32768;
        QTest::newRow("60000") << 60000 << "none" << 60000;
        QTest::newRow("highest") << 65535 << "none" << 65535;
        QTest::newRow("a byte answers on a retry") << 60000 << "2" << 60000;
        // Three faults use up every attempt at the first byte. The second could still be read, but
        // half a word must not be returned.
        QTest::newRow("high byte failed") << 1234 << "3" << -1;
        QTest::newRow("board gone") << 1234 << "on" << -1;
    }
    void readsAWord()
    {
        QFETCH(int, count);
        QFETCH(QString, faults);
        QFETCH(int, word);
        SimFixture unit;
        QVERIFY(unit.unit().setBoard("cable", count));
        if (faults != "none")
            QVERIFY(unit.unit().boardFail(faults));
        const std::optional<quint16> read =
            i2c_read_word(kEncoderBoardAddress, twiMeterCountHighByte, twiMeterCountLowByte);
        // No quint16 converts to -1, so that value can stand for an empty result without hiding a
        // real count.
        QCOMPARE(read ? int(*read) : -1, word);
    }

    void otherAddressesDoNotAnswer()
    {
        SimFixture unit;
        QCOMPARE(i2c_read(0x50, twiFWVersion), -128);
        QCOMPARE(i2c_write(0x50, twiFWVersion, 1), -2);
    }
};

QTEST_GUILESS_MAIN(TestI2c)
#include "tst_i2c.moc"
