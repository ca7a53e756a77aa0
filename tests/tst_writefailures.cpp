// Writes the card does not take, on a running unit: the card refuses every
// write of the application (kolva4-sim card refuse) while df still shows room.
// Each capture is told with the corrupt-card notice, leaves no empty or
// unreadable file, and the unit answers where it was; once the card takes
// writes again the same capture works.

#include "tests/support/probe.h"
#include "tests/support/runningunit.h"
#include "tests/support/simfixture.h"
#include "tests/support/systemchecks.h"
#include "tests/support/timescale.h"

#include <QDate>
#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

namespace {

enum class Capture { Still, Recording, RecordingCutShort, Note, MarkUp };

}  // namespace

Q_DECLARE_METATYPE(Capture)

class TestWriteFailures : public QObject {
    Q_OBJECT

    std::unique_ptr<SimFixture> m_unit;
    std::unique_ptr<RunningUnit> m_app;

    QString folder() const
    {
        return m_unit->path(QStringLiteral("/media/mmcblk1p1/DCIM/100KOLVA/") + QDate::currentDate().toString("ddMMyyyy"));
    }
    bool waitDialog(const QString& name)
    {
        return QTest::qWaitFor([&] { return m_app->dialog() == name; }, scaledMs(10000));
    }
    // The unit running with its card read and one picture, KOLV0001.jpg, on it.
    bool startWithAPicture()
    {
        m_unit = std::make_unique<SimFixture>();
        if (!m_unit->isValid() || !QDir().mkpath(folder()))
            return false;
        QImage picture(720, 600, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        if (!picture.save(folder() + QStringLiteral("/KOLV0001.jpg")))
            return false;
        m_app = std::make_unique<RunningUnit>(m_unit->root(), KOLVA4_BINARY);
        return m_app->startWithCardRead();
    }
    // The picture selected in the browser, for a note or the editor.
    bool selectThePicture()
    {
        return m_app->click("btn_menu_Thumbnails") && m_app->waitState("eStatePlaybackThumbnailsSelectable", 10000)
            && m_app->act({"select", "listW_ThumbnailViewer", "KOLV0001.jpg"})
            && m_app->waitState("eStatePlaybackSnapshot");
    }
    bool drawArrow()
    {
        return m_app->click("btn_menu_ThumbnailImageEditArrow") && m_app->waitState("eStatePlaybackEditAddArrow")
            && m_app->act({"drag", "300", "300", "500", "300"});
    }
    // Starts the capture; a note runs for a second and is stopped. A
    // recording cut short has the card refuse once its frames reach the card.
    bool capture(Capture what)
    {
        switch (what) {
        case Capture::Still:
        case Capture::Recording:
            return m_app->click("btn_menu_Capture");
        case Capture::RecordingCutShort:
            return m_app->click("btn_menu_Capture") && m_app->waitState("eStateLiveSavingMovie")
                && QTest::qWaitFor([&] { return videoFrames(folder() + "/KOLV0002.avi") > 13; }, scaledMs(5000))
                && m_unit->unit().card("refuse");
        case Capture::Note:
            return m_app->click("btn_menu_ThumbnailAnnotateRecordPlayPause")
                && m_app->waitState("eStatePlaybackSnapshotRecordingAudio")
                && QTest::qWaitFor([&] { return recordingSecondsShown(*m_app) >= 1; }, scaledMs(5000))
                && m_app->click("btn_menu_ThumbnailAnnotateRecordPlayPause");
        case Capture::MarkUp:
            return drawArrow() && m_app->click("btn_menu_ThumbnailImageEditSave");
        }
        return false;
    }
    // A recording that worked runs for a second and is stopped.
    bool stopWorkingRecording()
    {
        return m_app->waitState("eStateLiveSavingMovie")
            && QTest::qWaitFor([&] { return recordingSecondsShown(*m_app) >= 1; }, scaledMs(5000))
            && m_app->click("btn_menu_Capture") && m_app->waitState("eStateLive", 10000)
            && QTest::qWaitFor([&] { return !m_app->visible("lbl_BusyIcon"); }, scaledMs(10000));
    }
    // The pictures, videos and notes in the folder and its ".thumbs" that are
    // empty or do not read as what their name says, and any temporary file
    // of a write left behind.
    QStringList unreadableFiles() const
    {
        QStringList unreadable;
        for (const QString& place : {folder(), folder() + "/.thumbs"}) {
            const QFileInfoList files =
                QDir(place).entryInfoList({"*.jpg", "*.avi", "*.wav", "*.part"}, QDir::Files | QDir::Hidden);
            for (const QFileInfo& file : files) {
                const QString suffix = file.suffix();
                const bool readable = suffix != "part" && file.size() > 0
                    && (suffix == "jpg"   ? !QImage(file.filePath()).isNull()
                        : suffix == "avi" ? videoFrames(file.filePath()) > 0
                                          : videoSeconds(file.filePath()) > 0);
                if (!readable)
                    unreadable << QStringLiteral("%1 (%2 bytes)").arg(file.fileName()).arg(file.size());
            }
        }
        return unreadable;
    }
    QStringList filesOfTheFolder() const
    {
        return QDir(folder()).entryList({"*.jpg", "*.avi", "*.wav"}, QDir::Files | QDir::Hidden, QDir::Name);
    }

private Q_SLOTS:
    void cleanup()
    {
        m_app.reset();
        m_unit.reset();
    }

    void aCaptureTheCardRefusesIsToldAndLeavesNoEmptyFile_data()
    {
        QTest::addColumn<Capture>("what");
        // The state the unit answers in after the notice.
        QTest::addColumn<QString>("afterwards");
        // The name of what the capture saves once the card takes writes again.
        QTest::addColumn<QString>("saved");
        QTest::newRow("still") << Capture::Still << "eStateLive" << R"(^KOLV0002\.jpg$)";
        QTest::newRow("recording") << Capture::Recording << "eStateLive" << R"(^KOLV\d{4}\.avi$)";
        QTest::newRow("recording cut short") << Capture::RecordingCutShort << "eStateLive" << R"(^KOLV\d{4}\.avi$)";
        QTest::newRow("spoken note") << Capture::Note << "eStatePlaybackSnapshot" << R"(^KOLV0001\.wav$)";
        QTest::newRow("marked-up picture") << Capture::MarkUp << "eStatePlaybackEditImage" << R"(^KOLV0001_\d{6}\.jpg$)";
    }
    void aCaptureTheCardRefusesIsToldAndLeavesNoEmptyFile()
    {
        QFETCH(Capture, what);
        QFETCH(QString, afterwards);
        QFETCH(QString, saved);
        QVERIFY(startWithAPicture());
        const bool recording = what == Capture::Recording || what == Capture::RecordingCutShort;
        if (recording)
            QVERIFY(m_app->click("btn_menu_CaptureModeSelect"));
        if (what == Capture::Note)
            QVERIFY(selectThePicture());
        if (what == Capture::MarkUp) {
            QVERIFY(selectThePicture());
            QVERIFY(m_app->click("btn_menu_ThumbnailEditImage"));
            QVERIFY(m_app->waitState("eStatePlaybackEditImage"));
        }
        if (what != Capture::RecordingCutShort)
            QVERIFY(m_unit->unit().card("refuse"));
        QVERIFY(capture(what));

        QVERIFY(waitDialog(QStringLiteral("ConfirmationBox")));
        QCOMPARE(m_app->iconOf("lbl_MainIcon"), QStringLiteral(":/MyGraphicResources/graphics/confirmation_corrupt_sdcard.png"));
        QVERIFY(m_app->click("btn_Confirm"));
        QVERIFY(waitDialog(QStringLiteral("none")));
        QVERIFY(m_app->waitState(afterwards, 10000));
        QTRY_VERIFY_WITH_TIMEOUT(!m_app->visible("lbl_BusyIcon"), scaledMs(10000));
        QCOMPARE(m_app->state(), afterwards);
        const QStringList unreadable = unreadableFiles();
        QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join(", ")));

        // The unit answers: with the card taking writes again the same capture is saved.
        QVERIFY(m_unit->unit().card("accept"));
        const QStringList before = filesOfTheFolder();
        if (what == Capture::MarkUp) {
            QVERIFY(m_app->click("btn_menu_ThumbnailImageEditSave"));
            QVERIFY(m_app->waitState("eStatePlaybackEditSaveImage"));
            QVERIFY(m_app->waitState("eStatePlaybackEditImage"));
        } else if (what == Capture::Note) {
            QVERIFY(capture(what));
            QVERIFY(m_app->waitState("eStatePlaybackSnapshot"));
            QCOMPARE(m_app->dialog(), QStringLiteral("none"));
        } else {
            QVERIFY(m_app->click("btn_menu_Capture"));
            if (recording)
                QVERIFY(stopWorkingRecording());
            else
                QVERIFY(m_app->waitState("eStateCaptureWindowEntry"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(filesOfTheFolder().size() == before.size() + 1 && unreadableFiles().isEmpty(),
                                 scaledMs(10000));
        QStringList added = filesOfTheFolder();
        for (const QString& name : before)
            added.removeOne(name);
        QVERIFY2(QRegularExpression(saved).match(added.first()).hasMatch(), qPrintable(added.first()));
    }
};

QTEST_GUILESS_MAIN(TestWriteFailures)
#include "tst_writefailures.moc"
