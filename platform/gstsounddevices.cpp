// The simulated unit's sound devices, in place of ALSA (a host in a container
// has no sound card, and ALSA's null device is not paced in real time).
//
//   simmicrophone:  a live source that plays <root>/sim/audio/microphone.wav
//                   (16-bit PCM, mono or stereo, looped) or else a 440 Hz tone, paced by the
//                   wall clock as a capture device is.
//   simheadphones:  a sink that writes what it plays, at the clock's pace, to
//                   <root>/sim/audio/headphones.wav; the header is kept up to
//                   date so the file is complete after every buffer.

#include "gstelements.h"

#include "platform/profile.h"

#include <gst/audio/audio.h>
#include <gst/audio/gstaudiosrc.h>
#include <gst/base/gstbasesink.h>

#include <QByteArray>
#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The limits match what readWav accepts: 16-bit samples, one or two channels, any positive rate.
constexpr auto kDeviceCaps =
    "audio/x-raw, format=S16LE, layout=interleaved, rate=[1, 2147483647], channels=[1, 2]";
constexpr int kToneRate = 44100;
constexpr double kToneFrequency = 440.0;
// A quarter of full scale, 8191.75, so the rounded samples peak at 8192 and stay well inside 16
// bits.
constexpr double kToneAmplitude = 0.25 * 32767;
// 12 bytes of RIFF and WAVE marks, 24 of format chunk and 8 of data chunk header; the samples
// start right after them.
constexpr qsizetype kWavHeaderBytes = 44;

// What the microphone hears: interleaved 16-bit samples, or a tone when empty.
struct Sound {
    // These defaults describe the tone, and stay in force when no file is loaded.
    int rate = kToneRate;
    int channels = 1;
    std::vector<qint16> samples;
};

quint32 littleEndian32(const char* data)
{
    return qFromLittleEndian<quint32>(data);
}

quint16 littleEndian16(const char* data)
{
    return qFromLittleEndian<quint16>(data);
}

// Reads a RIFF WAVE file of 16-bit PCM; false with the reason otherwise.
bool readWav(const QByteArray& file, Sound* sound, QString* reason)
{
    if (file.size() < 12 || !file.startsWith("RIFF") || file.mid(8, 4) != "WAVE") {
        *reason = QStringLiteral("not a WAV file");
        return false;
    }
    bool haveFormat = false;
    // Chunks follow the 12 bytes of file marks. Each has a 4-byte id and a 4-byte size, so the
    // loop ends when fewer than 8 bytes are left.
    qsizetype offset = 12;
    while (offset + 8 <= file.size()) {
        const QByteArray id = file.mid(offset, 4);
        const qsizetype size = littleEndian32(file.constData() + offset + 4);
        const qsizetype body = offset + 8;
        // A chunk that claims more than the file holds ends the search, except the sound data
        // itself: a recording cut short is still played as far as it goes.
        if (body + size > file.size() && id != "data")
            break;
        if (id == "fmt " && size >= 16) {
            const char* format = file.constData() + body;
            // Offsets within the format chunk: encoding at 0, channels at 2, rate at 4, bits per
            // sample at 14. The byte rate and block size between them are not read. The fields
            // land in *sound before they are checked, so a caller must discard it when the result
            // is false.
            const quint16 encoding = littleEndian16(format);
            sound->channels = littleEndian16(format + 2);
            sound->rate = static_cast<int>(littleEndian32(format + 4));
            const quint16 bits = littleEndian16(format + 14);
            // 0xFFFE is the extensible header, PCM when the bits say so.
            if ((encoding != 1 && encoding != 0xFFFE) || bits != 16 || sound->channels < 1
                || sound->channels > 2 || sound->rate < 1) {
                *reason = QStringLiteral("only 16-bit PCM, mono or stereo, is played");
                return false;
            }
            // A data chunk met before the format is skipped like an unknown one, since its channel
            // count is not known yet.
            haveFormat = true;
        } else if (id == "data" && haveFormat) {
            const qsizetype available = std::min(size, file.size() - body);
            // Only whole frames are kept. With two channels, 1,001 bytes give 250 frames or 500
            // samples, and the last byte is dropped.
            const qsizetype frames = available / (2 * sound->channels);
            sound->samples.resize(static_cast<size_t>(frames * sound->channels));
            for (size_t i = 0; i < sound->samples.size(); ++i)
                sound->samples[i] = qFromLittleEndian<qint16>(file.constData() + body + 2 * i);
            // Success guarantees at least one frame. readMicrophone takes an empty vector to mean
            // the tone, and divides by the sample count otherwise.
            if (sound->samples.empty()) {
                *reason = QStringLiteral("no samples");
                return false;
            }
            return true;
        }
        // Chunks are padded to an even length, and the pad byte is not part of the size. A 5-byte
        // chunk whose body starts at 20 is followed by the next chunk at 26, not 25.
        offset = body + size + (size & 1);
    }
    *reason = QStringLiteral("no 16-bit PCM data");
    return false;
}

// The two sizes depend on dataBytes, the rest on the format. One second of mono at 44,100 Hz is
// 88,200 bytes: the data size is 88,200 and the RIFF size 88,236, which is the whole file without
// its first 8 bytes.
QByteArray wavHeader(int rate, int channels, quint32 dataBytes)
{
    QByteArray header(kWavHeaderBytes, '\0');
    char* h = header.data();
    // Writes byte by byte in little-endian order, so neither the host's byte order nor the
    // alignment of the offset matters.
    const auto put32 = [h](int at, quint32 value) { qToLittleEndian<quint32>(value, h + at); };
    const auto put16 = [h](int at, quint16 value) { qToLittleEndian<quint16>(value, h + at); };
    memcpy(h, "RIFF", 4);
    put32(4, 36 + dataBytes);
    memcpy(h + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, static_cast<quint16>(channels));
    put32(24, static_cast<quint32>(rate));
    put32(28, static_cast<quint32>(rate * channels * 2));
    put16(32, static_cast<quint16>(channels * 2));
    put16(34, 16);
    memcpy(h + 36, "data", 4);
    put32(40, dataBytes);
    return header;
}

// Sleeps until `frames` frames at `rate` have passed since `start` (microseconds).
void waitForRealTime(gint64 start, guint64 frames, int rate)
{
    // The due time comes from the total frame count, not from the last wake-up, so late sleeps do
    // not add up. At 44,100 Hz, 4,410 frames are due 100,000 microseconds after the start; a
    // caller already behind returns at once and catches up.
    const gint64 due = start + static_cast<gint64>(frames * G_USEC_PER_SEC / static_cast<guint64>(rate));
    const gint64 now = g_get_monotonic_time();
    if (due > now)
        g_usleep(static_cast<gulong>(due - now));
}

// Outside simulation the result is empty. The microphone then plays its tone, while the headphones
// refuse to start.
std::string simulatedAudioFile(const char* name)
{
    const QString root = platform::simulationRoot();
    return root.isEmpty() ? std::string() : (root + QStringLiteral("/sim/audio/") + QLatin1String(name)).toStdString();
}

}  // namespace

// ---- the microphone -------------------------------------------------------

struct KolvaMicrophone {
    GstAudioSrc parent;
    // Held by pointer because GObject hands out zero-filled memory and runs no C++ constructors or
    // destructors; init creates the object and finalize deletes it.
    std::string* soundFile;  // fixed at construction
    // Loaded on open (state change), read by the capture thread while running.
    Sound* sound;
    // Capture thread only, reset on prepare.
    gint64 start;
    guint64 framesRead;
    // Counts single samples, not frames, so it moves by two per frame in stereo.
    size_t position;
    // Angle of the tone in radians, kept from one segment to the next.
    double phase;
};

struct KolvaMicrophoneClass {
    GstAudioSrcClass parent_class;
};

G_DEFINE_TYPE(KolvaMicrophone, kolva_microphone, GST_TYPE_AUDIO_SRC)

namespace {

KolvaMicrophone* microphone(gpointer object)
{
    return G_TYPE_CHECK_INSTANCE_CAST(object, kolva_microphone_get_type(), KolvaMicrophone);
}

gboolean openMicrophone(GstAudioSrc* source)
{
    // The sound is reset before the file is looked at, so each opening reads the file afresh and
    // every failure falls back to the tone. Opening itself does not fail over a bad file.
    KolvaMicrophone* self = microphone(source);
    *self->sound = Sound{};
    QFile file(QString::fromStdString(*self->soundFile));
    // A missing file is the normal case for the tone and goes unreported; a file that exists but
    // cannot be used is reported below.
    if (self->soundFile->empty() || !file.exists())
        return TRUE;
    // Stands when the file cannot be opened, because readWav, which would replace it, is then not
    // run.
    QString reason = QStringLiteral("cannot be read");
    // Read into a local first, so a half-parsed file cannot leave its rate or channels behind in
    // the sound being played.
    Sound loaded;
    if (file.open(QIODevice::ReadOnly) && readWav(file.readAll(), &loaded, &reason))
        *self->sound = std::move(loaded);
    else
        std::fprintf(stderr, "simmicrophone: %s: %s; a tone is played instead\n", self->soundFile->c_str(),
                     qPrintable(reason));
    return TRUE;
}

GstCaps* microphoneCaps(GstBaseSrc* source, GstCaps* filter)
{
    // Exactly the loaded sound's rate and channels are offered, because readMicrophone copies
    // samples without converting them.
    const Sound& sound = *microphone(source)->sound;
    GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "layout", G_TYPE_STRING,
                                        "interleaved", "rate", G_TYPE_INT, sound.rate, "channels", G_TYPE_INT,
                                        sound.channels, nullptr);
    if (!filter)
        return caps;
    // The intersection is a new object, so the unfiltered caps are released; the filter's order of
    // preference is kept.
    GstCaps* both = gst_caps_intersect_full(filter, caps, GST_CAPS_INTERSECT_FIRST);
    gst_caps_unref(caps);
    return both;
}

gboolean prepareMicrophone(GstAudioSrc* source, GstAudioRingBufferSpec*)
{
    KolvaMicrophone* self = microphone(source);
    // Zero means that the clock has not started yet; the first read sets it.
    self->start = 0;
    self->framesRead = 0;
    self->position = 0;
    self->phase = 0.0;
    return TRUE;
}

// Nothing to give back, but the ring buffer counts a missing unprepare as a failed release.
gboolean unprepareMicrophone(GstAudioSrc*)
{
    return TRUE;
}

// Capture thread: one segment of sound, delivered when it has been "heard".
guint readMicrophone(GstAudioSrc* source, gpointer data, guint length, GstClockTime*)
{
    KolvaMicrophone* self = microphone(source);
    const Sound& sound = *self->sound;
    auto* out = static_cast<qint16*>(data);
    // The length is in bytes. A stereo segment of 3,528 bytes is 1,764 samples or 882 frames,
    // which last 20 ms at 44,100 Hz.
    const guint samples = length / 2;
    const guint frames = samples / static_cast<guint>(sound.channels);
    if (sound.samples.empty()) {
        // About 0.0627 radians per frame at 44,100 Hz, so one cycle takes roughly 100 frames.
        const double step = 2.0 * M_PI * kToneFrequency / sound.rate;
        for (guint frame = 0; frame < frames; ++frame) {
            const auto value = static_cast<qint16>(std::lround(kToneAmplitude * std::sin(self->phase)));
            for (int channel = 0; channel < sound.channels; ++channel)
                out[frame * sound.channels + channel] = value;
            // Carrying the phase over avoids a click at segment borders, and wrapping it keeps the
            // angle small so that precision does not fade in a long run.
            self->phase = std::fmod(self->phase + step, 2.0 * M_PI);
        }
    } else {
        for (guint i = 0; i < frames * sound.channels; ++i) {
            out[i] = sound.samples[self->position];
            // Both the stored sound and each segment are whole numbers of frames, so the position
            // is at a frame border whenever a read begins and left and right stay in place across
            // the loop point.
            self->position = (self->position + 1) % sound.samples.size();
        }
    }
    // The clock starts with the first read rather than in prepare, so time spent before capture
    // begins does not count as delay. Even the first segment is held back for its full length, as
    // it would be while being recorded.
    if (self->start == 0)
        self->start = g_get_monotonic_time();
    self->framesRead += frames;
    waitForRealTime(self->start, self->framesRead, sound.rate);
    return frames * static_cast<guint>(sound.channels) * 2;
}

void finalizeMicrophone(GObject* object)
{
    delete microphone(object)->soundFile;
    // Deleted before chaining up, while the object is still whole; the parent's finalize comes
    // last.
    delete microphone(object)->sound;
    G_OBJECT_CLASS(kolva_microphone_parent_class)->finalize(object);
}

// The base source looks its pad template up by the name "src", so the name cannot be changed
// freely.
GstStaticPadTemplate microphoneTemplate =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(kDeviceCaps));

}  // namespace

static void kolva_microphone_init(KolvaMicrophone* self)
{
    self->soundFile = new std::string(simulatedAudioFile("microphone.wav"));
    self->sound = new Sound;
}

static void kolva_microphone_class_init(KolvaMicrophoneClass* klass)
{
    G_OBJECT_CLASS(klass)->finalize = finalizeMicrophone;
    GST_BASE_SRC_CLASS(klass)->get_caps = microphoneCaps;
    GstAudioSrcClass* audioClass = GST_AUDIO_SRC_CLASS(klass);
    audioClass->open = openMicrophone;
    audioClass->prepare = prepareMicrophone;
    audioClass->unprepare = unprepareMicrophone;
    audioClass->read = readMicrophone;
    gst_element_class_set_static_metadata(GST_ELEMENT_CLASS(klass), "Simulated microphone", "Source/Audio",
                                          "A sound file or a tone, in real time", "kolva4");
    gst_element_class_add_static_pad_template(GST_ELEMENT_CLASS(klass), &microphoneTemplate);
}

// ---- the headphones -------------------------------------------------------

struct KolvaHeadphones {
    GstBaseSink parent;
    std::string* wavFile;  // fixed at construction
    // Streaming thread (start and stop are serialised with it by the base sink).
    FILE* output;
    int rate;
    int channels;
    // Bytes of sound since the last start, without the header; writeHeader derives both size
    // fields from it.
    quint32 dataBytes;
};

struct KolvaHeadphonesClass {
    GstBaseSinkClass parent_class;
};

G_DEFINE_TYPE(KolvaHeadphones, kolva_headphones, GST_TYPE_BASE_SINK)

namespace {

KolvaHeadphones* headphones(gpointer object)
{
    return G_TYPE_CHECK_INSTANCE_CAST(object, kolva_headphones_get_type(), KolvaHeadphones);
}

// Rewrites the header in place and then returns to the end of the file, so the next write appends
// sound. Skipping that second seek would let the next buffer overwrite the samples after the
// header. The flush makes header and sound visible to other readers.
bool writeHeader(KolvaHeadphones* self)
{
    const QByteArray header = wavHeader(self->rate, self->channels, self->dataBytes);
    return std::fseek(self->output, 0, SEEK_SET) == 0
        && std::fwrite(header.constData(), 1, header.size(), self->output) == static_cast<size_t>(header.size())
        && std::fseek(self->output, 0, SEEK_END) == 0 && std::fflush(self->output) == 0;
}

gboolean startHeadphones(GstBaseSink* sink)
{
    KolvaHeadphones* self = headphones(sink);
    self->dataBytes = 0;
    // Opening for writing empties the file, so each start discards the previous recording.
    self->output = self->wavFile->empty() ? nullptr : std::fopen(self->wavFile->c_str(), "wb");
    // The format may not be known yet, so this header carries the rate and channels held so far.
    // It reserves the 44 bytes in front of the sound, and setHeadphonesCaps later corrects the
    // fields.
    if (!self->output || !writeHeader(self)) {
        GST_ELEMENT_ERROR(sink, RESOURCE, OPEN_WRITE, ("Cannot write \"%s\"", self->wavFile->c_str()),
                          GST_ERROR_SYSTEM);
        return FALSE;
    }
    return TRUE;
}

gboolean stopHeadphones(GstBaseSink* sink)
{
    KolvaHeadphones* self = headphones(sink);
    if (self->output)
        std::fclose(self->output);
    // Cleared so that a second stop does not close the same file again. The header needs no last
    // update, as each rendered buffer has already brought it up to date.
    self->output = nullptr;
    return TRUE;
}

gboolean setHeadphonesCaps(GstBaseSink* sink, GstCaps* caps)
{
    KolvaHeadphones* self = headphones(sink);
    GstAudioInfo info;
    if (!gst_audio_info_from_caps(&info, caps))
        return FALSE;
    self->rate = GST_AUDIO_INFO_RATE(&info);
    self->channels = GST_AUDIO_INFO_CHANNELS(&info);
    // The base sink calls start before it passes caps, so the file is open by now.
    return writeHeader(self);
}

// Streaming thread, called by the base sink when the buffer's time has come.
GstFlowReturn renderHeadphones(GstBaseSink* sink, GstBuffer* buffer)
{
    KolvaHeadphones* self = headphones(sink);
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return GST_FLOW_ERROR;
    const bool written = std::fwrite(map.data, 1, map.size, self->output) == map.size;
    // Counted before writeHeader, which stores the new total. After two buffers of 1,764 bytes the
    // data size is 3,528 and the file is 3,572 bytes long.
    self->dataBytes += static_cast<quint32>(map.size);
    // Unmapped before the result is judged, so the error path releases the buffer too.
    gst_buffer_unmap(buffer, &map);
    if (!written || !writeHeader(self)) {
        GST_ELEMENT_ERROR(sink, RESOURCE, WRITE, ("Cannot write \"%s\"", self->wavFile->c_str()),
                          GST_ERROR_SYSTEM);
        return GST_FLOW_ERROR;
    }
    return GST_FLOW_OK;
}

void finalizeHeadphones(GObject* object)
{
    delete headphones(object)->wavFile;
    G_OBJECT_CLASS(kolva_headphones_parent_class)->finalize(object);
}

// The base sink finds this template by the name "sink".
GstStaticPadTemplate headphonesTemplate =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(kDeviceCaps));

}  // namespace

static void kolva_headphones_init(KolvaHeadphones* self)
{
    self->wavFile = new std::string(simulatedAudioFile("headphones.wav"));
    // The first header is written before any caps arrive and needs a valid rate and channel count.
    self->rate = kToneRate;
    self->channels = 1;
    // Played at the pace of the clock, as a sound card plays.
    gst_base_sink_set_sync(GST_BASE_SINK(self), TRUE);
}

static void kolva_headphones_class_init(KolvaHeadphonesClass* klass)
{
    G_OBJECT_CLASS(klass)->finalize = finalizeHeadphones;
    GstBaseSinkClass* sinkClass = GST_BASE_SINK_CLASS(klass);
    sinkClass->start = startHeadphones;
    sinkClass->stop = stopHeadphones;
    sinkClass->set_caps = setHeadphonesCaps;
    // In a run the base sink calls start, then set_caps, then render for each buffer, and stop at
    // the end; the functions above rely on that order.
    sinkClass->render = renderHeadphones;
    gst_element_class_set_static_metadata(GST_ELEMENT_CLASS(klass), "Simulated headphones", "Sink/Audio",
                                          "Writes what is played, in real time, to a WAV file", "kolva4");
    gst_element_class_add_static_pad_template(GST_ELEMENT_CLASS(klass), &headphonesTemplate);
}
