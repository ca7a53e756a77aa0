// The web view of the stream on a simulated unit: the camera pipeline serving
// its encoder's pictures over HTTP on the hotspot address, read by raw
// sockets and ffmpeg; what it answers to other requests; stalled clients;
// streaming off; a recording read back with ffprobe while it is watched.

#include "media/frameslot.h"
#include "media/gst_videoinput.h"
#include "platform/gstplatform.h"
#include "tests/support/padtally.h"
#include "tests/support/simfixture.h"
#include "tests/support/timescale.h"

#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

namespace {

const QByteArray kPartStart = "--kolvaframe\r\n";

// A client of the stream that reads everything and counts the pictures.
class Viewer {
public:
    explicit Viewer(const QString& address)
    {
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] {
            m_received += m_socket.readAll();
            qsizetype at = 0;
            while ((at = m_received.indexOf(kPartStart, at)) >= 0) {
                ++m_pictures;
                at += kPartStart.size();
            }
            // The tail may hold the start of the next boundary.
            m_received = m_received.right(kPartStart.size());
        });
        m_socket.connectToHost(address, WebStream::kPort);
        m_socket.write("GET /stream.mjpg HTTP/1.1\r\nHost: unit\r\n\r\n");
    }
    int pictures() const { return m_pictures; }
    bool connected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }

private:
    QTcpSocket m_socket;
    QByteArray m_received;
    int m_pictures = 0;
};

// A client that asks for the stream and then never reads: its receive
// buffer is as small as the kernel allows, so the server's writes block soon.
class StalledViewer {
public:
    explicit StalledViewer(const QString& address)
        : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        const int smallest = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &smallest, sizeof smallest);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(WebStream::kPort);
        ::inet_pton(AF_INET, address.toLatin1().constData(), &where.sin_addr);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0;
        const char request[] = "GET /stream.mjpg HTTP/1.1\r\nHost: unit\r\n\r\n";
        m_connected = m_connected && ::write(m_fd, request, sizeof request - 1) == ssize_t(sizeof request - 1);
    }
    ~StalledViewer() { ::close(m_fd); }
    bool connected() const { return m_connected; }
    // Reads what is left without waiting: true once the server has closed the connection.
    bool closedByServer()
    {
        ::fcntl(m_fd, F_SETFL, O_NONBLOCK);
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
                return true;
            if (got < 0)
                return false;
        }
    }

private:
    int m_fd;
    bool m_connected = false;
};

// The status line's code of the answer to `request`, 0 when none came. The
// server runs on this thread: the answer is waited for in the event loop.
int answerStatus(const QString& address, const QByteArray& request, QByteArray* answer = nullptr)
{
    QTcpSocket socket;
    QByteArray received;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll(); });
    socket.connectToHost(address, WebStream::kPort);
    socket.write(request);
    // A small answer ends with its body's length or with the connection.
    const auto whole = [&] {
        const qsizetype head = received.indexOf("\r\n\r\n");
        if (head < 0)
            return socket.state() == QAbstractSocket::UnconnectedState;
        const qsizetype lengthAt = received.indexOf("Content-Length: ");
        if (lengthAt < 0 || lengthAt > head)
            return socket.state() == QAbstractSocket::UnconnectedState;
        const qsizetype lengthEnd = received.indexOf("\r\n", lengthAt);
        const qsizetype length = received.mid(lengthAt + 16, lengthEnd - lengthAt - 16).toLongLong();
        return received.size() >= head + 4 + length;
    };
    if (!QTest::qWaitFor(whole, scaledMs(5000)))
        return 0;
    if (answer)
        *answer = received;
    const QList<QByteArray> words = received.left(received.indexOf("\r\n")).split(' ');
    return words.size() >= 2 && words.at(0).startsWith("HTTP/") ? words.at(1).toInt() : 0;
}

// Every file of the card with its size, to show that nothing was written.
QMap<QString, qint64> cardFiles(const QString& card)
{
    QMap<QString, qint64> files;
    QDirIterator it(card, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        files.insert(it.filePath(), it.fileInfo().size());
    }
    return files;
}

}  // namespace

class TestWebStream : public QObject {
    Q_OBJECT

    SimFixture m_unit;
    QTemporaryDir m_files;
    std::unique_ptr<CameraPipeline> m_camera;

    QString address() { return m_unit.unit().hotspotAddress(); }

    void startStreaming()
    {
        QSignalSpy built(m_camera.get(), &CameraPipeline::built);
        m_camera->setStreaming(true);
        m_camera->showView();
        QVERIFY(built.wait(scaledMs(5000)) || !built.isEmpty());
        QCOMPARE(built.first().at(0).value<eGstreamerState>(), eGSTStateStreaming);
        QVERIFY(m_camera->webStream().isServing());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_unit.isValid());
        QVERIFY(m_files.isValid());
        gst_init(nullptr, nullptr);
        platform::registerMediaElements();
        allocateFrameSlots();
    }

    void init()
    {
        m_camera = std::make_unique<CameraPipeline>();
        m_camera->setStreamingAddress(address());
    }

    void cleanup() { m_camera.reset(); }

    void answersByPath_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("type");
        QTest::newRow("page") << QByteArray("GET / HTTP/1.1\r\nHost: unit\r\n\r\n") << 200 << QByteArray("text/html");
        QTest::newRow("status") << QByteArray("GET /status.json HTTP/1.1\r\nHost: unit\r\n\r\n") << 200
                                << QByteArray("application/json");
        QTest::newRow("unknown path") << QByteArray("GET /DCIM HTTP/1.1\r\nHost: unit\r\n\r\n") << 404 << QByteArray();
        QTest::newRow("below the stream") << QByteArray("GET /stream.mjpg/x HTTP/1.1\r\nHost: unit\r\n\r\n") << 404
                                          << QByteArray();
        QTest::newRow("card path") << QByteArray("GET /../media/mmcblk1p1/DCIM HTTP/1.1\r\nHost: unit\r\n\r\n")
                                   << 404 << QByteArray();
        QTest::newRow("writing method") << QByteArray("PUT / HTTP/1.1\r\nHost: unit\r\nContent-Length: 0\r\n\r\n")
                                        << 405 << QByteArray();
        QTest::newRow("no request line") << QByteArray("hello there\r\n\r\n") << 400 << QByteArray();
        QTest::newRow("header without colon") << QByteArray("GET / HTTP/1.1\r\nHost unit\r\n\r\n") << 400
                                              << QByteArray();
        QTest::newRow("no host in HTTP/1.1") << QByteArray("GET / HTTP/1.1\r\n\r\n") << 400 << QByteArray();
    }

    // Every request is answered by what the server keeps in memory: the
    // card's files stay as they were.
    void answersByPath()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(QByteArray, type);
        startStreaming();
        const QString card = m_unit.path(QStringLiteral("/media/mmcblk1p1"));
        const QMap<QString, qint64> before = cardFiles(card);
        QByteArray answer;
        QCOMPARE(answerStatus(address(), request, &answer), status);
        if (!type.isEmpty())
            QVERIFY2(answer.contains("Content-Type: " + type), answer.constData());
        QCOMPARE(cardFiles(card), before);
        QCOMPARE(m_camera->webStream().clients(), 0);
    }

    // The status carries what the owners set, the length as the screen shows it.
    void statusReportsTheUnitsTexts()
    {
        startStreaming();
        m_camera->setCableLength(QStringLiteral("12.34m"));
        m_camera->setDamageDescription(QStringLiteral("Riss \u00e4"));
        m_camera->webStream().setUnit(QStringLiteral("m"));
        m_camera->webStream().setBattery(QStringLiteral("Battery80"));
        QByteArray answer;
        QCOMPARE(answerStatus(address(), "GET /status.json HTTP/1.1\r\nHost: unit\r\n\r\n", &answer), 200);
        const QJsonObject status = QJsonDocument::fromJson(answer.mid(answer.indexOf("\r\n\r\n") + 4)).object();
        QCOMPARE(status.value("length").toString(), QStringLiteral("12.34m"));
        QCOMPARE(status.value("unit").toString(), QStringLiteral("m"));
        QCOMPARE(status.value("damage").toString(), QStringLiteral("Riss \u00e4"));
        QCOMPARE(status.value("recording").toBool(true), false);
        QCOMPARE(status.value("battery").toString(), QStringLiteral("Battery80"));
    }

    // Eight viewers are served at once, every one of them with pictures; a
    // ninth is turned away.
    void eightViewersAtOnce()
    {
        startStreaming();
        std::vector<std::unique_ptr<Viewer>> viewers;
        for (int i = 0; i < WebStream::kMaxClients; ++i)
            viewers.push_back(std::make_unique<Viewer>(address()));
        QTRY_COMPARE_WITH_TIMEOUT(m_camera->webStream().clients(), WebStream::kMaxClients, scaledMs(5000));
        QCOMPARE(answerStatus(address(), "GET /stream.mjpg HTTP/1.1\r\nHost: unit\r\n\r\n"), 503);
        QVERIFY(QTest::qWaitFor(
            [&viewers] {
                return std::all_of(viewers.begin(), viewers.end(), [](const auto& viewer) { return viewer->pictures() >= 10; });
            },
            scaledMs(20000)));
        QCOMPARE(m_camera->streamClients(), WebStream::kMaxClients);
    }

    // A viewer that stops reading is dropped and its connection closed; the
    // one next to it goes on receiving pictures.
    void stalledViewerIsDroppedWhileOthersGoOn()
    {
        startStreaming();
        Viewer reading(address());
        StalledViewer stalled(address());
        QVERIFY(stalled.connected());
        QTRY_COMPARE_WITH_TIMEOUT(m_camera->webStream().clients(), 2, scaledMs(5000));
        QSignalSpy changes(&m_camera->webStream(), &WebStream::clientsChanged);
        QVERIFY(QTest::qWaitFor([&changes] { return !changes.isEmpty(); }, scaledMs(30000)));
        QCOMPARE(changes.first().at(0).toInt(), 1);
        QVERIFY(reading.connected());
        const int before = reading.pictures();
        QVERIFY(QTest::qWaitFor([&] { return reading.pictures() >= before + 10; }, scaledMs(10000)));
        QVERIFY(QTest::qWaitFor([&stalled] { return stalled.closedByServer(); }, scaledMs(5000)));
        QCOMPARE(m_camera->webStream().clients(), 1);
    }

    // Streaming off closes the server and its viewers' connections; port
    // 8080 takes no connection afterwards.
    void streamingOffClosesServerAndViewers()
    {
        startStreaming();
        Viewer viewer(address());
        QVERIFY(QTest::qWaitFor([&viewer] { return viewer.pictures() >= 3; }, scaledMs(10000)));
        QSignalSpy clients(m_camera.get(), &CameraPipeline::streamClientsChanged);
        m_camera->setStreaming(false);
        QVERIFY(!m_camera->webStream().isServing());
        QTRY_VERIFY_WITH_TIMEOUT(!viewer.connected(), scaledMs(5000));
        QTRY_VERIFY_WITH_TIMEOUT(!clients.isEmpty() && clients.last().at(0).toInt() == 0, scaledMs(5000));
        QTcpSocket late;
        QSignalSpy refused(&late, &QTcpSocket::errorOccurred);
        late.connectToHost(address(), WebStream::kPort);
        QVERIFY(refused.wait(scaledMs(5000)) || !refused.isEmpty());
        QCOMPARE(late.error(), QAbstractSocket::ConnectionRefusedError);
    }

    // ffmpeg reads 50 pictures from the web view while the unit records: the
    // pictures come from the recording's encoder, and the file holds every
    // picture that encoder made, as it does with nobody watching.
    void recordingIsWatchedUnharmed()
    {
        startStreaming();
        const QString file = m_files.filePath(QStringLiteral("watched.avi"));
        m_camera->setSoundRecorded(false);
        std::unique_ptr<BufferTally> encoded;
        QMetaObject::Connection tally = connect(m_camera.get(), &CameraPipeline::built, this, [&](eGstreamerState mode) {
            if (mode == eGSTStateRecordingWithoutAudio) {
                const GstPointer<GstPad> pad(
                    gst_element_get_static_pad(m_camera->pipeline().child("jpegencode").get(), "src"));
                encoded = std::make_unique<BufferTally>(pad.get());
            }
        });
        QSignalSpy started(m_camera.get(), &CameraPipeline::recordingStarted);
        QSignalSpy finished(m_camera.get(), &CameraPipeline::recordingFinished);
        m_camera->startRecording(file);
        QVERIFY(started.wait(scaledMs(10000)) || !started.isEmpty());
        QVERIFY(encoded);

        QTemporaryDir pictures;
        QProcess client;
        client.start(QStringLiteral("ffmpeg"),
                     {"-v", "error", "-i", "http://" + address() + ":8080/stream.mjpg", "-frames:v", "50", "-f", "image2",
                      pictures.filePath(QStringLiteral("out%02d.jpg"))});
        QVERIFY(client.waitForStarted());
        QVERIFY2(QTest::qWaitFor([&client] { return client.state() == QProcess::NotRunning; }, scaledMs(30000)),
                 "ffmpeg read no 50 pictures");
        QVERIFY2(client.exitCode() == 0, client.readAllStandardError().constData());
        QCOMPARE(m_camera->mode(), eGSTStateRecordingWithoutAudio);
        const QStringList names = QDir(pictures.path()).entryList({"out*.jpg"}, QDir::Files);
        QCOMPARE(names.size(), 50);
        QCOMPARE(QImage(pictures.filePath(names.last())).size(), QSize(720, 576));

        m_camera->stopRecording(false);
        QVERIFY(finished.wait(scaledMs(20000)) || !finished.isEmpty());
        disconnect(tally);
        QProcess ffprobe;
        ffprobe.start("ffprobe", {"-v", "error", "-count_frames", "-show_streams", "-of", "json", file});
        QVERIFY(ffprobe.waitForFinished(scaledMs(30000)));
        const QJsonObject video =
            QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object().value("streams").toArray().first().toObject();
        QCOMPARE(video.value("codec_name").toString(), QStringLiteral("mjpeg"));
        QCOMPARE(video.value("nb_read_frames").toString().toInt(), encoded->buffers());
        QVERIFY(encoded->buffers() > 50);
    }
};

QTEST_MAIN(TestWebStream)
#include "tst_webstream.moc"
