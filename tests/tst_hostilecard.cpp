// Cards the unit did not write, on a running unit: names with markup, quotes,
// a line break, 255 bytes or bytes that are no UTF-8; pictures and videos that
// are empty, cut short, huge or lie about their size; a read-only card; a
// folder of 10,000 files and one 10,000 folders deep; links out of the card.
// Each card is laid out before the unit starts. The unit is then taken
// through the browser (the page, every item, playing a video), the folder
// explorer (choosing a folder) and a still into that folder with its log. At
// every step it answers within two seconds, and nothing changes where a link
// on the card leads.

#include "storage/dcim.h"
#include "tests/support/mediafixtures.h"
#include "tests/support/probe.h"
#include "tests/support/runningunit.h"
#include "tests/support/simfixture.h"
#include "tests/support/timescale.h"

#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMap>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <memory>
#include <utility>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kPlaceholder = QStringLiteral("popup_image_error.png");
// A name whose bytes are no UTF-8.
const QByteArray kNotText = QByteArrayLiteral("bad\xff\xfename");
// Levels of the deep folder, each named "d".
constexpr int kDepth = 10000;

QString today()
{
    return QDate::currentDate().toString(QStringLiteral("ddMMyyyy"));
}

QByteArray jpeg(const QImage& picture, int quality = 90)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG", quality);
    return bytes;
}

QByteArray smallPicture()
{
    QImage picture(720, 576, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    return jpeg(picture);
}

// About 60 MB of JPEG: noise at full quality barely compresses.
QByteArray hugePicture()
{
    QImage noise(6000, 5000, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y)
        random.fillRange(reinterpret_cast<quint32*>(noise.scanLine(y)), noise.width());
    return jpeg(noise, 100);
}

// A tiny picture whose frame header claims 20000 x 20000.
QByteArray pictureClaimingHugeSize()
{
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray bytes = jpeg(picture);
    const qsizetype frame = bytes.indexOf(QByteArray("\xff\xc0", 2));
    if (frame < 0)
        return {};
    // Marker, length, precision, then height and width.
    qToBigEndian<quint16>(20000, bytes.data() + frame + 5);
    qToBigEndian<quint16>(20000, bytes.data() + frame + 7);
    return bytes;
}

QByteArray chunk(const char* id, const QByteArray& content)
{
    QByteArray bytes(id, 4);
    char size[4];
    qToLittleEndian<quint32>(quint32(content.size()), size);
    return bytes + QByteArray(size, 4) + content + (content.size() % 2 ? QByteArray(1, '\0') : QByteArray());
}

QByteArray list(const char* type, const QByteArray& content)
{
    return chunk("LIST", QByteArray(type, 4) + content);
}

QByteArray words(std::initializer_list<quint32> values)
{
    QByteArray bytes;
    for (quint32 value : values) {
        char word[4];
        qToLittleEndian(value, word);
        bytes += QByteArray(word, 4);
    }
    return bytes;
}

// An AVI whose headers claim enormous frame counts, sizes and stream counts
// around one real Motion-JPEG frame.
QByteArray aviWithHugeHeader()
{
    constexpr quint32 kHuge = 0x7fffffff;
    const QByteArray mainHeader =
        chunk("avih", words({40000, kHuge, 0, 0x10, kHuge, 0, 0xffffffff, kHuge, kHuge, kHuge, 0, 0, 0, 0}));
    const QByteArray streamHeader = chunk(
        "strh", QByteArray("vidsMJPG", 8) + words({0, 0, 0, 1, 25, 0, kHuge, kHuge, 0xffffffff, 0, 0, 0}));
    const QByteArray format = chunk("strf", words({40, kHuge, kHuge}) + QByteArray("\x01\x00\x18\x00", 4)
                                                + QByteArray("MJPG", 4) + words({kHuge, 0, 0, 0, 0}));
    const QByteArray headers = list("hdrl", mainHeader + list("strl", streamHeader + format));
    const QByteArray movie = list("movi", chunk("00dc", smallPicture()));
    return chunk("RIFF", QByteArray("AVI ", 4) + headers + movie);
}

bool writeBytes(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && file.write(content) == content.size();
}

// A name as raw bytes, written as it stands, with `content`.
bool writeNamed(const QString& folder, const QByteArray& name, const QByteArray& content)
{
    const QByteArray path = QFile::encodeName(folder) + '/' + name;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    return ::close(fd) == 0 && written;
}

bool makeNamedFolder(const QString& folder, const QByteArray& name)
{
    return ::mkdir((QFile::encodeName(folder) + '/' + name).constData(), 0755) == 0;
}

// `depth` folders "d", each inside the one before, below `top`: made a step
// at a time from the folder above, as the whole path is far too long for
// the system.
bool makeDeepFolder(const QString& top, int depth)
{
    int fd = ::open(QFile::encodeName(top).constData(), O_RDONLY | O_DIRECTORY);
    for (int level = 0; level < depth && fd >= 0; ++level) {
        const int next = ::mkdirat(fd, "d", 0755) == 0 ? ::openat(fd, "d", O_RDONLY | O_DIRECTORY) : -1;
        ::close(fd);
        fd = next;
    }
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// Removes the folders "d" below `top` from the deepest up, likewise a step
// at a time; `top` itself stays.
bool removeDeepFolder(const QString& top)
{
    int fd = ::open(QFile::encodeName(top).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    int depth = 0;
    for (int next; (next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY)) >= 0; ++depth) {
        ::close(fd);
        fd = next;
    }
    for (; depth > 0; --depth) {
        const int parent = ::openat(fd, "..", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = parent;
        if (fd < 0 || ::unlinkat(fd, "d", AT_REMOVEDIR) != 0)
            break;
    }
    if (fd >= 0)
        ::close(fd);
    return depth == 0;
}

// Size, time and link target of every entry below `folder`; links are
// listed, never followed.
void listEntries(const QString& folder, QMap<QString, QString>* entries)
{
    const QFileInfoList found =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : found) {
        const bool folderItself = entry.isDir() && !entry.isSymLink();
        entries->insert(entry.filePath(), QStringLiteral("%1 %2 %3")
                                              .arg(folderItself ? 0 : entry.size())
                                              .arg(entry.lastModified().toMSecsSinceEpoch())
                                              .arg(entry.symLinkTarget()));
        if (folderItself)
            listEntries(entry.filePath(), entries);
    }
}

// The entries that differ between two listings, with how they were and are.
QStringList differences(const QMap<QString, QString>& before, const QMap<QString, QString>& after)
{
    QStringList changed;
    QSet<QString> paths(before.keyBegin(), before.keyEnd());
    paths.unite(QSet<QString>(after.keyBegin(), after.keyEnd()));
    for (const QString& path : paths) {
        const QString was = before.value(path, QStringLiteral("none"));
        const QString is = after.value(path, QStringLiteral("none"));
        if (was != is)
            changed.append(path + QStringLiteral(": ") + was + QStringLiteral(" -> ") + is);
    }
    changed.sort();
    return changed;
}

}  // namespace

class TestHostileCard : public QObject {
    Q_OBJECT

    std::unique_ptr<SimFixture> m_unit;
    std::unique_ptr<RunningUnit> m_app;
    // Outside the simulated root: what links on the card point at.
    std::unique_ptr<QTemporaryDir> m_outside;
    // Screenshots, neither on the card nor in the unit.
    QTemporaryDir m_shots;
    bool m_cardMountedReadOnly = false;
    QStringList m_foldersMadeReadOnly;

    QString host(const QString& unitPath) const { return m_unit->path(unitPath); }
    QString todaysFolder() const { return host(kProductFolder + QLatin1Char('/') + today()); }
    QString productFolder() const { return host(kProductFolder); }

    // What lies outside the card where a link on it could lead: the folder
    // the links point at, with a sentinel file. The simulated unit's own
    // files outside the card (its settings, logs and hardware state) change
    // by the unit's job.
    QMap<QString, QString> outsideTheCard() const
    {
        QMap<QString, QString> entries;
        listEntries(m_outside->path(), &entries);
        return entries;
    }

    // The unit answers a look within two seconds: it is neither hung nor
    // still busy with the step before.
    void answersPromptly()
    {
        QString reply;
        QVERIFY2(m_app->control({"state"}, &reply, 2000), qPrintable(reply));
        QVERIFY2(m_app->isRunning(), m_app->output().constData());
    }
    // One touch of the operator, answered within two seconds (the reply
    // leaves once the touch's events are handled).
    void touch(const QStringList& request)
    {
        QString reply;
        QVERIFY2(m_app->control(request, &reply, 2000),
                 qPrintable(request.join(QLatin1Char(' ')) + QStringLiteral(": ") + reply));
        answersPromptly();
    }

    // The path line draws a name as its text: markup in the name adds nothing
    // of its own, such as the red of a font tag.
    void pathLineIsText()
    {
        const QString shot = m_shots.filePath(QStringLiteral("screen.png"));
        QVERIFY(m_app->act({"screenshot", shot}));
        const QImage screen(shot);
        QVERIFY(!screen.isNull());
        const QRect line = m_app->widget("lbl_CurrentFilenameandPath")
                               .geometry.translated(m_app->widget("widget_LiveDisplay").geometry.topLeft()
                                                    + m_app->widget("frm_TopBar").geometry.topLeft());
        int red = 0;
        for (int y = line.top(); y <= line.bottom(); ++y) {
            for (int x = line.left(); x <= line.right(); ++x) {
                const QColor c = screen.pixelColor(x, y);
                red += c.red() > 150 && c.green() < 90 && c.blue() < 90;
            }
        }
        QCOMPARE(red, 0);
    }

    // The card the row names, laid out in the unit's card folder.
    void layOutCard(const QString& content)
    {
        const QString folder = todaysFolder();
        QVERIFY(QDir().mkpath(folder));
        const QByteArray picture = smallPicture();
        // A picture of the name in today's folder, and a folder of the name
        // as the unit lays one out, with its log.
        const auto named = [&](const QByteArray& name) {
            QVERIFY(writeNamed(folder, name + ".jpg", picture));
            CreateDCIMStructure(kProductFolder + QLatin1Char('/') + QString::fromUtf8(name));
        };
        if (content == QLatin1String("markup")) {
            named("<b><font color=red>x");
        } else if (content == QLatin1String("quotes")) {
            named("\"&'");
        } else if (content == QLatin1String("line break")) {
            named("first\nsecond");
        } else if (content == QLatin1String("255 bytes")) {
            QVERIFY(writeNamed(folder, QByteArray(251, 'n') + ".jpg", picture));
            CreateDCIMStructure(kProductFolder + QLatin1Char('/') + QString(255, QLatin1Char('n')));
        } else if (content == QLatin1String("not utf-8")) {
            // No text names it: the folder is made as it stands, without a log.
            QVERIFY(writeNamed(folder, kNotText + ".jpg", picture));
            QVERIFY(makeNamedFolder(productFolder(), kNotText));
        } else if (content == QLatin1String("zeros jpeg")) {
            QVERIFY(writeBytes(folder + "/KOLV0001.jpg", QByteArray(65536, '\0')));
        } else if (content == QLatin1String("truncated jpeg")) {
            QVERIFY(writeBytes(folder + "/KOLV0001.jpg", picture.left(picture.size() / 2)));
        } else if (content == QLatin1String("60 MB jpeg")) {
            const QByteArray huge = hugePicture();
            QVERIFY2(huge.size() > 55'000'000, qPrintable(QString::number(huge.size())));
            QVERIFY(writeBytes(folder + "/KOLV0001.jpg", huge));
        } else if (content == QLatin1String("claims 20000 x 20000")) {
            QVERIFY(writeBytes(folder + "/KOLV0001.jpg", pictureClaimingHugeSize()));
            QCOMPARE(QImageReader(folder + "/KOLV0001.jpg").size(), QSize(20000, 20000));
        } else if (content == QLatin1String("zeros avi")) {
            QVERIFY(writeBytes(folder + "/KOLV0001.avi", QByteArray(1 << 20, '\0')));
        } else if (content == QLatin1String("avi with huge header")) {
            QVERIFY(writeBytes(folder + "/KOLV0001.avi", aviWithHugeHeader()));
        } else if (content == QLatin1String("read-only card")) {
            QVERIFY(writeBytes(folder + "/KOLV0001.jpg", picture));
            QVERIFY(makeClip(folder + "/KOLV0002.avi", 1));
        } else if (content == QLatin1String("10000 files")) {
            // A second apart, up to a day ago: their order is their number.
            const qint64 start = QDateTime::currentSecsSinceEpoch() - 86400;
            for (int n = 1; n <= 10000; ++n) {
                const QString path = folder + QStringLiteral("/KOLV%1.jpg").arg(n, 4, 10, QLatin1Char('0'));
                QVERIFY(writeBytes(path, picture));
                const timespec times[2] = {{start + n, 0}, {start + n, 0}};
                QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0);
            }
        } else if (content == QLatin1String("10000 levels deep")) {
            QVERIFY(writeBytes(folder + "/KOLV0001.jpg", picture));
            CreateDCIMStructure(kProductFolder + QStringLiteral("/Deep"));
            QVERIFY(makeDeepFolder(productFolder() + "/Deep", kDepth));
        } else if (content == QLatin1String("link to a file outside")) {
            QVERIFY(writeBytes(m_outside->filePath("outside.jpg"), picture));
            QVERIFY(QFile::link(m_outside->filePath("outside.jpg"), folder + "/KOLV0001.jpg"));
            QVERIFY(writeBytes(folder + "/KOLV0002.jpg", picture));
        } else if (content == QLatin1String("link to a folder outside")) {
            QVERIFY(QDir().mkpath(m_outside->filePath("elsewhere/inside")));
            QVERIFY(QFile::link(m_outside->filePath("elsewhere"), productFolder() + "/Elsewhere"));
            QVERIFY(writeBytes(folder + "/KOLV0001.jpg", picture));
        } else {
            QFAIL(qPrintable(QStringLiteral("no card \"%1\"").arg(content)));
        }
    }

    // The card as a write-protected card mounts: every write fails with
    // "read-only file system", for root as for anyone. The card folder is
    // bind-mounted read-only in a mount namespace of this test's own, which
    // the unit started from here shares. Without the right to make one, the
    // card's folders lose their write permission, which holds for all but root.
    void makeCardReadOnly()
    {
        const QByteArray cardFolder = QFile::encodeName(host(kCardMountPoint));
        if (::unshare(CLONE_NEWNS) == 0) {
            QVERIFY(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0);
            QVERIFY(::mount(cardFolder.constData(), cardFolder.constData(), nullptr, MS_BIND | MS_REC, nullptr) == 0);
            m_cardMountedReadOnly = true;
            QVERIFY(::mount(nullptr, cardFolder.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0);
        } else {
            QVERIFY2(::geteuid() != 0, "root without a mount namespace: the card cannot be made read-only");
            m_foldersMadeReadOnly = {host(kCardMountPoint)};
            QDirIterator below(host(kCardMountPoint), QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                               QDirIterator::Subdirectories);
            while (below.hasNext())
                m_foldersMadeReadOnly.append(below.next());
            for (const QString& folder : m_foldersMadeReadOnly)
                QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        QVERIFY2(!writeBytes(todaysFolder() + "/probe", "x"), "the card still takes files");
    }

    // The thumbnail page, or the empty screen when `names` is empty.
    void openBrowser(const QStringList& names)
    {
        touch({"click", "btn_menu_Thumbnails"});
        QVERIFY(m_app->waitState(names.isEmpty() ? "eStatePlaybackNothingSaved" : "eStatePlaybackThumbnailsSelectable",
                                 10000));
        answersPromptly();
        if (m_app->visible("btn_menu_ThumbnailPreviousPage")) {
            touch({"click", "btn_menu_ThumbnailPreviousPage"});
            touch({"click", "btn_menu_ThumbnailNextPage"});
            QVERIFY(m_app->waitState("eStatePlaybackThumbnailsSelectable"));
        }
    }

    // Touches each of `names` on the page and looks at it: a picture or video
    // shows as itself or as the placeholder, a video is played to its end or
    // to its failure, then the page comes back.
    void touchEach(const QStringList& names, const QStringList& placeholders, const QStringList& pictures)
    {
        for (const QString& name : names) {
            touch({"select", "listW_ThumbnailViewer", name});
            if (QTest::currentTestFailed())
                return;
            const bool video = name.endsWith(QLatin1String(".avi"));
            QVERIFY(m_app->waitState(video ? "eStatePlaybackMovieQueued" : "eStatePlaybackSnapshot", 5000));
            answersPromptly();
            pathLineIsText();
            const QString shown = m_app->iconOf("labelInputVideo");
            if (placeholders.contains(name))
                QVERIFY2(shown.endsWith(kPlaceholder), qPrintable(name + QStringLiteral(" shows ") + shown));
            if (pictures.contains(name))
                QVERIFY2(!shown.endsWith(kPlaceholder), qPrintable(name + QStringLiteral(" shows the placeholder")));
            if (video) {
                // It plays to its end, or its player reports the failure.
                const qsizetype printed = m_app->output().size();
                touch({"click", "btn_menu_ThumbnailVideoPlayPause"});
                QVERIFY(m_app->waitState("eStatePlaybackMoviePlaying", 5000));
                QTRY_VERIFY_WITH_TIMEOUT(m_app->state() == QLatin1String("eStatePlaybackMovieQueued")
                                             || m_app->output().indexOf("ERROR: from element", printed) >= 0,
                                         scaledMs(10000));
                answersPromptly();
            }
            touch({"click", "btn_menu_ThumbnailBack"});
            QVERIFY(m_app->waitState("eStatePlaybackThumbnailsSelectable", 5000));
            answersPromptly();
        }
    }

    // Chooses `folder` of the product folder in the explorer; one not offered
    // leaves the explorer cancelled.
    void chooseFolder(const QString& folder, bool offered)
    {
        touch({"click", "btn_menu_Tools"});
        QVERIFY(m_app->waitState("eStateToolsMenu"));
        touch({"click", "btn_menu_FolderOptions"});
        QTRY_COMPARE_WITH_TIMEOUT(m_app->dialog(), QStringLiteral("FileExplorer"), scaledMs(5000));
        // The tree reads the card's folders in its own time; a touch on the
        // product folder's branch symbol, the first row, opens it.
        QTRY_VERIFY_WITH_TIMEOUT(m_app->control({"select", "tView_Folders", "100KOLVA"}), scaledMs(5000));
        answersPromptly();
        const QPoint branch = m_app->widget("FileExplorer").geometry.topLeft()
            + m_app->widget("tView_Folders").geometry.topLeft() + QPoint(10, 12);
        touch({"tap", QString::number(branch.x()), QString::number(branch.y())});
        // Today's folder is there in any case: once it shows, the tree has read the product folder.
        QTRY_VERIFY_WITH_TIMEOUT(m_app->control({"select", "tView_Folders", today()}), scaledMs(5000));
        answersPromptly();
        QCOMPARE(m_app->control({"select", "tView_Folders", folder}), offered);
        answersPromptly();
        touch({"click", offered ? "btn_Confirm" : "btn_Cancel"});
        QTRY_COMPARE_WITH_TIMEOUT(m_app->dialog(), QStringLiteral("none"), scaledMs(5000));
        answersPromptly();
        touch({"click", "btn_menu_BackButton"});
        QVERIFY(m_app->waitState("eStateLive"));
        answersPromptly();
        pathLineIsText();
    }

    // A still from live view, saved or refused as a card fault; `added`
    // gets the names it added to `folder`.
    void takeStill(const QString& folder, bool taken, QStringList* added)
    {
        const QStringList before = QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files);
        touch({"click", "btn_menu_Capture"});
        if (taken) {
            QVERIFY(m_app->waitState("eStateCaptureWindowEntry"));
            QVERIFY(m_app->waitState("eStateLive"));
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(m_app->dialog(), QStringLiteral("ConfirmationBox"), scaledMs(5000));
            QVERIFY(m_app->iconOf("lbl_MainIcon").endsWith("confirmation_corrupt_sdcard.png"));
            touch({"click", "btn_Confirm"});
            QTRY_COMPARE_WITH_TIMEOUT(m_app->dialog(), QStringLiteral("none"), scaledMs(5000));
        }
        answersPromptly();
        *added = QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files);
        for (const QString& name : before)
            added->removeAll(name);
    }

private Q_SLOTS:
    void init()
    {
        m_outside = std::make_unique<QTemporaryDir>();
        QVERIFY(m_outside->isValid());
        QVERIFY(writeBytes(m_outside->filePath("sentinel"), "left alone"));
        m_unit = std::make_unique<SimFixture>();
        QVERIFY(m_unit->isValid());
    }

    void cleanup()
    {
        m_app.reset();
        if (m_cardMountedReadOnly) {
            QVERIFY(::umount2(QFile::encodeName(host(kCardMountPoint)).constData(), MNT_DETACH) == 0);
            m_cardMountedReadOnly = false;
        }
        for (const QString& folder : std::exchange(m_foldersMadeReadOnly, {}))
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // What no text names, nor a path can reach, the fixture's removal leaves.
        ::unlink((QFile::encodeName(todaysFolder()) + '/' + kNotText + ".jpg").constData());
        ::rmdir((QFile::encodeName(productFolder()) + '/' + kNotText).constData());
        if (QFileInfo(productFolder() + "/Deep/d").isDir())
            QVERIFY(removeDeepFolder(productFolder() + "/Deep"));
        m_unit.reset();
        m_outside.reset();
    }

    void theUnitShowsOrRefusesWhatTheCardHolds_data()
    {
        QTest::addColumn<QString>("content");
        // The names the page offers, each touched; the names it must not offer.
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("notListed");
        // Of the listed: shown as the placeholder, shown as a picture; the
        // others may show either, as far as they could be read.
        QTest::addColumn<QStringList>("placeholders");
        QTest::addColumn<QStringList>("pictures");
        // The folder of the product folder chosen for the still, and whether
        // the explorer offers it.
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("offered");
        // Whether the still is saved and whether the folder's log takes its row.
        QTest::addColumn<bool>("taken");
        QTest::addColumn<bool>("logged");

        const QString markup = QStringLiteral("<b><font color=red>x");
        QTest::newRow("markup in the names") << "markup" << QStringList{markup + ".jpg"} << QStringList()
                                             << QStringList() << QStringList{markup + ".jpg"} << markup << true << true
                                             << true;
        QTest::newRow("quotes and ampersand") << "quotes" << QStringList{"\"&'.jpg"} << QStringList() << QStringList()
                                              << QStringList{"\"&'.jpg"} << "\"&'" << true << true << true;
        QTest::newRow("line break") << "line break" << QStringList{"first\nsecond.jpg"} << QStringList()
                                    << QStringList() << QStringList{"first\nsecond.jpg"} << "first\nsecond" << true
                                    << true << true;
        // The log page's name, the folder's and ".html", is longer than a
        // name can be: the folder has no log.
        const QString longName(251, QLatin1Char('n'));
        QTest::newRow("255-byte names") << "255 bytes" << QStringList{longName + ".jpg"} << QStringList()
                                        << QStringList() << QStringList{longName + ".jpg"}
                                        << QString(255, QLatin1Char('n')) << true << true << false;
        // The unit's names are text: one whose bytes are no text has no way
        // back to the file, which then reads as unreadable and takes nothing.
        const QString notText = QFile::decodeName(kNotText);
        QTest::newRow("bytes that are no UTF-8") << "not utf-8" << QStringList() << QStringList{notText + ".jpg"}
                                                 << QStringList() << QStringList() << notText << false << true << true;
        QTest::newRow("JPEG of zeros") << "zeros jpeg" << QStringList{"KOLV0001.jpg"} << QStringList()
                                       << QStringList{"KOLV0001.jpg"} << QStringList() << today() << true << true
                                       << true;
        // What there is of a picture cut short is the operator's picture.
        QTest::newRow("JPEG cut in half") << "truncated jpeg" << QStringList{"KOLV0001.jpg"} << QStringList()
                                          << QStringList() << QStringList{"KOLV0001.jpg"} << today() << true << true
                                          << true;
        QTest::newRow("60 MB JPEG") << "60 MB jpeg" << QStringList{"KOLV0001.jpg"} << QStringList() << QStringList()
                                    << QStringList{"KOLV0001.jpg"} << today() << true << true << true;
        // Its thumbnail is decoded at a fraction of the size; the whole
        // picture would take more memory than the unit gives one picture.
        QTest::newRow("JPEG claiming 20000 x 20000") << "claims 20000 x 20000" << QStringList{"KOLV0001.jpg"}
                                                     << QStringList() << QStringList{"KOLV0001.jpg"} << QStringList()
                                                     << today() << true << true << true;
        QTest::newRow("AVI of zeros") << "zeros avi" << QStringList{"KOLV0001.avi"} << QStringList()
                                      << QStringList{"KOLV0001.avi"} << QStringList() << today() << true << true
                                      << true;
        // Its one real frame is its first frame.
        QTest::newRow("AVI with a huge header") << "avi with huge header" << QStringList{"KOLV0001.avi"}
                                                << QStringList() << QStringList() << QStringList{"KOLV0001.avi"}
                                                << today() << true << true << true;
        QTest::newRow("read-only card") << "read-only card" << QStringList{"KOLV0001.jpg", "KOLV0002.avi"}
                                        << QStringList() << QStringList() << QStringList{"KOLV0001.jpg", "KOLV0002.avi"}
                                        << today() << true << false << false;
        QTest::newRow("10000 files") << "10000 files" << QStringList{"KOLV9999.jpg", "KOLV10000.jpg"}
                                     << QStringList() << QStringList()
                                     << QStringList{"KOLV10000.jpg"} << today() << true << true << true;
        QTest::newRow("10000 folders deep") << "10000 levels deep" << QStringList{"KOLV0001.jpg"} << QStringList()
                                            << QStringList() << QStringList{"KOLV0001.jpg"} << "Deep" << true << true
                                            << true;
        // A card's file system has no links: one on the card was put there
        // elsewhere, and what it points at is not on the card. It is not
        // offered, and its number is passed over.
        QTest::newRow("link to a file outside") << "link to a file outside" << QStringList{"KOLV0002.jpg"}
                                                << QStringList{"KOLV0001.jpg"} << QStringList()
                                                << QStringList{"KOLV0002.jpg"} << today() << true << true << true;
        QTest::newRow("link to a folder outside") << "link to a folder outside" << QStringList{"KOLV0001.jpg"}
                                                  << QStringList() << QStringList() << QStringList{"KOLV0001.jpg"}
                                                  << "Elsewhere" << false << true << true;
    }

    void theUnitShowsOrRefusesWhatTheCardHolds()
    {
        QFETCH(QString, content);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, notListed);
        QFETCH(QStringList, placeholders);
        QFETCH(QStringList, pictures);
        QFETCH(QString, folder);
        QFETCH(bool, offered);
        QFETCH(bool, taken);
        QFETCH(bool, logged);

        layOutCard(content);
        if (QTest::currentTestFailed())
            return;
        if (content == QLatin1String("read-only card"))
            makeCardReadOnly();
        if (QTest::currentTestFailed())
            return;
        const QMap<QString, QString> outside = outsideTheCard();

        m_app = std::make_unique<RunningUnit>(m_unit->root(), KOLVA4_BINARY);
        QVERIFY2(m_app->startWithCardRead(), m_app->output().constData());
        answersPromptly();

        openBrowser(listed);
        if (QTest::currentTestFailed())
            return;
        for (const QString& name : notListed)
            QVERIFY2(!m_app->control({"select", "listW_ThumbnailViewer", name}), qPrintable(name));
        touchEach(listed, placeholders, pictures);
        if (QTest::currentTestFailed())
            return;
        touch({"click", "btn_menu_ThumbnailBack"});
        QVERIFY(m_app->waitState("eStateLive"));

        chooseFolder(folder, offered);
        if (QTest::currentTestFailed())
            return;
        const QString working = offered ? productFolder() + QLatin1Char('/') + folder : todaysFolder();
        QStringList stills;
        takeStill(working, taken, &stills);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(stills.size(), taken ? 1 : 0);
        if (taken) {
            // The still is the newest file of its folder: the browser offers it.
            openBrowser(stills);
            if (QTest::currentTestFailed())
                return;
            touchEach(stills, {}, stills);
            if (QTest::currentTestFailed())
                return;
        }

        const QString workingName = offered ? folder : today();
        const QString page = QString::fromUtf8(readFile(working + QLatin1Char('/') + workingName + ".html"));
        QCOMPARE(logged, taken && page.contains(QStringLiteral("<a href=\"%1\">").arg(stills.value(0))));
        // Names are text on the page, never markup of it.
        QVERIFY(!page.contains(QLatin1String("<font")));
        QVERIFY(!page.contains(QLatin1String("<b>")));
        if (logged)
            QVERIFY(page.contains(workingName.toHtmlEscaped()));

        const QStringList changed = differences(outside, outsideTheCard());
        QVERIFY2(changed.isEmpty(), qPrintable(changed.join(QLatin1Char('\n'))));
        QVERIFY2(m_app->isRunning(), m_app->output().constData());
    }
};

QTEST_GUILESS_MAIN(TestHostileCard)
#include "tst_hostilecard.moc"
