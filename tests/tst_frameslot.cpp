// The frame hand-off between a streaming thread and the GUI thread: a reader
// always gets one whole frame, the newest one published, and a frame taken
// without a copy stays as it was while the writer goes on.

#include "media/frameslot.h"
#include "tests/support/timescale.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <vector>

namespace {

// Every pixel of a slot's frame from `first` on is stored as 0xff000000:
// black, with the 0xff that RGB32 keeps in the unused byte.
bool opaqueBlackFrom(const QImage& frame, qsizetype first)
{
    const auto* pixels = reinterpret_cast<const quint32*>(frame.constBits());
    return std::all_of(pixels + first, pixels + kFrameWidth * kFrameHeight,
                       [](quint32 pixel) { return pixel == 0xff000000; });
}

}  // namespace

class TestFrameSlot : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { allocateFrameSlots(); }

    void newestFrameIsRead()
    {
        // Before the first frame the slots are black.
        QVERIFY(opaqueBlackFrom(copyNewestFrame(), 0));
        QVERIFY(!g_InputFrameReady);
        std::vector<uchar> frame(kFrameBytes);
        for (int value : {0x11, 0x22, 0x33}) {
            std::fill(frame.begin(), frame.end(), uchar(value));
            publishFrame(frame.data(), qsizetype(frame.size()));
        }
        QVERIFY(g_InputFrameReady);
        const QImage image = copyNewestFrame();
        QCOMPARE(image.size(), QSize(kFrameWidth, kFrameHeight));
        QCOMPARE(image.format(), QImage::Format_RGB32);
        QCOMPARE(image.bytesPerLine(), kFrameWidth * 4);
        QCOMPARE(image.constBits()[0], uchar(0x33));
        QCOMPARE(image.constBits()[kFrameBytes - 1], uchar(0x33));
    }

    // One row and the first byte of the next arrive: the rest of that pixel
    // and every one after it are black.
    void shortFrameLeavesTheRestBlack()
    {
        std::vector<uchar> frame(kFrameBytes, 0x7f);
        publishFrame(frame.data(), qsizetype(frame.size()));
        publishFrame(frame.data(), kFrameWidth * 4 + 1);
        const QImage image = copyNewestFrame();
        QCOMPARE(image.pixel(kFrameWidth - 1, 0), qRgb(0x7f, 0x7f, 0x7f));
        const uchar* partPixel = image.constScanLine(1);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(partPixel), 4), QByteArray("\x7f\x00\x00\xff", 4));
        QVERIFY(opaqueBlackFrom(image, kFrameWidth + 1));
        // A longer buffer does not overrun the slot.
        std::vector<uchar> longer(kFrameBytes * 2, 0x5a);
        publishFrame(longer.data(), qsizetype(longer.size()));
        QCOMPARE(copyNewestFrame().constBits()[kFrameBytes - 1], uchar(0x5a));
    }

    // The taken frame is the slot's own buffer: publishing goes on into the
    // other two, and taking again without a new frame keeps the newest.
    void takenFrameStaysWhileHeld()
    {
        std::vector<uchar> frame(kFrameBytes, 0x21);
        publishFrame(frame.data(), qsizetype(frame.size()));
        const QImage taken = takeNewestFrame();
        QCOMPARE(taken.size(), QSize(kFrameWidth, kFrameHeight));
        QCOMPARE(taken.format(), QImage::Format_RGB32);
        QCOMPARE(taken.bytesPerLine(), kFrameWidth * 4);
        for (int value : {0x42, 0x43, 0x44, 0x45}) {
            std::fill(frame.begin(), frame.end(), uchar(value));
            publishFrame(frame.data(), qsizetype(frame.size()));
        }
        QCOMPARE(taken.constBits()[0], uchar(0x21));
        QCOMPARE(taken.constBits()[kFrameBytes - 1], uchar(0x21));
        QCOMPARE(copyNewestFrame().constBits()[0], uchar(0x45));

        const QImage newest = takeNewestFrame();
        QCOMPARE(newest.constBits()[kFrameBytes - 1], uchar(0x45));
        QCOMPARE(takeNewestFrame().constBits()[0], uchar(0x45));
        QCOMPARE(copyNewestFrame().constBits()[0], uchar(0x45));
    }

    void zoomWindows_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QRect>("window");
        QTest::newRow("no zoom") << 0 << QRect(0, 0, 720, 576);
        // A step takes 40 off the width and 32 off the height and moves the corner by half of
        // that, which keeps the centre and the 5:4 shape.
        QTest::newRow("step 1") << 1 << QRect(20, 16, 680, 544);
        QTest::newRow("step 5") << 5 << QRect(100, 80, 520, 416);
        QTest::newRow("step 10") << 10 << QRect(200, 160, 320, 256);
    }
    void zoomWindows()
    {
        QFETCH(int, step);
        QFETCH(QRect, window);
        QCOMPARE(zoomWindow(step), window);
    }

    // A writer publishes frames that each carry one value throughout; a reader
    // that ever sees two values in one frame has met a half-written frame, by
    // a copy or in a frame it has taken and holds while it looks.
    void readersNeverSeeHalfFrames_data()
    {
        QTest::addColumn<bool>("taken");
        QTest::newRow("copied") << false;
        QTest::newRow("taken") << true;
    }
    void readersNeverSeeHalfFrames()
    {
        QFETCH(bool, taken);
        std::atomic<bool> stop{false};
        std::atomic<int> published{0};
        QThread* writer = QThread::create([&] {
            std::vector<uchar> frame(kFrameBytes);
            for (int n = 1; !stop; ++n) {
                std::fill(frame.begin(), frame.end(), uchar(n));
                publishFrame(frame.data(), qsizetype(frame.size()));
                published = n;
            }
        });
        writer->start();
        int torn = 0;
        int lastSeen = 0;
        bool newerSeen = false;
        const QDeadlineTimer deadline(scaledMs(10000));
        for (int reads = 0; (reads < 300 || published < 50 || !newerSeen) && !deadline.hasExpired(); ++reads) {
            const QImage image = taken ? takeNewestFrame() : copyNewestFrame();
            const uchar* bits = image.constBits();
            const uchar first = bits[0];
            for (qsizetype at = 0; at < kFrameBytes; at += 4093) {
                if (bits[at] != first) {
                    ++torn;
                    break;
                }
            }
            if (bits[kFrameBytes - 1] != first)
                ++torn;
            newerSeen = newerSeen || (lastSeen != 0 && first != lastSeen);
            lastSeen = first;
        }
        stop = true;
        writer->wait();
        delete writer;
        QCOMPARE(torn, 0);
        QVERIFY(published >= 50);
        QVERIFY(newerSeen);
    }
};

QTEST_GUILESS_MAIN(TestFrameSlot)
#include "tst_frameslot.moc"
