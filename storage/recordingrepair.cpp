/*
 * Reads the chunk structure of an AVI by file descriptor and, if its end was never written, gives
 * it an index and true header values. readLayout() collects the file offsets of the header fields
 * and the data list in a Layout, and isFinished() judges from that alone whether there is work to
 * do. For an unfinished file scanChunks() walks the data, adds up each stream's totals in the same
 * Layout and returns the entries that indexOf() turns into the index. repairRecording() then cuts,
 * appends and patches the file, so the layout must be read and the data scanned before the first
 * write. isUnfinishedRecording() stops after the judgement and opens the file read-only.
 */
#include "recordingrepair.h"

#include <QByteArray>
#include <QDebug>
#include <QFile>
#include <QVector>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Enough for any stream count the unit writes and far more; a header that
// claims more streams is not one of ours.
constexpr int kMostStreams = 16;
// A four-character id and a 32-bit size; the size does not count these 8 bytes.
constexpr qint64 kChunkHeader = 8;
// Chunk id, flags, offset and size, four bytes each.
constexpr qint64 kIndexEntry = 16;
// Index flags as the muxer sets them: every video frame is a key frame.
constexpr quint32 kVideoEntryFlags = 0x12;
constexpr quint32 kAudioEntryFlags = 0;
// The main header says it has an index and is interleaved.
constexpr quint32 kMainHeaderFlags = 0x110;

// Offsets within the bodies of the main header, a stream header and a wave
// format, as the AVI layout defines them.
constexpr qint64 kMainMicroSecPerFrame = 0;
constexpr qint64 kMainFlags = 12;
constexpr qint64 kMainTotalFrames = 16;
constexpr qint64 kStreamType = 0;
constexpr qint64 kStreamScale = 20;
constexpr qint64 kStreamRate = 24;
constexpr qint64 kStreamLength = 32;
constexpr qint64 kStreamBufferSize = 36;
constexpr qint64 kStreamSampleSize = 44;
// The last field read, the sample size at 44, ends at byte 48, so a header this long holds
// everything the repair reads or sets.
constexpr qint64 kStreamHeaderSize = 48;
constexpr qint64 kWaveAverageBytes = 8;

// The caller must make sure that four bytes exist at `at`. Going through uchar keeps bytes from
// 0x80 up from being sign-extended into the higher ones. Example: 10 27 00 00 gives 0x2710, which
// is 10000.
quint32 le32(const QByteArray& data, qint64 at)
{
    const auto* p = reinterpret_cast<const uchar*>(data.constData() + at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

QByteArray bytes32(quint32 value)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char((value >> (8 * i)) & 0xff);
    return out;
}

// Owns the descriptor for its lifetime. Reads and writes name their offset, so there is no file
// position to keep track of between calls.
class AviFile {
public:
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, and
    // O_CLOEXEC keeps the descriptor out of programs started meanwhile. Anything but a regular
    // file gets size -1, which isOpen() reports as not open.
    explicit AviFile(const QString& path, bool writable)
        : m_fd(::open(QFile::encodeName(path).constData(), (writable ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC))
    {
        struct stat info {};
        if (m_fd >= 0 && ::fstat(m_fd, &info) == 0 && S_ISREG(info.st_mode))
            m_size = info.st_size;
        else if (m_fd >= 0)
            m_size = -1;
    }
    ~AviFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor a second time.
    AviFile(const AviFile&) = delete;
    AviFile& operator=(const AviFile&) = delete;

    bool isOpen() const { return m_fd >= 0 && m_size >= 0; }
    qint64 size() const { return m_size; }

    // `count` bytes at `at`, or fewer at the end of the file.
    QByteArray read(qint64 at, qint64 count) const
    {
        QByteArray data(int(count), '\0');
        qint64 done = 0;
        while (done < count) {
            const ssize_t got = ::pread(m_fd, data.data() + done, size_t(count - done), off_t(at + done));
            if (got < 0 && errno == EINTR)
                continue;
            // The end of the file and a read error both end the loop, so callers see either one as
            // a short result and have to check its size.
            if (got <= 0)
                break;
            done += got;
        }
        data.truncate(int(done));
        return data;
    }
    // Continues after partial writes. Writing at the end of the file makes it longer, which is how
    // the index gets appended.
    bool write(qint64 at, const QByteArray& data)
    {
        qint64 done = 0;
        while (done < data.size()) {
            const ssize_t put = ::pwrite(m_fd, data.constData() + done, size_t(data.size() - done), off_t(at + done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return false;
            done += put;
        }
        return true;
    }
    bool write32(qint64 at, quint32 value) { return write(at, bytes32(value)); }
    bool truncate(qint64 length)
    {
        if (::ftruncate(m_fd, off_t(length)) != 0)
            return false;
        m_size = length;
        return true;
    }
    // Waits until the data, and a changed file length, have been handed to the storage; the
    // repair's order of steps rests on this.
    bool sync() { return ::fdatasync(m_fd) == 0; }

private:
    int m_fd;
    // Set on opening and by truncate(), but not by write(): after the index is appended it still
    // gives the length without it. The functions that use size() all run before the first write.
    qint64 m_size = -1;
};

struct Stream {
    QByteArray type;  // "vids" or "auds"
    qint64 header = -1;  // body of its stream header
    qint64 format = -1;  // body of its format, -1 without
    qint64 formatSize = 0;
    // Rate divided by scale is the number of frames per second for video.
    quint32 scale = 0;
    quint32 rate = 0;
    quint32 sampleSize = 0;
    // Filled by the scan of the data.
    qint64 chunks = 0;
    // Bodies only, without chunk headers and padding bytes.
    qint64 bytes = 0;
    quint32 largest = 0;
};

struct Layout {
    qint64 mainHeader = -1;
    qint64 frameCounter = -1;  // body of the extended header, -1 without
    qint64 data = -1;          // the data list's chunk header
    // As found in the file; it stays a placeholder if the writer never came back to it.
    quint32 dataSize = 0;
    QVector<Stream> streams;
};

// Two digits for the stream and two letters for the kind: "01wb" is stream 1 and passes only if
// the header has at least two streams.
bool isStreamChunk(const QByteArray& id, int streams, int* stream)
{
    if (id.size() != 4 || !std::isdigit(uchar(id[0])) || !std::isdigit(uchar(id[1])))
        return false;
    const QByteArray kind = id.mid(2);
    if (kind != "db" && kind != "dc" && kind != "wb" && kind != "pc")
        return false;
    *stream = (id[0] - '0') * 10 + (id[1] - '0');
    return *stream < streams;
}

void readStreamList(const AviFile& file, qint64 at, qint64 end, Layout& layout)
{
    Stream stream;
    while (at + kChunkHeader <= end) {
        const QByteArray head = file.read(at, kChunkHeader);
        if (head.size() < kChunkHeader)
            return;
        // Held in 64 bits so that adding a large 32-bit size to an offset cannot wrap round.
        const qint64 size = le32(head, 4);
        const QByteArray id = head.left(4);
        // Only fields that lie inside their list are taken: the repair writes them.
        if (id == "strh" && size >= kStreamHeaderSize && at + kChunkHeader + kStreamHeaderSize <= end) {
            const QByteArray body = file.read(at + kChunkHeader, kStreamHeaderSize);
            if (body.size() == kStreamHeaderSize) {
                stream.header = at + kChunkHeader;
                stream.type = body.mid(int(kStreamType), 4);
                stream.scale = le32(body, kStreamScale);
                stream.rate = le32(body, kStreamRate);
                stream.sampleSize = le32(body, kStreamSampleSize);
            }
        } else if (id == "strf" && at + kChunkHeader + size <= end) {
            stream.format = at + kChunkHeader;
            stream.formatSize = size;
        }
        // Chunks start at even offsets, so an odd size is followed by a padding byte: size 5 moves
        // on by 8 + 6, size 6 also by 8 + 6.
        at += kChunkHeader + ((size + 1) & ~qint64(1));
    }
    if (stream.header >= 0 && layout.streams.size() < kMostStreams)
        layout.streams.append(stream);
}

void readHeaderList(const AviFile& file, qint64 at, qint64 end, Layout& layout)
{
    while (at + kChunkHeader <= end) {
        // Four bytes more than the header, because a list has its type there. A plain chunk at the
        // very end may come back shorter, so only the list branch insists on all twelve.
        const QByteArray head = file.read(at, kChunkHeader + 4);
        if (head.size() < kChunkHeader)
            return;
        const QByteArray id = head.left(4);
        const qint64 size = le32(head, 4);
        // A list whose size runs past its parent is read only up to the parent's end.
        const qint64 bodyEnd = qMin(end, at + kChunkHeader + size);
        if (id == "avih" && size >= 40 && at + kChunkHeader + 40 <= end) {
            layout.mainHeader = at + kChunkHeader;
        } else if (id == "LIST" && head.size() == kChunkHeader + 4) {
            const QByteArray type = head.mid(8, 4);
            if (type == "strl")
                readStreamList(file, at + kChunkHeader + 4, bodyEnd, layout);
            else if (type == "odml") {
                const QByteArray inner = file.read(at + kChunkHeader + 4, kChunkHeader);
                // The inner chunk starts 12 bytes after `at` and its body 20 bytes after; the
                // frame count takes four bytes, so 24 must fit.
                if (inner.size() == kChunkHeader && inner.left(4) == "dmlh" && at + 2 * kChunkHeader + 8 <= bodyEnd)
                    layout.frameCounter = at + kChunkHeader + 4 + kChunkHeader;
            }
        }
        at += kChunkHeader + ((size + 1) & ~qint64(1));
    }
}

// The header list and where the data list starts; nothing when the file is
// not an AVI with a main header, a stream and a data list.
std::optional<Layout> readLayout(const AviFile& file, QString* reason)
{
    const QByteArray riff = file.read(0, 12);
    if (riff.size() < 12 || riff.left(4) != "RIFF" || riff.mid(8, 4) != "AVI ") {
        *reason = QStringLiteral("not an AVI file");
        return std::nullopt;
    }
    Layout layout;
    qint64 at = 12;
    while (at + kChunkHeader + 4 <= file.size()) {
        const QByteArray head = file.read(at, kChunkHeader + 4);
        const qint64 size = le32(head, 4);
        if (head.left(4) == "LIST" && head.mid(8, 4) == "hdrl") {
            readHeaderList(file, at + kChunkHeader + 4, qMin(file.size(), at + kChunkHeader + size), layout);
        } else if (head.left(4) == "LIST" && head.mid(8, 4) == "movi") {
            // The search ends here, so a placeholder size of the data list is never used to step
            // forward.
            layout.data = at;
            layout.dataSize = quint32(size);
            break;
        }
        at += kChunkHeader + ((size + 1) & ~qint64(1));
    }
    if (layout.mainHeader < 0 || layout.streams.isEmpty() || layout.data < 0) {
        *reason = QStringLiteral("no AVI header or no data list");
        return std::nullopt;
    }
    return layout;
}

// A finished file has its data list's true size and the index right after it.
bool isFinished(const AviFile& file, const Layout& layout)
{
    const qint64 dataEnd = layout.data + kChunkHeader + layout.dataSize;
    // The list's size includes its four-byte type "movi", so 4 or less means no data was ever
    // accounted for. Example: a list at 4096 with size 1000 ends at 4096 + 8 + 1000 = 5104, where
    // the index id has to stand.
    if (layout.dataSize <= 4 || dataEnd + kChunkHeader > file.size())
        return false;
    return file.read(dataEnd, 4) == "idx1";
}

// `at` is the offset of the chunk's header from the start of the file, and `size` leaves out
// header and padding.
struct Entry {
    QByteArray id;
    qint64 at;
    quint32 size;
    int stream;
};

// The whole chunks of the data list, and where the last of them ends.
QVector<Entry> scanChunks(const AviFile& file, Layout& layout, qint64* end)
{
    QVector<Entry> entries;
    // The first chunk follows the list's header and its four-byte type.
    qint64 at = layout.data + kChunkHeader + 4;
    *end = at;
    while (at + kChunkHeader <= file.size()) {
        const QByteArray head = file.read(at, kChunkHeader + 4);
        if (head.size() < kChunkHeader)
            break;
        const QByteArray id = head.left(4);
        const quint32 size = le32(head, 4);
        const qint64 next = at + kChunkHeader + ((qint64(size) + 1) & ~qint64(1));
        int stream = -1;
        if (isStreamChunk(id, int(layout.streams.size()), &stream)) {
            // The padding byte is not asked for. With a chunk at 1000 of size 5 in a file of 1013
            // bytes, the body ends exactly at 1013 and counts as whole; `next` is 1014, and
            // cutting the file to that length adds the missing byte as zero.
            if (at + kChunkHeader + size > file.size())
                break;
            entries.append({id, at, size, stream});
            Stream& s = layout.streams[stream];
            // An empty chunk counts as well, and the scan still moves on by its 8-byte header.
            ++s.chunks;
            s.bytes += size;
            s.largest = qMax(s.largest, size);
        } else if (id == "LIST" && head.mid(8, 4) == "rec ") {
            // The muxer may group chunks; their contents are scanned as they come.
            at += kChunkHeader + 4;
            continue;
        } else if (id != "JUNK" && !id.startsWith("ix")) {
            // Any other id ends the data. That includes an "idx1" left by a repair that was cut
            // off: the next run stops before it, cuts it away and writes it again.
            break;
        } else if (next > file.size()) {
            break;
        }
        at = next;
        *end = next;
    }
    return entries;
}

QByteArray indexOf(const QVector<Entry>& entries, const Layout& layout)
{
    // The size counts the entries only: three of them give 48.
    QByteArray index = "idx1" + bytes32(quint32(entries.size() * kIndexEntry));
    index.reserve(int(kChunkHeader + entries.size() * kIndexEntry));
    for (const Entry& entry : entries) {
        const bool video = layout.streams[entry.stream].type == "vids";
        index += entry.id;
        index += bytes32(video ? kVideoEntryFlags : kAudioEntryFlags);
        index += bytes32(quint32(entry.at));
        index += bytes32(entry.size);
    }
    return index;
}

}  // namespace

// False also for a file that cannot be opened or has no usable AVI layout; only repairRecording()
// tells the reason.
bool isUnfinishedRecording(const QString& path)
{
    const AviFile file(path, false);
    if (!file.isOpen())
        return false;
    QString reason;
    const std::optional<Layout> layout = readLayout(file, &reason);
    return layout && !isFinished(file, *layout);
}

RecordingRepair repairRecording(const QString& path)
{
    RecordingRepair result;
    AviFile file(path, true);
    if (!file.isOpen()) {
        result.outcome = RecordingRepair::NotRepairable;
        result.reason = QStringLiteral("cannot be opened: ") + QString::fromLocal8Bit(std::strerror(errno));
        return result;
    }
    std::optional<Layout> layout = readLayout(file, &result.reason);
    if (!layout) {
        result.outcome = RecordingRepair::NotRepairable;
        return result;
    }
    // The outcome is still the default, Whole, and the file has not been touched.
    if (isFinished(file, *layout))
        return result;

    qint64 end = 0;
    const QVector<Entry> entries = scanChunks(file, *layout, &end);
    // Points into the layout's stream list, which must not grow or shrink from here on.
    const Stream* video = nullptr;
    for (const Stream& stream : layout->streams) {
        if (stream.type == "vids" && !video)
            video = &stream;
    }
    // Nothing has been written up to here, so a file without frames stays exactly as it was.
    if (!video || video->chunks == 0) {
        result.outcome = RecordingRepair::NotRepairable;
        result.reason = QStringLiteral("no video frames");
        return result;
    }
    const QByteArray mainHeader = file.read(layout->mainHeader, 40);
    if (mainHeader.size() < 40) {
        result.outcome = RecordingRepair::NotRepairable;
        result.reason = QStringLiteral("no main header");
        return result;
    }
    double frameSeconds = 0;
    // Scale 1 and rate 25 give 0.04 seconds a frame, so 250 frames last 10 seconds. If either is
    // zero, the main header's microseconds per frame are used instead.
    if (video->rate != 0 && video->scale != 0)
        frameSeconds = double(video->scale) / double(video->rate);
    else
        frameSeconds = double(le32(mainHeader, kMainMicroSecPerFrame)) / 1e6;
    result.videoFrames = video->chunks;
    result.seconds = double(video->chunks) * frameSeconds;

    // The partial chunk goes and the index follows the last whole one.
    const QByteArray index = indexOf(entries, *layout);
    // Synced before any header field changes, so that the header cannot reach the card ahead of
    // the index it describes.
    bool written = file.truncate(end) && file.write(end, index) && file.sync();

    for (const Stream& stream : layout->streams) {
        if (!written)
            break;
        written = file.write32(stream.header + kStreamBufferSize, stream.largest);
        if (stream.type == "auds" && stream.sampleSize != 0) {
            // Sound counted in bytes: its rate is what the muxer sets last, the
            // bytes per second, here over the video's length.
            written = written && file.write32(stream.header + kStreamLength, quint32(stream.bytes));
            // A rate that is already set stays. Otherwise 480000 bytes over 10 seconds give 48000
            // per second, written with scale 1 here and again in the wave format if that is long
            // enough to hold the field.
            if (stream.rate == 0 && result.seconds > 0) {
                const quint32 perSecond = quint32(qRound64(double(stream.bytes) / result.seconds));
                written = written && file.write32(stream.header + kStreamScale, 1)
                          && file.write32(stream.header + kStreamRate, perSecond);
                if (stream.format >= 0 && stream.formatSize >= kWaveAverageBytes + 4)
                    written = written && file.write32(stream.format + kWaveAverageBytes, perSecond);
            }
        } else {
            // Video, and sound without a fixed sample size, are counted in chunks.
            written = written && file.write32(stream.header + kStreamLength, quint32(stream.chunks));
        }
    }
    // Added to the flags already there, so that whatever else the muxer set is kept.
    const quint32 flags = le32(mainHeader, kMainFlags) | kMainHeaderFlags;
    written = written && file.write32(layout->mainHeader + kMainFlags, flags)
              && file.write32(layout->mainHeader + kMainTotalFrames, quint32(video->chunks));
    if (layout->frameCounter >= 0)
        written = written && file.write32(layout->frameCounter, quint32(video->chunks));
    const qint64 fileEnd = end + index.size();
    // The RIFF size at offset 4 leaves out its own 8-byte header. The sync has to come before the
    // next write: if the data list's size reached the card first, a power cut could leave a file
    // that isFinished() accepts with old header values.
    written = written && file.write32(4, quint32(fileEnd - kChunkHeader)) && file.sync();
    // The data list's size last: until it is set the file counts as unfinished.
    written = written && file.write32(layout->data + 4, quint32(end - layout->data - kChunkHeader)) && file.sync();
    // One failed step skips all later ones, the data list's size included. The frame count and
    // length in the result stay filled in.
    if (!written) {
        result.outcome = RecordingRepair::NotRepairable;
        result.reason = QStringLiteral("the card did not take the repair: ") + QString::fromLocal8Bit(std::strerror(errno));
        return result;
    }
    result.outcome = RecordingRepair::Repaired;
    return result;
}
