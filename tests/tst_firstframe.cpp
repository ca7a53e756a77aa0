// The first frame of a video file: the picture of Motion-JPEG AVI clips made
// with ffmpeg, compared with ffmpeg's own decoding of their first frame; a
// null picture, in bounded time, for files that hold none; and nothing left
// running in the process once it has been read.

#include "media/firstframe.h"
#include "tests/support/timescale.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <gst/gst.h>

namespace {

bool runFfmpeg(const QStringList& arguments)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-v"), QStringLiteral("error"),
                                                       QStringLiteral("-y")}
                                               + arguments);
    return ffmpeg.waitForFinished(scaledMs(60000)) && ffmpeg.exitCode() == 0;
}

// Two seconds of the moving test picture at `size`, as the unit records it
// (Motion-JPEG of 4:2:0 samples in AVI), with an MP3 tone when `sound`.
bool makeClip(const QString& file, const QString& size, bool sound)
{
    QStringList arguments{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                          QStringLiteral("testsrc=size=%1:rate=25").arg(size)};
    if (sound)
        arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
                  << QStringLiteral("sine=frequency=440:sample_rate=44100") << QStringLiteral("-c:a")
                  << QStringLiteral("libmp3lame");
    arguments << QStringLiteral("-t") << QStringLiteral("2") << QStringLiteral("-c:v") << QStringLiteral("mjpeg")
              << QStringLiteral("-pix_fmt") << QStringLiteral("yuvj420p") << QStringLiteral("-f") << QStringLiteral("avi") << file;
    return runFfmpeg(arguments);
}

// The frame at `seconds` into `clip`, as ffmpeg decodes it.
QImage ffmpegFrame(const QString& clip, const QString& seconds, const QString& png)
{
    if (!runFfmpeg({QStringLiteral("-ss"), seconds, QStringLiteral("-i"), clip, QStringLiteral("-frames:v"),
                    QStringLiteral("1"), png}))
        return {};
    return QImage(png).convertToFormat(QImage::Format_RGB888);
}

// The mean difference of two pictures' colours, in levels of 255 per channel.
double meanDifference(const QImage& a, const QImage& b)
{
    qint64 sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar* left = a.constScanLine(y);
        const uchar* right = b.constScanLine(y);
        for (int x = 0; x < 3 * a.width(); ++x)
            sum += qAbs(int(left[x]) - int(right[x]));
    }
    return double(sum) / (3.0 * a.width() * a.height());
}

int threadCount()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    }
    return -1;
}

}  // namespace

class TestFirstFrame : public QObject {
    Q_OBJECT

    QTemporaryDir m_files;
    int m_threadsBeforeAnyFrame = -1;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        gst_init(nullptr, nullptr);
        m_threadsBeforeAnyFrame = threadCount();
        QVERIFY(m_threadsBeforeAnyFrame > 0);
    }

    // Rows of a width whose RGB bytes are no multiple of four are padded in
    // the decoder's buffer; a sound track comes before the first frame.
    void theFirstFrameIsTheClipsFirstPicture_data()
    {
        QTest::addColumn<QString>("size");
        QTest::addColumn<bool>("sound");
        QTest::newRow("as the unit records") << "720x576" << false;
        QTest::newRow("with a sound track") << "720x576" << true;
        QTest::newRow("padded rows") << "322x242" << false;
    }

    void theFirstFrameIsTheClipsFirstPicture()
    {
        QFETCH(QString, size);
        QFETCH(bool, sound);
        const QString clip = m_files.filePath(QStringLiteral("%1-%2.avi").arg(size).arg(sound));
        QVERIFY(makeClip(clip, size, sound));
        const QImage first = ffmpegFrame(clip, QStringLiteral("0"), clip + QStringLiteral(".first.png"));
        const QImage later = ffmpegFrame(clip, QStringLiteral("1"), clip + QStringLiteral(".later.png"));
        QVERIFY(!first.isNull() && !later.isNull());

        const QImage frame = firstVideoFrame(clip).convertToFormat(QImage::Format_RGB888);
        QCOMPARE(frame.size(), first.size());
        // Two JPEG decoders differ by a level here and there; the moving test
        // picture a second later differs far more.
        const double fromFirst = meanDifference(frame, first);
        const double fromLater = meanDifference(frame, later);
        QVERIFY2(fromFirst < 2, qPrintable(QString::number(fromFirst)));
        QVERIFY2(fromLater > 8, qPrintable(QString::number(fromLater)));
    }

    // Every file that holds no frame gives a null picture, long before a
    // file that never answered would have been given up.
    void aFileWithoutAFrameGivesNoPicture_data()
    {
        QTest::addColumn<QString>("content");
        QTest::newRow("missing") << "missing";
        QTest::newRow("empty") << "empty";
        QTest::newRow("zeros") << "zeros";
        QTest::newRow("text") << "text";
        QTest::newRow("headers without frames") << "headers";
        QTest::newRow("frames of zeros") << "zeroed frames";
    }

    void aFileWithoutAFrameGivesNoPicture()
    {
        QFETCH(QString, content);
        const QString path = m_files.filePath(content + QStringLiteral(".avi"));
        if (content != QLatin1String("missing")) {
            QByteArray bytes;
            if (content == QLatin1String("zeros")) {
                bytes = QByteArray(1 << 20, '\0');
            } else if (content == QLatin1String("text")) {
                bytes = "RIFF is not what this file is\n";
            } else if (content == QLatin1String("headers") || content == QLatin1String("zeroed frames")) {
                const QString clip = m_files.filePath(content + QStringLiteral(".clip.avi"));
                QVERIFY(makeClip(clip, QStringLiteral("720x576"), false));
                QFile source(clip);
                QVERIFY(source.open(QIODevice::ReadOnly));
                bytes = source.readAll();
                const qsizetype movie = bytes.indexOf("movi");
                QVERIFY(movie > 0);
                if (content == QLatin1String("headers")) {
                    bytes.truncate(movie + 4);
                } else {
                    // Every frame's bytes zeroed, the chunks and the index kept.
                    for (qsizetype at = bytes.indexOf("00dc", movie); at > 0 && at + 8 < bytes.size();
                         at = bytes.indexOf("00dc", at + 8)) {
                        const quint32 length = qFromLittleEndian<quint32>(bytes.constData() + at + 4);
                        if (at + 8 + qsizetype(length) > bytes.size())
                            break;
                        std::fill_n(bytes.data() + at + 8, length, '\0');
                    }
                }
            }
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(bytes), bytes.size());
        }
        QElapsedTimer clock;
        clock.start();
        QVERIFY(firstVideoFrame(path).isNull());
        QVERIFY2(clock.elapsed() < scaledMs(10000), qPrintable(QString::number(clock.elapsed())));
    }

    // Reading first frames leaves no thread behind: the process is back to
    // the threads it had before the first one was read (idle pool threads end
    // after a while).
    void noThreadStaysBehind()
    {
        const QString clip = m_files.filePath(QStringLiteral("threads.avi"));
        QVERIFY(makeClip(clip, QStringLiteral("720x576"), true));
        for (int n = 0; n < 3; ++n)
            QVERIFY(!firstVideoFrame(clip).isNull());
        QTRY_COMPARE_WITH_TIMEOUT(threadCount(), m_threadsBeforeAnyFrame, scaledMs(30000));
    }
};

QTEST_GUILESS_MAIN(TestFirstFrame)
#include "tst_firstframe.moc"
