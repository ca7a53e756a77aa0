#pragma once
// One owner for GStreamer references. GstPointer<T> holds one reference and
// drops it when it goes: objects (elements, pads, buses) through
// gst_object_unref, mini objects (samples, buffers, messages, events) through
// gst_mini_object_unref. Wrap only what you own ("has ref"); take a floating
// result (gst_parse_launch, gst_element_factory_make) with adoptFloating.

#include <gst/gst.h>

#include <memory>
#include <type_traits>

struct GstUnref {
    template <typename T>
    void operator()(T* reference) const
    {
        if constexpr (std::is_same_v<T, GstSample> || std::is_same_v<T, GstBuffer>
                      || std::is_same_v<T, GstMessage> || std::is_same_v<T, GstEvent>
                      || std::is_same_v<T, GstCaps>)
            gst_mini_object_unref(GST_MINI_OBJECT_CAST(reference));
        else
            gst_object_unref(reference);
    }
};

template <typename T>
using GstPointer = std::unique_ptr<T, GstUnref>;

// Sinks a floating reference so that the holder owns a plain one.
template <typename T>
GstPointer<T> adoptFloating(T* object)
{
    if (object)
        gst_object_ref_sink(object);
    return GstPointer<T>(object);
}
