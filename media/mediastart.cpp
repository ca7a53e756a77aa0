#include "media/mediastart.h"

#include "media/frameslot.h"
#include "platform/framememory.h"
#include "platform/gstplatform.h"
#include "platform/profile.h"

#include <QFile>

#include <thread>
#include <utility>

namespace {

struct BackgroundStart {
    std::thread thread;
    // Written by the thread, read by the GUI thread once it has joined it.
    QByteArray description;
    GstElement* pipeline = nullptr;
    bool ready = false;  // GUI thread

    // A process that ends before its window waited for the thread.
    ~BackgroundStart()
    {
        if (thread.joinable())
            thread.join();
    }
};

BackgroundStart& backgroundStart()
{
    static BackgroundStart start;
    return start;
}

void setDumpFolder()
{
    qputenv("GST_DEBUG_DUMP_DOT_DIR", QFile::encodeName(platform::devicePath(QStringLiteral("/home/root"))));
}

// Any thread: the frame slots are allocated under their lock, gst_init
// serialises its callers, and the rest is done once.
void initialise()
{
    allocateFrameSlots();
    gst_init(nullptr, nullptr);
    platform::useRecyclingFrameMemory();
    platform::registerMediaElements();
}

}  // namespace

namespace media {

void startMediaInBackground(const QString& description)
{
    setDumpFolder();
    BackgroundStart& start = backgroundStart();
    if (start.thread.joinable() || start.ready)
        return;
    start.description = platform::adaptPipelineDescription(description).toUtf8();
    start.thread = std::thread([&start] {
        initialise();
        // A failure is left to the window's own build, which reports it.
        start.pipeline = gst_parse_launch_full(start.description.constData(), nullptr, GST_PARSE_FLAG_FATAL_ERRORS,
                                               nullptr);
    });
}

void startMedia()
{
    BackgroundStart& start = backgroundStart();
    if (start.ready)
        return;
    if (start.thread.joinable()) {
        start.thread.join();
    } else {
        setDumpFolder();
        initialise();
    }
    start.ready = true;
}

GstElement* takePreparedPipeline(const QByteArray& adaptedDescription)
{
    BackgroundStart& start = backgroundStart();
    if (!start.pipeline || adaptedDescription != start.description)
        return nullptr;
    return std::exchange(start.pipeline, nullptr);
}

}  // namespace media
