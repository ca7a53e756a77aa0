/*
 * Drives one GStreamer pipeline from parsing or adoption, through its bus messages, to an ordered
 * stop. build() ends in adopt(), which takes the reference and sets the bus watch; the watch feeds
 * handle(), which turns messages into Qt signals. Both build() and adopt() call release() first,
 * so at most one pipeline is held at a time. The watch carries a raw pointer to its object, so
 * release() has to remove it before the pipeline or the object goes.
 */
#include "media/pipeline.h"

#include "media/mediastart.h"
#include "platform/gstplatform.h"

#include <QByteArray>
#include <QCoreApplication>

namespace {

// "from element /pipeline/filesink0: Could not open file" plus GStreamer's own
// detail, as both the diagnostics and the signals word it.
QString describe(GstMessage* message, const GError* error)
{
    g_autofree gchar* path = gst_object_get_path_string(GST_MESSAGE_SRC(message));
    // Both texts go into one arg() call, so a percent sign in the element path is not taken for a
    // placeholder.
    return QStringLiteral("from element %1: %2").arg(QString::fromUtf8(path), QString::fromUtf8(error->message));
}

// Waits for an asynchronous change up to limitMs; one still running then stays ASYNC and counts as
// not settled. NO_PREROLL is a success, because live sources return it for PAUSED.
bool settle(GstElement* element, GstStateChangeReturn result, int limitMs)
{
    if (result == GST_STATE_CHANGE_ASYNC)
        result = gst_element_get_state(element, nullptr, nullptr, GstClockTime(limitMs) * GST_MSECOND);
    return result == GST_STATE_CHANGE_SUCCESS || result == GST_STATE_CHANGE_NO_PREROLL;
}

}  // namespace

Pipeline::Pipeline(const char* label, QObject* parent)
    : QObject(parent)
    , m_label(label)
{
}

Pipeline::~Pipeline()
{
    release();
}

bool Pipeline::build(const QString& description, const char* name, QString* why)
{
    // The old pipeline goes before the parse, so a description that fails leaves the object empty.
    release();
    const QByteArray adapted = platform::adaptPipelineDescription(description).toUtf8();
    g_autoptr(GError) error = nullptr;
    GstElement* parsed = media::takePreparedPipeline(adapted);
    if (!parsed)
        parsed = gst_parse_launch_full(adapted.constData(), nullptr, GST_PARSE_FLAG_FATAL_ERRORS, &error);
    if (!parsed) {
        const QString reason = QStringLiteral("Parse error: %1").arg(error ? QString::fromUtf8(error->message) : QStringLiteral("no pipeline"));
        g_printerr("%s: %s\n", m_label, qPrintable(reason));
        if (why)
            *why = reason;
        return false;
    }
    gst_object_set_name(GST_OBJECT(parsed), name);
    adopt(parsed);
    return true;
}

void Pipeline::adopt(GstElement* pipeline)
{
    release();
    if (!pipeline)
        return;
    m_pipeline = adoptFloating(pipeline);
    watch();
}

void Pipeline::watch()
{
    const GstPointer<GstBus> bus(gst_element_get_bus(m_pipeline.get()));
    // The call gives 0 when the bus already has a watch; m_watched then stays false and release()
    // removes nothing.
    m_watched = gst_bus_add_watch(bus.get(), &Pipeline::onBusMessage, this) != 0;
}

GstPointer<GstElement> Pipeline::child(const char* name) const
{
    if (!m_pipeline)
        return nullptr;
    return GstPointer<GstElement>(gst_bin_get_by_name(GST_BIN(m_pipeline.get()), name));
}

bool Pipeline::play()
{
    return m_pipeline && gst_element_set_state(m_pipeline.get(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
}

bool Pipeline::pause()
{
    return m_pipeline && gst_element_set_state(m_pipeline.get(), GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE;
}

void Pipeline::endStream()
{
    if (m_pipeline)
        gst_element_send_event(m_pipeline.get(), gst_event_new_eos());
}

void Pipeline::release()
{
    if (!m_pipeline)
        return;
    // Messages still queued must not reach a handler once the pipeline has
    // gone. Removed through the bus, so that the bus is free for a new watch
    // even while the old one is dispatching.
    if (m_watched) {
        const GstPointer<GstBus> bus(gst_element_get_bus(m_pipeline.get()));
        gst_bus_remove_watch(bus.get());
        m_watched = false;
    }
    GstElement* pipeline = m_pipeline.get();
    // States are numbered upwards from NULL to PLAYING, so the test skips steps at or above the
    // current state: a playing pipeline goes through PAUSED, READY and NULL, a paused one through
    // READY and NULL. NULL is requested every time, as an element must be in NULL before its last
    // reference goes. A step that fails is printed and the next one still tried.
    for (const GstState step : {GST_STATE_PAUSED, GST_STATE_READY, GST_STATE_NULL}) {
        if (state() <= step && step != GST_STATE_NULL)
            continue;
        if (!settle(pipeline, gst_element_set_state(pipeline, step), kStateChangeLimitMs))
            g_printerr("%s: did not reach %s in time\n", m_label, gst_element_state_get_name(step));
    }
    m_pipeline.reset();
}

GstState Pipeline::state() const
{
    if (!m_pipeline)
        return GST_STATE_NULL;
    GstState current = GST_STATE_NULL;
    gst_element_get_state(m_pipeline.get(), &current, nullptr, 0);
    return current;
}

gboolean Pipeline::onBusMessage(GstBus*, GstMessage* message, gpointer self)
{
    static_cast<Pipeline*>(self)->handle(message);
    return TRUE;
}

void Pipeline::handle(GstMessage* message)
{
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS:
        g_print("%s: [EOS DETECTED]\n", m_label);
        // A connected slot may release the pipeline during the emit, as the one in
        // newPlayerPipeline() does, so nothing after it may use m_pipeline.
        Q_EMIT finished();
        break;
    case GST_MESSAGE_ERROR:
    case GST_MESSAGE_WARNING: {
        const bool isError = GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR;
        g_autoptr(GError) error = nullptr;
        g_autofree gchar* debug = nullptr;
        if (isError)
            gst_message_parse_error(message, &error, &debug);
        else
            gst_message_parse_warning(message, &error, &debug);
        const QString reason = describe(message, error);
        g_printerr("%s %s\n", isError ? "ERROR:" : "WARNING:", qPrintable(reason));
        if (debug)
            g_printerr("Additional debug info:\n%s\n", debug);
        if (isError)
            Q_EMIT failed(reason, QString::fromUtf8(GST_OBJECT_NAME(GST_MESSAGE_SRC(message))));
        else
            Q_EMIT warned(reason);
        break;
    }
    case GST_MESSAGE_STATE_CHANGED: {
        // The elements inside post their own state changes to the same bus; without this test each
        // of them would emit the signals too.
        if (GST_MESSAGE_SRC(message) != GST_OBJECT(m_pipeline.get()))
            break;
        GstState from = GST_STATE_NULL;
        GstState to = GST_STATE_NULL;
        gst_message_parse_state_changed(message, &from, &to, nullptr);
        Q_EMIT stateChanged(from, to);
        if (to == GST_STATE_PLAYING)
            Q_EMIT started();
        break;
    }
    default:
        break;
    }
}

// The lambdas keep the bare state pointer, so the word must outlive the player. A failure changes
// only that word: the pipeline stays held until the next release(), build() or adopt().
Pipeline* newPlayerPipeline(const char* label, eGstreamerState* state)
{
    auto* player = new Pipeline(label, QCoreApplication::instance());
    QObject::connect(player, &Pipeline::finished, player, [player, state] {
        player->release();
        *state = eGSTStateReady;
    });
    const auto fail = [state] { *state = eGSTStateError; };
    QObject::connect(player, &Pipeline::failed, player, fail);
    QObject::connect(player, &Pipeline::warned, player, fail);
    return player;
}
