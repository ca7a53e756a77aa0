// GStreamer's start off the GUI thread: what the background start leaves
// ready, and the parsed pipeline handed to the first build of its description.

#include "media/mediastart.h"
#include "media/pipeline.h"
#include "platform/framememory.h"
#include "platform/gstplatform.h"
#include "tests/support/simfixture.h"

#include <QtTest>

class TestMediaStart : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void backgroundStartHandsItsPipelineToTheFirstBuild()
    {
        SimFixture unit;
        QVERIFY(unit.isValid());
        // GStreamer names unnamed elements by their type and a count of the
        // process: the background start's identity is identity0.
        const QString description = QStringLiteral("videotestsrc ! identity ! fakesink");
        media::startMediaInBackground(description);
        media::startMedia();

        QVERIFY(gst_is_initialized());
        GstAllocator* memory = gst_allocator_find(nullptr);
        QCOMPARE(memory, platform::recyclingFrameAllocator());
        gst_object_unref(memory);
        const GstPointer<GstElementFactory> camera(gst_element_factory_find("mfw_v4lsrc"));
        QVERIFY(camera);

        // Another description is parsed by its build, and the prepared pipeline stays.
        Pipeline other("other");
        QVERIFY(other.build(QStringLiteral("videotestsrc ! identity ! queue ! fakesink"), "other"));
        QVERIFY(other.child("identity1"));

        // The first build of the description gets the pipeline parsed in the
        // background; the next one parses its own.
        Pipeline first("first");
        QVERIFY(first.build(description, "first"));
        QVERIFY(first.child("identity0"));
        Pipeline second("second");
        QVERIFY(second.build(description, "second"));
        QVERIFY(second.child("identity2"));
    }
};

QTEST_GUILESS_MAIN(TestMediaStart)
#include "tst_mediastart.moc"
