/*
 * Creates elements by factory name and joins them into a bin that looks like a single element from
 * outside, its open ends exposed as ghost pads.
 */
#include "gstelements.h"

#include <cstdio>

namespace platform::gst {

GstElement* makeElement(const char* factory)
{
    GstElement* element = gst_element_factory_make(factory, nullptr);
    if (!element)
        std::fprintf(stderr, "GStreamer element \"%s\" is missing\n", factory);
    return element;
}

namespace {
bool ghostPad(GstBin* bin, GstElement* element, const char* name)
{
    // A missing pad is no failure: a chain that starts with a source has no "sink", and one that
    // ends in a sink has no "src".
    GstPad* target = gst_element_get_static_pad(element, name);
    if (!target)
        return true;
    GstPad* ghost = gst_ghost_pad_new(name, target);
    gst_object_unref(target);
    return ghost && gst_element_add_pad(GST_ELEMENT(bin), ghost);
}
}  // namespace

bool addChain(GstBin* bin, std::initializer_list<GstElement*> chain)
{
    bool complete = true;
    // Every element that exists is added even if another is missing, so the bin owns it. Adding
    // comes before linking, which needs a common parent.
    for (GstElement* element : chain) {
        if (element)
            gst_bin_add(bin, element);
        else
            complete = false;
    }
    if (!complete || chain.size() == 0)
        return false;
    GstElement* previous = nullptr;
    for (GstElement* element : chain) {
        if (previous && !gst_element_link(previous, element)) {
            std::fprintf(stderr, "%s: cannot link %s to %s\n", GST_ELEMENT_NAME(bin),
                         GST_ELEMENT_NAME(previous), GST_ELEMENT_NAME(element));
            return false;
        }
        previous = element;
    }
    return ghostPad(bin, *chain.begin(), "sink") && ghostPad(bin, previous, "src");
}

}  // namespace platform::gst
