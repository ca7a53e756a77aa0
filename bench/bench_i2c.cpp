// Cost of one encoder-board register read on the simulated board: the periodic
// system check reads several registers every 200 ms.

#include "hardware/i2c.h"
#include "tests/support/simfixture.h"

#include <QtTest>

class BenchI2c : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readRegister()
    {
        SimFixture unit;
        QVERIFY(unit.isValid());
        int value = 0;
        QBENCHMARK {
            value = i2c_read(kEncoderBoardAddress, twiMeterCountLowByte);
        }
        QVERIFY(value >= 0);
    }

    void readSixteenBitValue()
    {
        SimFixture unit;
        QVERIFY(unit.unit().setBoard("cable", 1234));
        int value = 0;
        QBENCHMARK {
            value = i2c_read(kEncoderBoardAddress, twiMeterCountHighByte) * 256
                + i2c_read(kEncoderBoardAddress, twiMeterCountLowByte);
        }
        QCOMPARE(value, 1234);
    }
};

QTEST_GUILESS_MAIN(BenchI2c)
#include "bench_i2c.moc"
