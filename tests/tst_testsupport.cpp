// The test support's reading of the unit's widget replies: the quoted text
// and picture with their escapes, and replies that are not a widget's.

#include "tests/support/runningunit.h"
#include "tests/support/simfixture.h"
#include "tests/support/timescale.h"

#include <QDate>
#include <QDir>
#include <QImage>
#include <QtTest>

// Checks how a widget reply is turned into a WidgetView, first from fixed strings and then from a
// started application. The table rows go through parseWidgetReply without any process, and each
// field of the result is compared. The last test saves a picture with an awkward name before it
// starts the unit, steers the unit to that picture and reads its label back. It builds its own
// fixture, so it shares no state with the table.
class TestTestSupport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void widgetReply_data()
    {
        // The names and types must match the QFETCH lines in widgetReply, and each row streams its
        // values in this order.
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("found");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QRect>("geometry");
        QTest::newRow("plain") << "visible=1 enabled=0 text=\"0/10\" icon=\":/graphics/a.png\" geometry=0,0,800,600" << true
                               << true << false << "0/10" << ":/graphics/a.png" << QRect(0, 0, 800, 600);
        // The text ends in an escaped backslash directly before its closing quote. Taking that
        // quote as escaped, because a backslash stands before it, would run the text on into the
        // icon field.
        QTest::newRow("quotes, backslashes and a line feed")
            << "visible=0 enabled=1 text=\"say \\\"hi\\\"\\nC:\\\\dir\\\\\" icon=\"\" geometry=-5,24,720,576" << true << false
            << true << "say \"hi\"\nC:\\dir\\" << QString() << QRect(-5, 24, 720, 576);
        // Unescaped, the text is a" icon="b, so looking for the next field name would cut it
        // short.
        QTest::newRow("a text that reads like the next field")
            << "visible=1 enabled=1 text=\"a\\\" icon=\\\"b\" icon=\":/c \\\"d\\\".png\" geometry=1,2,3,4" << true << true << true
            << "a\" icon=\"b" << ":/c \"d\".png" << QRect(1, 2, 3, 4);
        QTest::newRow("a refusal") << "no widget btn_nothing" << false << false << false << QString() << QString() << QRect();
        // The last quote is escaped, so the text has no end. The visible=1 read before it must not
        // show in the result either.
        QTest::newRow("cut short in the text") << "visible=1 enabled=1 text=\"abc\\\"" << false << false << false << QString()
                                               << QString() << QRect();
        // The reply holds a backslash and the letter t, not a tab.
        QTest::newRow("an unknown escape") << "visible=1 enabled=1 text=\"a\\tb\" icon=\"\" geometry=0,0,1,1" << false << false
                                           << false << QString() << QString() << QRect();
        QTest::newRow("three numbers of geometry") << "visible=1 enabled=1 text=\"\" icon=\"\" geometry=0,0,1" << false
                                                   << false << false << QString() << QString() << QRect();
    }
    void widgetReply()
    {
        QFETCH(QString, reply);
        QFETCH(bool, found);
        QFETCH(bool, visible);
        QFETCH(bool, enabled);
        QFETCH(QString, text);
        QFETCH(QString, icon);
        QFETCH(QRect, geometry);
        const WidgetView view = parseWidgetReply(reply);
        QCOMPARE(view.found, found);
        QCOMPARE(view.visible, visible);
        QCOMPARE(view.enabled, enabled);
        QCOMPARE(view.text, text);
        QCOMPARE(view.icon, icon);
        QCOMPARE(view.geometry, geometry);
    }

    // The running unit's own reply: a file name with quotes, a backslash and
    // a line feed shown on the selected file's line reads back as it is.
    void aRunningUnitsReplyReadsBack()
    {
        SimFixture unit;
        QVERIFY(unit.isValid());
        const QString today = QDate::currentDate().toString(QStringLiteral("ddMMyyyy"));
        const QString folder = unit.path(QStringLiteral("/media/mmcblk1p1/DCIM/100KOLVA/") + today);
        // The literal stands for a "b" \c, a line feed and d.jpg.
        const QString name = QStringLiteral("a \"b\" \\c\nd.jpg");
        QVERIFY(QDir().mkpath(folder));
        QImage picture(720, 600, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QVERIFY(picture.save(folder + QLatin1Char('/') + name, "JPG"));
        RunningUnit app(unit.root(), KOLVA4_BINARY);
        QVERIFY2(app.start(), app.output().constData());
        QTRY_VERIFY_WITH_TIMEOUT(app.enabled("btn_menu_Thumbnails"), scaledMs(5000));
        QVERIFY(app.click("btn_menu_Thumbnails"));
        QVERIFY(app.waitState("eStatePlaybackThumbnailsSelectable", 10000));
        // The camera's picture leaves the screen once its pipeline has stopped.
        QTRY_VERIFY_WITH_TIMEOUT(!app.visible("displayPlane"), scaledMs(5000));
        QVERIFY(app.act({"select", "listW_ThumbnailViewer", name}));
        QVERIFY(app.waitState("eStatePlaybackSnapshot"));
        const WidgetView line = app.widget("lbl_CurrentFilenameandPath");
        QVERIFY(line.found && line.visible);
        // The label has the folder before the name; the slash makes sure the whole file name is
        // compared, not the tail of a longer one.
        QVERIFY2(line.text.endsWith(QLatin1Char('/') + name), qPrintable(line.text));
    }
};

// No widgets are made in this process; the window belongs to the application that RunningUnit
// starts.
QTEST_GUILESS_MAIN(TestTestSupport)
#include "tst_testsupport.moc"
