// The tools page on a simulated unit: what it shows when opened, every setting
// button (icon or labels, event log, settings file, hardware), the card and
// catalogue tools, and the date and time dialogs with the clock commands.

#include "dialogs/confirmationbox.h"
#include "dialogs/setdate.h"
#include "dialogs/settime.h"
#include "mainwindow/mainwindow.h"
#include "media/gst_videoinput.h"
#include "settings/params.h"
#include "storage/dcim.h"
#include "tests/support/probe.h"
#include "tests/support/runningunit.h"
#include "tests/support/simfixture.h"
#include "tests/support/timescale.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFileSystemModel>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>
#include <QTreeView>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QtMath>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// Runs the tools page of one in-process window against a simulated unit and checks what a press
// leaves behind: icons, labels, event log, settings file and the commands that were run. Slots are
// invoked by name, a timer answers the modal dialogs they open, and expectations are read back
// from the window or from files below the simulated root. Window, settings and card are shared by
// the cases, which run in the order written, so a case sets the values it depends on or builds on
// what an earlier one left. The last case drops that window and drives the real application as a
// process of its own.
const QString kGraphics = QStringLiteral(":/MyGraphicResources/graphics/");
// Paths as the unit itself knows them; on the test machine they lie below the simulated root, so
// they go through m_unit->path() before being read.
const QString kEventLog = QStringLiteral("/home/root/kolva4_app/eventlog.csv");
const QString kSettingsFile = QStringLiteral("/home/root/kolva4_app/globlsystemsettings_default.xml");

// QIcon has no comparison of its own, so two icons are compared as the pixels they give for one
// fixed size. Both sides of a comparison have to come through here, or sizes may differ.
QImage iconImage(const QIcon& icon)
{
    return icon.pixmap(QSize(48, 48)).toImage();
}

// The box holding the ink in rows [top, bottom): pixels where white text
// covers at least a quarter of what lies beneath it, read as the lightening
// from `without` to `with` (the same area), or as the alpha of `with` when
// `without` is null.
QRect whiteInkIn(const QImage& with, const QImage& without, int top, int bottom)
{
    // The box starts null and grows by one pixel at a time, so a band without ink returns an empty
    // rectangle, which the caller tests for. Rows outside the picture are cut off by the max and
    // min, so a last band reaching past the bottom edge does no harm.
    QRect box;
    for (int y = std::max(top, 0); y < std::min(bottom, with.height()); ++y) {
        for (int x = 0; x < with.width(); ++x) {
            // Grey backgrounds are read through the green channel alone. Without a background
            // picture the base is 0 and the alpha of `with` takes the place of the brightness.
            const int under = without.isNull() ? 0 : qGreen(without.pixel(x, y));
            const int shown = without.isNull() ? qAlpha(with.pixel(x, y)) : qGreen(with.pixel(x, y));
            // A quarter of the way from the background to white, kept in whole numbers. On a
            // background of 55 the way is 200, so 105 counts (4 * 50 = 200) and 104 does not
            // (196). On a transparent canvas the limit is an alpha of 64, since 4 * 63 = 252 stays
            // below 255.
            if (4 * (shown - under) >= 255 - under)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// Answers the next modal dialog with the button named `button` once it is up.
void answerNextDialog(const char* button)
{
    // Has to be called before the press: a slot that waits for its dialog does not return until
    // the dialog is answered, and only a timer still runs then. It polls until a modal widget
    // shows, so use it just where one follows. `button` is kept as a pointer and must outlive the
    // timer, as a string literal does.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, button] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        // With no button of that name the dialog stays open and the timer goes all the same; the
        // caller's wait for the dialog to close then reports it.
        if (auto* pressed = modal->findChild<QAbstractButton*>(QLatin1String(button)))
            pressed->click();
        // The timer is running this very lambda, so it is removed later from the event loop and
        // not deleted on the spot.
        poll->deleteLater();
    });
    poll->start(20);
}

// Mean difference of grey of two pictures of the same size.
double meanGreyDifference(const QImage& a, const QImage& b)
{
    // Result in grey levels from 0 to 255. `b` is read at the coordinates of `a`, so it must be at
    // least as large. For a picture without pixels the division gives NaN, which fails a "less
    // than" check.
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            sum += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
    return sum / (a.width() * a.height());
}

}  // namespace

// Cases are private slots, which Qt Test runs in the order they are declared. Several rely on
// that: one leaves settings behind that a later one starts from, and the case that destroys the
// window has to stay the last.
class TestToolsMenu : public QObject {
    Q_OBJECT

    std::unique_ptr<SimFixture> m_unit;
    // Declared after m_unit, so that it is also destroyed before it: the window works on the
    // unit's files to its end.
    std::unique_ptr<MainWindow> m_window;

    // The live settings object that the page reads. Writing to it passes by the buttons, so
    // nothing is logged, and a case can set a starting value before it opens the page.
    _GlobalSystemSettings* settings() { return params::getInstance()->getParams(); }
    // Looks up a widget by object name and type. A wrong name ends the whole run with qFatal:
    // QVERIFY returns without a value and cannot stand in a function that returns one, and a null
    // pointer would crash the caller without saying which name was wrong.
    template <typename T = QWidget>
    T* child(const char* name)
    {
        T* found = m_window->findChild<T*>(QLatin1String(name));
        if (!found)
            qFatal("no widget %s", name);
        return found;
    }
    // Reads what the label holds, whether or not it can be seen at the moment.
    QString text(const char* name) { return child<QLabel>(name)->text(); }
    // Passes both icons through iconImage(), so the button's icon and the picture from the
    // resources are rendered at the same size before they are compared.
    bool showsIcon(const char* button, const QString& picture)
    {
        return iconImage(child<QAbstractButton>(button)->icon()) == iconImage(QIcon(kGraphics + picture));
    }
    // Compared as images, since QPixmap offers no comparison of pixels.
    bool wifiIndicatorShows(const QString& picture)
    {
        return child<QLabel>("lbl_WiFiIndicator")->pixmap().toImage() == QPixmap(kGraphics + picture).toImage();
    }
    // The log keeps growing from case to case, which is why most checks look at its end right
    // after the press.
    QByteArray events() { return readFile(m_unit->path(kEventLog)); }
    // The commands run since the log was cleared, without the flushes of the card.
    QStringList commands() const
    {
        // Flushes may fall between the other commands. With them gone a case can name a command by
        // its position, such as rmmod at 0 and modprobe at 1.
        QStringList run = m_unit->commandsLog();
        run.removeAll(QStringLiteral("sync"));
        return run;
    }
    // The value the settings file holds for `element`.
    QString saved(const char* element)
    {
        // Plain text search, no XML parser. From `<AutoShutdownIdx>2</AutoShutdownIdx>` the first
        // section keeps all that follows the opening tag and the second cuts at the next `<`,
        // leaving `2`. An element that is missing gives an empty string, so the comparison fails.
        const QString xml = QString::fromUtf8(readFile(m_unit->path(kSettingsFile)));
        const QString open = QStringLiteral("<%1>").arg(QLatin1String(element));
        return xml.section(open, 1).section(QLatin1Char('<'), 0, 0);
    }
    // Calls the slot directly by its name, without parentheses; in the same thread it has run when
    // press() returns. A disabled button does not stop it, so cases check isEnabled() separately.
    // A failed QVERIFY here marks the case as failed but leaves only press(), not the case.
    void press(const char* slot) { QVERIFY(QMetaObject::invokeMethod(m_window.get(), slot)); }
    // A button whose dialog opens without waiting for its answer: the case
    // goes on once the dialog has been answered and has closed.
    void pressAndAnswer(const char* slot)
    {
        // The answer has to be arranged beforehand, by answerNextDialog() or a timer of the case;
        // it comes while the wait below runs the event loop.
        press(slot);
        // Without this check a slot that opened no dialog would pass, as the wait below would be
        // satisfied at once.
        QVERIFY(QApplication::activeModalWidget());
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), scaledMs(5000));
    }
    // Relies on init(), which has put the window into live view. The state is compared without
    // waiting: the press must have changed it by the time it returns.
    void openToolsPage()
    {
        press("on_btn_menu_Tools_clicked");
        QCOMPARE(m_window->mainState(), eStateToolsMenu);
    }
    // Full path on the test machine, worked out anew at every call. On 9 March 2015 the folder
    // would be named 09032015.
    QString todaysFolder() const
    {
        return m_unit->path(kProductFolder + QLatin1Char('/') + QDate::currentDate().toString("ddMMyyyy"));
    }

private Q_SLOTS:
    // The simulated unit comes first, as the window reads its settings and card from it. The
    // capture button is enabled once the card has been read, and the cases may count on a card
    // from then on.
    void initTestCase()
    {
        m_unit = std::make_unique<SimFixture>();
        QVERIFY(m_unit->isValid());
        m_window = std::make_unique<MainWindow>();
        m_window->init();
        m_window->show();
        QTRY_VERIFY_WITH_TIMEOUT(child("btn_menu_Capture")->isEnabled(), scaledMs(5000));
    }
    void cleanupTestCase()
    {
        // The window goes before the unit whose files it uses.
        m_window.reset();
        m_unit.reset();
    }
    void init()
    {
        // Runs before every case and every data row, so all of them begin in live view whatever
        // state the one before ended in. The check is needed because settingsSurviveARestart()
        // destroys the window; anything run after it would come here without one.
        if (m_window)
            m_window->ChangeMainState(eStateLive);
    }

    // The camera's picture goes the moment the page comes, while the camera
    // is still stopping: a quick press lands on the page. It comes back with
    // live view.
    void theCameraPictureGoesWithLiveView()
    {
        // Brings up the picture first, so that its absence further down is known to come from the
        // press.
        m_window->camera().showView();
        QTRY_VERIFY_WITH_TIMEOUT(child("displayPlane")->isVisible(), scaledMs(5000));
        press("on_btn_menu_Tools_clicked");
        // No waiting here on purpose: a check that retried would also pass if the picture went
        // only after the camera had stopped.
        QVERIFY(!child("displayPlane")->isVisible());
        press("on_btn_menu_BackButton_clicked");
        QTRY_VERIFY_WITH_TIMEOUT(child("displayPlane")->isVisible(), scaledMs(5000));
    }

    // The value labels and bars lie over the right half of their buttons; a
    // press there still reaches the button.
    void pressOnTheValueSideReachesTheButton()
    {
        // No click is sent. The page is asked which child lies at the point, and childAt() passes
        // over widgets that are transparent for mouse events, as the labels and bars have to be.
        // The message names the widget in the way.
        openToolsPage();
        for (const char* name : {"btn_tools_Auto_On_Off", "btn_tools_LCD_Backlight", "btn_tools_Set_UnitofMeasure",
                                 "btn_tools_Format_Media"}) {
            auto* button = qobject_cast<QAbstractButton*>(child(name));
            QVERIFY(button);
            // Three quarters across and half way down: on a button of 200 by 50 that is the point
            // (150, 25), well inside the right half.
            const QPoint valueSide(button->width() * 3 / 4, button->height() / 2);
            QWidget* page = child("frm_ToolsMenuButtons");
            // childAt() expects page coordinates, hence mapTo(); this requires the page to be an
            // ancestor of the button. Off any child it returns null, which the message shows as
            // "nothing".
            QWidget* hit = page->childAt(button->mapTo(page, valueSide));
            QVERIFY2(hit == button, qPrintable(QString(name) + " is covered by " + (hit ? hit->objectName() : "nothing")));
        }
    }

    void openingThePageShowsTheStoredValues()
    {
        // Free space of the simulated card in KB: 3145728 / 1024 / 1024 = 3, shown below as 3.00
        // in "3.00/7.28 GB".
        QVERIFY(createFileWith(m_unit->path("/sim/card/avail-kb"), "3145728"));
        // Values are put into the settings behind the window's back, so that only opening the page
        // can bring them to the screen. The zeros for date stamp and microphone also serve
        // onOffSettings(), whose first press is expected to switch on.
        _GlobalSystemSettings* s = settings();
        s->bDateTimeStamp = 0;
        s->bMicrophoneActive = 0;
        m_window->camera().setStreaming(false);
        s->AutoShutdownIdx = 0;
        s->LCDBacklightValue = 4;
        s->UnitofMeasure = eFeet;
        params::getInstance()->SetLanguage(eGerman);
        openToolsPage();

        // isVisibleTo() asks whether the widget would show if the window did, so the answer does
        // not hang on the window itself being up.
        QVERIFY(child("frm_ToolsMenuButtons")->isVisibleTo(m_window.get()));
        QVERIFY(!child("btn_tools_ExitApplication")->isVisibleTo(m_window.get()));
        QVERIFY(showsIcon("btn_tools_Set_Language", "btn_tools_lang_de.png"));
        QVERIFY(showsIcon("btn_tools_DateTimeStamp", "btn_tools_timedatestamp_off.png"));
        QVERIFY(showsIcon("btn_tools_Microphone_On_Off", "btn_tools_microphone_off.png"));
        QVERIFY(showsIcon("btn_tools_WiFI_Hotspot_On_Off", "btn_tools_wifi_hotspot_on.png"));
        QVERIFY(showsIcon("btn_tools_Network_Streaming_On_Off", "btn_tools_networkstreaming_off.png"));
        QVERIFY(child("btn_tools_Network_Streaming_On_Off")->isEnabled());
        // A backlight value of 4 fills the bar to (4 - 1) * 16 = 48;
        // backlightCyclesFromTwoToSeven() has the other values.
        QCOMPARE(child<QProgressBar>("pb_menu_LCD_Backlight")->value(), 48);
        // The middle line is the time in force, index times ten minutes: index 0 gives "0 min"
        // there, with its neighbours in the cycle above and below.
        QCOMPARE(text("lbl_menu_AutoOff_lineOne"), QStringLiteral("30 min"));
        QCOMPARE(text("lbl_menu_AutoOff_lineTwo"), QStringLiteral("0 min"));
        QCOMPARE(text("lbl_menu_AutoOff_lineThree"), QStringLiteral("10 min"));
        // The unit in use stands on the first line, the other one on the second.
        QCOMPARE(text("lbl_menu_UnitofMeasure_lineOne"), QStringLiteral("ft"));
        QCOMPARE(text("lbl_menu_UnitofMeasure_lineTwo"), QStringLiteral("m"));
        QCOMPARE(text("lbl_menu_Format_Media_Capacity"), QStringLiteral("3.00/7.28 GB"));
        QCOMPARE(text("lbl_menu_CurrentDate"), QDate::currentDate().toString("dd.MM.yyyy"));
        QVERIFY(QTime::fromString(text("lbl_menu_CurrentTime"), "hh:mm").isValid());
        QVERIFY(!child("btn_tools_Select_Camera_Type")->isEnabled());

        const QString info = text("lbl_menu_SystemInfo");
        // Compared in two parts, because the kernel version between them depends on the machine:
        // everything up to "KERNEL: " here, the camera head on the last line below.
        QVERIFY2(info.startsWith(QStringLiteral("FW: 5.03/") + s->EncoderBoardFWVersion + "\nIP: http://" + s->WIFIipAddr
                                 + ":8080/\nWi-FI AP: " + s->WIFIHotSpotSSID + "\nWi-FI MAC: 00:1E:C0:8A:3B:5F\nKERNEL: "),
                 qPrintable(info));
        QVERIFY2(info.endsWith(QLatin1Char('\n') + m_window->cameraHead().description()), qPrintable(info));
        // Takes the fixed figure away again, so that later cases get the simulator's own free
        // space.
        QFile::remove(m_unit->path("/sim/card/avail-kb"));
    }

    void systemInformationLinesShowWhole_data()
    {
        // An empty address or hardware address means that the unit keeps its own. The camera
        // column holds the type that detect() must arrive at.
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("hardwareAddress");
        QTest::addColumn<int>("camera");
        QTest::newRow("this unit") << QString() << QString() << int(e30meter);
        QTest::newRow("widest addresses") << "255.255.255.255" << "DD:DD:DD:DD:DD:DD" << int(e60meter);
    }
    // Each of the six lines of the system information shows on the page as
    // the line drawn in full: the ink of every line is where and as large as
    // the full line's, no row or column of it cut.
    void systemInformationLinesShowWhole()
    {
        // The label's area is grabbed from the window with and without its text, and the
        // difference is the ink an operator sees. The same text is drawn on a canvas with room to
        // spare, and the boxes around the ink are compared line by line. A line cut at an edge has
        // a smaller box than the one drawn in full.
        QFETCH(QString, address);
        QFETCH(QString, hardwareAddress);
        QFETCH(int, camera);
        _GlobalSystemSettings* s = settings();
        const QString ownAddress = s->WIFIipAddr, ownHardwareAddress = s->WIFImacAddress;
        // Runs on every way out, also when a check ends the case early, so the next row and the
        // later cases find the unit's own addresses and the 30 m camera. The board is set before
        // detect() reads it, and the page text is rebuilt last from both.
        const auto restore = qScopeGuard([&] {
            s->WIFIipAddr = ownAddress;
            s->WIFImacAddress = ownHardwareAddress;
            QVERIFY(m_unit->unit().setBoard("reel60", 0));
            m_window->cameraHead().detect();
            m_window->UpdateMenuSystemInformation();
        });
        openToolsPage();
        // The last camera picture goes once the camera pipeline has stopped.
        const auto* plane = m_window->findChild<QWidget*>(QStringLiteral("displayPlane"));
        // Uses the plain findChild() result: a widget that does not exist counts as gone here,
        // where child() would end the run.
        QTRY_VERIFY_WITH_TIMEOUT(!plane || !plane->isVisible(), scaledMs(5000));
        if (!address.isEmpty())
            s->WIFIipAddr = address;
        if (!hardwareAddress.isEmpty())
            s->WIFImacAddress = hardwareAddress;
        // The board values decide the type that detect() finds: with "lock" at 1, "reel60" at 1
        // gives e60meter and at 0 e30meter. The comparison below makes sure of it before any text
        // is judged.
        QVERIFY(m_unit->unit().setBoard("lock", 1));
        QVERIFY(m_unit->unit().setBoard("reel60", camera == e60meter ? 1 : 0));
        m_window->cameraHead().detect();
        QCOMPARE(int(m_window->cameraHead().type()), camera);
        m_window->UpdateMenuSystemInformation();

        auto* info = child<QLabel>("lbl_menu_SystemInfo");
        const QString shown = info->text();
        const QStringList lines = shown.split(QLatin1Char('\n'));
        // Firmware, address, access point, hardware address, kernel and camera head. A line break
        // inside one of the values would raise the count and shift the bands measured below.
        QCOMPARE(lines.size(), 6);
        // The window is grabbed, not the label: a grab of the label alone would not show a
        // neighbour lying over it. Both grabs use this one rectangle, so their pixels correspond.
        const QRect area(info->mapTo(m_window.get(), QPoint(0, 0)), info->size());
        const QImage with = m_window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
        // Emptied only for the second grab, then filled again from `shown`, so the page is left as
        // it was.
        info->setText(QString());
        const QImage without = m_window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
        info->setText(shown);

        // Twice the label in both directions, so a text up to that size is not cut. Positions can
        // be compared with the grab only because both start at the top left corner; a label
        // aligned to the right or the middle would place its text elsewhere on the larger canvas.
        QImage full(info->width() * 2, info->height() * 2, QImage::Format_ARGB32);
        // On a transparent ground the alpha of a pixel is the ink itself, so whiteInkIn() needs no
        // second picture for it.
        full.fill(Qt::transparent);
        {
            // The braces end the painter before the image is read; painting has to be finished by
            // then.
            QPainter painter(&full);
            painter.setFont(info->font());
            painter.setPen(Qt::white);
            painter.drawText(full.rect(), int(info->alignment()), shown);
        }
        // Edges a pixel apart are the same edge drawn over another background.
        const auto sameEdges = [](const QRect& a, const QRect& b) {
            // All four edges count, so a line that is shifted fails just as one that is cut.
            return qAbs(a.left() - b.left()) <= 1 && qAbs(a.top() - b.top()) <= 1 && qAbs(a.right() - b.right()) <= 1
                && qAbs(a.bottom() - b.bottom()) <= 1;
        };
        // Kept as a fraction. Rounded to whole pixels here, the error would add up to the last of
        // the six lines.
        const qreal line = QFontMetricsF(info->font()).lineSpacing();
        for (int n = 0; n < lines.size(); ++n) {
            // Each band begins where the one before ended. With a spacing of 15.5 the first takes
            // rows 0 to 14 and the second rows 15 to 30, so no row is counted twice or left out.
            const int top = qFloor(n * line), bottom = qFloor((n + 1) * line);
            const QRect expected = whiteInkIn(full, QImage(), top, bottom);
            const QRect seen = whiteInkIn(with, without, top, bottom);
            // An expected line without ink would make the comparison meaningless, so it is a
            // failure of its own and names the text of the line.
            QVERIFY2(!expected.isEmpty(), qPrintable(lines[n]));
            QVERIFY2(!seen.isEmpty() && sameEdges(seen, expected),
                     qPrintable(QStringLiteral("\"%1\": ink at %2,%3 to %4,%5, in full %6,%7 to %8,%9")
                                    .arg(lines[n]).arg(seen.left()).arg(seen.top()).arg(seen.right()).arg(seen.bottom())
                                    .arg(expected.left()).arg(expected.top()).arg(expected.right()).arg(expected.bottom())));
        }
    }

    // `icon` is the start of a picture name, completed by _on.png or _off.png. `logText` is the
    // end of the log line up to the value, and `element` the tag in the settings file.
    void onOffSettings_data()
    {
        QTest::addColumn<QByteArray>("slot");
        QTest::addColumn<QByteArray>("button");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("logText");
        QTest::addColumn<QByteArray>("element");
        QTest::newRow("date/time stamp") << QByteArray("on_btn_tools_DateTimeStamp_clicked")
                                         << QByteArray("btn_tools_DateTimeStamp") << "btn_tools_timedatestamp"
                                         << ",35,Date Time Stamp button clicked - " << QByteArray("bDateTimeStamp");
        QTest::newRow("microphone") << QByteArray("on_btn_tools_Microphone_On_Off_clicked")
                                    << QByteArray("btn_tools_Microphone_On_Off") << "btn_tools_microphone"
                                    << ",44,Microphone on/off button clicked - " << QByteArray("bMicrophoneActive");
    }
    void onOffSettings()
    {
        // One press per value, each checked on the icon, in the log and in the settings file. The
        // first value is ON, so the setting must be off on entry;
        // openingThePageShowsTheStoredValues() left both at 0. The third press shows that
        // switching on works after switching off as well.
        QFETCH(QByteArray, slot);
        QFETCH(QByteArray, button);
        QFETCH(QString, icon);
        QFETCH(QString, logText);
        QFETCH(QByteArray, element);
        openToolsPage();
        for (const bool on : {true, false, true}) {
            press(slot.constData());
            const QString value = on ? QStringLiteral("ON") : QStringLiteral("OFF");
            QVERIFY(showsIcon(button.constData(), icon + (on ? "_on.png" : "_off.png")));
            QVERIFY2(events().endsWith((logText + value + '\n').toUtf8()), events().right(80).constData());
            QCOMPARE(saved(element.constData()), on ? QStringLiteral("1") : QStringLiteral("0"));
        }
    }

    void autoOffGoesFromLongerToShorter()
    {
        // From index 2 the presses give 1, 0, 3, 2: one full round including the step from 0 back
        // to 3. The middle line follows with 10, 0, 30 and 20 minutes.
        settings()->AutoShutdownIdx = 2;
        openToolsPage();
        // Created after the page is open, so it counts the presses alone. Four presses have to
        // restart the power-off timer four times.
        QSignalSpy restarts(m_window.get(), &MainWindow::resetAutoShutdownTimer);
        const struct {
            const char* lines[3];
            const char* idx;
        } presses[] = {
            {{"0 min", "10 min", "20 min"}, "1"},
            {{"30 min", "0 min", "10 min"}, "0"},
            {{"20 min", "30 min", "0 min"}, "3"},
            {{"10 min", "20 min", "30 min"}, "2"},
        };
        for (const auto& expected : presses) {
            press("on_btn_tools_Auto_On_Off_clicked");
            QCOMPARE(text("lbl_menu_AutoOff_lineOne"), QLatin1String(expected.lines[0]));
            QCOMPARE(text("lbl_menu_AutoOff_lineTwo"), QLatin1String(expected.lines[1]));
            QCOMPARE(text("lbl_menu_AutoOff_lineThree"), QLatin1String(expected.lines[2]));
            // The log names the new time, the same text that the middle line shows.
            QVERIFY(events().endsWith(QByteArray(",36,Auto on/off button clicked - ") + expected.lines[1] + '\n'));
            QCOMPARE(saved("AutoShutdownIdx"), QLatin1String(expected.idx));
        }
        QCOMPARE(restarts.count(), 4);
    }

    void backlightCyclesFromTwoToSeven()
    {
        // Starts at the highest value, so the very first press has to wrap round to 2. The sixth
        // press arrives at 7 again.
        settings()->LCDBacklightValue = 7;
        openToolsPage();
        // Bar positions for the values 2 to 7. They rise by 16, except for the last: 7 fills the
        // bar to 100, where another step of 16 would give only 96.
        const int bars[] = {16, 32, 48, 64, 80, 100};
        for (int step = 0; step < 6; ++step) {
            const int value = step + 2;
            press("on_btn_tools_LCD_Backlight_clicked");
            QCOMPARE(child<QProgressBar>("pb_menu_LCD_Backlight")->value(), bars[step]);
            QVERIFY(events().endsWith(QStringLiteral(",37,LCD backlight button clicked - %1\n").arg(value).toUtf8()));
            QCOMPARE(saved("LCDBacklightValue"), QString::number(value));
            // The file through which Linux sets the backlight, here below the simulated root. It
            // may end in a line break, hence trimmed().
            QCOMPARE(readFile(m_unit->path("/sys/class/backlight/backlight_lcdgrp.26/brightness")).trimmed(),
                     QByteArray::number(value));
        }
    }

    void languageWrapsFromChineseToEnglish()
    {
        // Both the active language and the stored index are set, so the next press starts from
        // Chinese by either of them. Chinese is the last in the cycle and English, index 0,
        // follows it.
        params::getInstance()->SetLanguage(eChinese);
        settings()->LanguageIdx = eChinese;
        openToolsPage();
        press("on_btn_tools_Set_Language_clicked");
        QCOMPARE(settings()->LanguageIdx, quint8(eEnglish));
        QVERIFY(showsIcon("btn_tools_Set_Language", "btn_tools_lang_en.png"));
        QVERIFY(events().endsWith(",38,Set language button clicked language = en\n"));
        QCOMPARE(saved("LanguageIdx"), QStringLiteral("0"));
        press("on_btn_tools_Set_Language_clicked");
        QVERIFY(showsIcon("btn_tools_Set_Language", "btn_tools_lang_de.png"));
        // The on-screen keyboard changes its layout along with the language.
        QCOMPARE(settings()->keyboardMap_filename, QStringLiteral(":/keyboardwidget/keyboard_de.xml"));
    }

    void unitOfMeasureSwapsTheLines()
    {
        // Begins with meter, stored as 0; the first press gives feet, stored as 1, and the second
        // goes back. The unit named first is the one in force.
        settings()->UnitofMeasure = eMeter;
        openToolsPage();
        press("on_btn_tools_Set_UnitofMeasure_clicked");
        QCOMPARE(text("lbl_menu_UnitofMeasure_lineOne"), QStringLiteral("ft"));
        QCOMPARE(text("lbl_menu_UnitofMeasure_lineTwo"), QStringLiteral("m"));
        QVERIFY(events().endsWith(",43,Set unit of measure button clicked - feet\n"));
        QCOMPARE(saved("UnitofMeasure"), QStringLiteral("1"));
        // The cable label follows at the next check.
        QTRY_VERIFY_WITH_TIMEOUT(child<QLabel>("lbl_CableLength")->text().endsWith(" ft"), scaledMs(2000));
        press("on_btn_tools_Set_UnitofMeasure_clicked");
        QCOMPARE(text("lbl_menu_UnitofMeasure_lineOne"), QStringLiteral("m"));
        QVERIFY(events().endsWith(",43,Set unit of measure button clicked - meter\n"));
        QCOMPARE(saved("UnitofMeasure"), QStringLiteral("0"));
        QTRY_VERIFY_WITH_TIMEOUT(child<QLabel>("lbl_CableLength")->text().endsWith(" m"), scaledMs(2000));
    }

    void hotspotOffAndOnAgain()
    {
        openToolsPage();
        // The case needs the hotspot on at the start; with it off, the two halves below would each
        // expect the wrong script.
        QCOMPARE(settings()->bWIFIHotSpotActive, quint8(1));
        m_unit->clearCommandsLog();
        press("on_btn_tools_WiFI_Hotspot_On_Off_clicked");
        // Looks at the complete log, not at commands(): the script has to be the very first
        // command, with not even a flush before it.
        QCOMPARE(m_unit->commandsLog().value(0), QStringLiteral("infra.sh"));
        QVERIFY(showsIcon("btn_tools_WiFI_Hotspot_On_Off", "btn_tools_wifi_hotspot_off.png"));
        // Streaming cannot be switched while the hotspot is off; the second press gives the button
        // back.
        QVERIFY(!child("btn_tools_Network_Streaming_On_Off")->isEnabled());
        QVERIFY(wifiIndicatorShows("ind_WIFI_inactive.png"));
        QVERIFY(events().endsWith(",39,WiFI hotspot on/off button clicked - OFF\n"));
        QCOMPARE(saved("bWIFIHotSpotActive"), QStringLiteral("0"));
        // With the hotspot off the line names the network the unit has joined, with it on the
        // hotspot's own name. Values are read from the settings after the press, so the text has
        // to have been rebuilt with the new ones.
        QVERIFY(text("lbl_menu_SystemInfo").contains("\nWi-FI AP: " + settings()->WIFIConnectedSSID + "\n"));
        QVERIFY(text("lbl_menu_SystemInfo").contains("\nIP: http://" + settings()->WIFIipAddr + ":8080/\n"));

        m_unit->clearCommandsLog();
        press("on_btn_tools_WiFI_Hotspot_On_Off_clicked");
        QCOMPARE(m_unit->commandsLog().value(0), QStringLiteral("hotspot.sh"));
        QVERIFY(showsIcon("btn_tools_WiFI_Hotspot_On_Off", "btn_tools_wifi_hotspot_on.png"));
        QVERIFY(child("btn_tools_Network_Streaming_On_Off")->isEnabled());
        QVERIFY(wifiIndicatorShows("ind_WIFI_active.png"));
        QVERIFY(events().endsWith(",39,WiFI hotspot on/off button clicked - ON\n"));
        QCOMPARE(saved("bWIFIHotSpotActive"), QStringLiteral("1"));
        QVERIFY(text("lbl_menu_SystemInfo").contains("\nWi-FI AP: " + settings()->WIFIHotSpotSSID + "\n"));
    }

    // While streaming neither the stream nor the screen is zoomed: the zoom
    // label says 1.0x, and the zoom shown before comes back afterwards. Video
    // capture stays: a recording feeds the web view from its own encoder.
    void streamingTakesZoomAwayAndKeepsVideoCapture()
    {
        // The mode may be left over from another case, and the button switches between the two
        // modes, so it is pressed only when video is not set yet.
        if (m_window->captureMode() != eVideoCapture)
            press("on_btn_menu_CaptureModeSelect_clicked");
        QCOMPARE(m_window->captureMode(), eVideoCapture);
        // Five steps of 0.1 lead from 1.0x to 1.5x. The level must differ from 1.0x, or its return
        // after streaming could not be told from a reset.
        for (int step = 0; step < 5; ++step)
            press("on_btn_menu_zoom_plus_clicked");
        QCOMPARE(text("lbl_ZoomLevel"), QStringLiteral("1.5x"));
        openToolsPage();
        press("on_btn_tools_Network_Streaming_On_Off_clicked");
        QVERIFY(m_window->camera().streaming());
        QCOMPARE(m_window->captureMode(), eVideoCapture);
        QVERIFY(showsIcon("btn_tools_Network_Streaming_On_Off", "btn_tools_networkstreaming_on.png"));
        QVERIFY(showsIcon("btn_menu_CaptureModeSelect", "btn_capturemode_video.png"));
        QVERIFY(events().endsWith(",40,Network_Streaming on/off button clicked - ON\n"));
        QVERIFY(child("btn_menu_CaptureModeSelect")->isEnabled());
        for (const char* name : {"btn_menu_zoom_plus", "btn_menu_zoom_minus"})
            QVERIFY2(!child(name)->isEnabled(), name);
        QCOMPARE(text("lbl_ZoomLevel"), QStringLiteral("1.0x"));

        press("on_btn_tools_Network_Streaming_On_Off_clicked");
        QVERIFY(!m_window->camera().streaming());
        QVERIFY(events().endsWith(",40,Network_Streaming on/off button clicked - OFF\n"));
        for (const char* name : {"btn_menu_CaptureModeSelect", "btn_menu_zoom_plus", "btn_menu_zoom_minus"})
            QVERIFY2(child(name)->isEnabled(), name);
        // The earlier zoom level comes back by itself, with no press on a zoom button in between.
        QCOMPARE(text("lbl_ZoomLevel"), QStringLiteral("1.5x"));
        press("on_btn_menu_BackButton_clicked");
        // Undoes the five steps and the mode, so that later cases begin at 1.0x with still
        // pictures.
        for (int step = 0; step < 5; ++step)
            press("on_btn_menu_zoom_minus_clicked");
        QCOMPARE(text("lbl_ZoomLevel"), QStringLiteral("1.0x"));
        press("on_btn_menu_CaptureModeSelect_clicked");
        QCOMPARE(m_window->captureMode(), eStillImageCapture);
    }

    // Wi-Fi up without an address: there is nowhere to serve the stream. The
    // operator is told, streaming stays off, and live view keeps zoom and
    // the capture mode.
    void streamingWithoutAWifiAddressStaysOff()
    {
        // The order matters: GetWifiStatus() renews the address in the settings, and only then is
        // that address handed to the camera. In the other order the camera would keep the previous
        // one.
        const auto findWifi = [this] {
            params::getInstance()->GetWifiStatus();
            m_window->camera().setStreamingAddress(settings()->WIFIipAddr);
        };
        QVERIFY(createFileWith(m_unit->path("/sim/wifi/mode"), "down\n"));
        findWifi();
        QCOMPARE(settings()->WIFIipAddr, QString());
        // Brings the hotspot back even if a check below ends the case; the streaming case that
        // follows needs its address.
        const auto hotspotAgain = qScopeGuard([this, findWifi] {
            QVERIFY(createFileWith(m_unit->path("/sim/wifi/mode"), "ap\n"));
            findWifi();
        });
        openToolsPage();
        QImage notice;
        // This timer lives on the stack and is therefore only stopped after its answer.
        // deleteLater(), as used for the timers made with new, would delete an object that is not
        // on the heap.
        QTimer poll;
        connect(&poll, &QTimer::timeout, &poll, [&poll, &notice] {
            // Any other dialog is left unanswered, so that pressAndAnswer() runs into its time
            // limit and the case fails.
            auto* box = qobject_cast<ConfirmationBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            poll.stop();
            // Copied before the click, since the box may be gone after it. If no box ever came,
            // `notice` stays null and does not match the warning picture.
            notice = box->findChild<QLabel*>("lbl_MainIcon")->pixmap().toImage();
            box->findChild<QAbstractButton*>("btn_Confirm")->click();
        });
        poll.start(20);
        pressAndAnswer("on_btn_tools_Network_Streaming_On_Off_clicked");
        QCOMPARE(notice, QPixmap(kGraphics + "warning.png").toImage());
        QVERIFY(!m_window->camera().streaming());
        QVERIFY(showsIcon("btn_tools_Network_Streaming_On_Off", "btn_tools_networkstreaming_off.png"));
        press("on_btn_menu_BackButton_clicked");
        QTRY_COMPARE_WITH_TIMEOUT(m_window->mainState(), eStateLive, scaledMs(5000));
        // The state alone would not tell streaming from live video; the camera's mode does.
        QCOMPARE(m_window->camera().mode(), eGSTStateLiveVideo);
        for (const char* name : {"btn_menu_CaptureModeSelect", "btn_menu_zoom_plus", "btn_menu_zoom_minus"})
            QVERIFY2(child(name)->isEnabled(), name);
    }

    // Streaming on, then back to live view: the camera is served on the
    // hotspot's address and an ffmpeg client decodes its pictures.
    void streamingServesTheLivePictureAfterTheToolsPage()
    {
        // The still below is compared with a streamed frame taken earlier: the
        // picture stands still between them, however slow the unit is.
        QVERIFY(m_unit->unit().camera(QStringLiteral("still")));
        // The camera moves again for the later cases, however this one ends.
        const auto moveAgain = qScopeGuard([this] { m_unit->unit().camera(QStringLiteral("moving")); });
        openToolsPage();
        press("on_btn_tools_Network_Streaming_On_Off_clicked");
        press("on_btn_menu_BackButton_clicked");
        // The tools page only notes the wish to stream; the camera changes over after the return
        // to live view. The client waits for that, as nothing would answer it earlier.
        QTRY_COMPARE_WITH_TIMEOUT(m_window->camera().mode(), eGSTStateStreaming, 10000);
        QTemporaryDir pictures;
        QProcess client;
        const QString stream = "tcp://" + m_unit->unit().hotspotAddress() + ":1234";
        // Stores 25 decoded frames and then ends by itself. The two-digit numbers keep the order
        // by name equal to the order in time, so the last file is the newest picture.
        client.start("ffmpeg", {"-v", "error", "-f", "mjpeg", "-i", stream, "-frames:v", "25", "-f", "image2",
                                pictures.filePath("out%02d.jpg")});
        QVERIFY(client.waitForStarted());
        QSignalSpy finished(&client, &QProcess::finished);
        // Waits with the event loop running, because the window that provides the stream lives in
        // this same thread. QProcess::waitForFinished() would hold it up for as long as the client
        // runs. A client that is killed here does not count as a normal exit and fails the next
        // check.
        if (!finished.wait(30000))
            client.kill();
        QVERIFY2(client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0,
                 client.readAllStandardError().constData());
        const QStringList files = QDir(pictures.path()).entryList({"out*.jpg"}, QDir::Files, QDir::Name);
        QCOMPARE(files.size(), 25);
        QCOMPARE(QImageReader(pictures.filePath(files.last())).size(), QSize(720, 576));

        // A still while streaming is what the stream and the screen show: the
        // whole frame, whatever zoom was set before.
        m_window->camera().setZoomStep(10);
        const QImage streamed(pictures.filePath(files.last()));
        m_window->savePicture();
        m_window->camera().setZoomStep(0);
        // The saving code leaves folder and file name in g_SavedFSInfo, both as seen on the unit,
        // so the root is added to find the file here.
        const QImage still(m_unit->path(g_SavedFSInfo.currRootDirectory + QLatin1Char('/') + g_SavedFSInfo.currFileName));
        QCOMPARE(still.size(), QSize(720, 600));
        // The still has 24 rows more than the streamed frame. The copy begins below them and takes
        // the 576 rows that remain, 24 + 576 = 600, so both pictures have the same size and
        // position.
        const double difference = meanGreyDifference(still.copy(0, 24, 720, 576), streamed);
        // Both pictures went through a lossy JPEG encoding and cannot be equal; a mean of 20 grey
        // levels leaves room for that.
        QVERIFY2(difference < 20, qPrintable(QString::number(difference)));
        QTRY_COMPARE_WITH_TIMEOUT(m_window->mainState(), eStateLive, scaledMs(5000));

        // The button toggles, so this press turns streaming off again, and the camera is back at
        // plain live video before the next case starts.
        openToolsPage();
        press("on_btn_tools_Network_Streaming_On_Off_clicked");
        press("on_btn_menu_BackButton_clicked");
        QTRY_COMPARE_WITH_TIMEOUT(m_window->camera().mode(), eGSTStateLiveVideo, 10000);
    }

    void meterCounterStartsAgainFromZero()
    {
        // The board counts hundredths: 1234 becomes a length of 12.34. The reading is checked
        // before the reset, as a counter that stood at zero anyway would prove nothing.
        QVERIFY(m_unit->unit().setBoard("cable", 1234));
        QVERIFY(m_window->cable().read());
        QCOMPARE(m_window->cable().length(false).value, 12.34f);
        press("on_btn_tools_Reset_Meter_Counter_clicked");
        QCOMPARE(m_window->cable().length(false).value, 0.0f);
        QVERIFY(events().endsWith(",46,Reset meter counter button clicked\n"));
    }

    void clearingTheCard_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }
    void clearingTheCard()
    {
        QFETCH(bool, confirmed);
        // An empty name stands for today's folder, which becomes the working folder and receives
        // the picture that is to be cleared or kept.
        CreateDCIMStructure(QString());
        const QString picture = todaysFolder() + QStringLiteral("/KOLV0001.jpg");
        QVERIFY(createFileWith(picture, "jpeg"));
        openToolsPage();
        // Taken before the press: on cancel the log has to be exactly the same afterwards, without
        // a line for the tool.
        const QByteArray before = events();
        m_unit->clearCommandsLog();
        answerNextDialog(confirmed ? "btn_Confirm" : "btn_Cancel");
        press("on_btn_tools_Format_Media_clicked");
        // Covers both kinds of slot, one that returns only after the answer and one that returns
        // while its dialog is still open.
        QTRY_VERIFY(!QApplication::activeModalWidget());
        const QStringList commands = this->commands();
        // The module that offers the card to a USB host is unloaded first and loaded again at the
        // end, with either answer.
        QCOMPARE(commands.value(0), QStringLiteral("rmmod g_mass_storage"));
        QVERIFY2(commands.value(1).startsWith("modprobe g_mass_storage"), qPrintable(commands.join(" / ")));
        if (confirmed) {
            QVERIFY(events().endsWith(",45,Format media button clicked\n"));
            QVERIFY(!QFile::exists(picture));
            // Just today's folder is left below the product folder, made anew and empty; the
            // folders of earlier cases have gone with the rest. The picture count drops to 0 along
            // with it.
            QCOMPARE(QDir(m_unit->path(kProductFolder)).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                     QStringList{QDate::currentDate().toString("ddMMyyyy")});
            QCOMPARE(g_SavedFSInfo.nFilescurrRootDirectory, qint16(0));
        } else {
            QCOMPARE(events(), before);
            QVERIFY(QFile::exists(picture));
            // Removes the test picture by hand, so that it does not count in a later case.
            QFile::remove(picture);
        }
    }

    void catalogueReset_data()
    {
        // `name` is what the log writes and `code` the ending of the file name. Both are spelled
        // out because they do not follow from one another: Swedish uses "se" and Chinese "zh".
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("code");
        QTest::newRow("Swedish") << int(eSwedish) << "Swedish" << "se";
        QTest::newRow("English") << int(eEnglish) << "English" << "en";
        QTest::newRow("Turkish") << int(eTurkish) << "Turkish" << "tr";
        QTest::newRow("Hungarian") << int(eHungarian) << "Hungarian" << "hu";
        QTest::newRow("Chinese") << int(eChinese) << "Chinese" << "zh";
    }
    void catalogueReset()
    {
        QFETCH(int, language);
        QFETCH(QString, name);
        QFETCH(QString, code);
        params::getInstance()->SetLanguage(eLanguages(language));
        settings()->LanguageIdx = quint8(language);
        const QString user = m_unit->path(QStringLiteral("/home/root/kolva4_app/damagecatelog/damagecat_%1.txt").arg(code));
        // The content differs from the supplied catalogue, so a reset that did nothing and a
        // cancel that did something both show.
        QVERIFY(createFileWith(user, "operator's own\n"));
        openToolsPage();

        // Cancel goes first, while the operator's text is still there to be lost; Confirm after it
        // has to replace that text with the copy from the resources.
        answerNextDialog("btn_Cancel");
        press("on_btn_tools_Reset_Damage_Catelog_clicked");
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(readFile(user), QByteArray("operator's own\n"));

        answerNextDialog("btn_Confirm");
        press("on_btn_tools_Reset_Damage_Catelog_clicked");
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(readFile(user), readFile(QStringLiteral(":/damagecatelog/damagecatelog/damagecat_%1.txt").arg(code)));
        QVERIFY(events().endsWith((",47,Reset damage catalog button clicked - " + name + '\n').toUtf8()));
        // The operator can edit the restored catalogue again.
        QFile restored(user);
        // A file copied out of Qt's resources with QFile::copy() starts out read-only, so opening
        // it for writing is a check of its own besides the content.
        QVERIFY(restored.open(QIODevice::Append));
    }

    void choosingTheFolderInTheExplorer_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("pathLine");
        QTest::newRow("a folder below the product folder") << kProductFolder + QStringLiteral("/Pipe7")
                                                           << ".../100KOLVA/Pipe7";
    }
    void choosingTheFolderInTheExplorer()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, pathLine);
        CreateDCIMStructure(chosen);
        // One picture in the folder, so that the count after the choice has to be 1.
        QVERIFY(createFileWith(m_unit->path(chosen + QStringLiteral("/KOLV0001.jpg")), "jpeg"));
        openToolsPage();
        m_unit->clearCommandsLog();
        // The explorer's model works with paths of the test machine, while the choice is stored as
        // a path of the unit. Hence `host` for the lookup and `chosen` for the comparison below.
        const QString host = m_unit->path(chosen);
        auto* poll = new QTimer;
        connect(poll, &QTimer::timeout, poll, [poll, host] {
            auto* explorer = qobject_cast<FileExplorer*>(QApplication::activeModalWidget());
            if (!explorer)
                return;
            auto* tree = explorer->findChild<QTreeView*>("tView_Folders");
            auto* model = qobject_cast<QFileSystemModel*>(tree->model());
            // QFileSystemModel reads folders in the background. As long as this one has no valid
            // index the timer stays alive and tries again 20 ms later.
            const QModelIndex index = model->index(host);
            if (!index.isValid())
                return;
            // Selects the whole row and makes it the current one, as a touch on the folder would.
            tree->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            explorer->findChild<QPushButton*>("btn_Confirm")->click();
            poll->deleteLater();
        });
        poll->start(20);
        pressAndAnswer("on_btn_menu_FolderOptions_clicked");
        QCOMPARE(g_SavedFSInfo.currRootDirectory, chosen);
        QCOMPARE(child<QLabel>("lbl_CurrentFilenameandPath")->text(), pathLine);
        QCOMPARE(g_SavedFSInfo.nFilescurrRootDirectory, qint16(1));
        QVERIFY(events().endsWith(",41,Folder options button clicked\n"));
        const QStringList commands = this->commands();
        // The card is taken from the USB host while the folder is chosen and offered again
        // afterwards.
        QCOMPARE(commands.value(0), QStringLiteral("rmmod g_mass_storage"));
        QVERIFY(commands.value(1).startsWith("modprobe g_mass_storage"));
    }

    // Today's folder went from the card (deleted on a computer); the
    // operator confirms the explorer without touching a folder, which stands
    // for today's folder: the next picture still lands on the card, in today's
    // folder made again.
    void captureIntoTodaysFolderAfterItWentFromTheCard()
    {
        const QString pipe = kProductFolder + QStringLiteral("/Pipe7");
        // Makes Pipe7 the working folder, so that the explorer's answer has to change it to
        // today's folder.
        CreateDCIMStructure(pipe);
        QVERIFY(removeDir(kProductFolder + QLatin1Char('/') + QDate::currentDate().toString("ddMMyyyy")));
        // With video set, the capture button would start a recording and no picture would be
        // saved.
        if (m_window->captureMode() != eStillImageCapture)
            press("on_btn_menu_CaptureModeSelect_clicked");
        openToolsPage();

        auto* poll = new QTimer;
        connect(poll, &QTimer::timeout, poll, [poll] {
            auto* explorer = qobject_cast<FileExplorer*>(QApplication::activeModalWidget());
            if (!explorer)
                return;
            poll->deleteLater();
            // Confirmed as it opened, with no folder selected.
            explorer->findChild<QPushButton*>("btn_Confirm")->click();
        });
        poll->start(20);
        pressAndAnswer("on_btn_menu_FolderOptions_clicked");
        QCOMPARE(m_unit->path(g_SavedFSInfo.currRootDirectory), todaysFolder());

        press("on_btn_menu_BackButton_clicked");
        QTRY_COMPARE_WITH_TIMEOUT(m_window->mainState(), eStateLive, scaledMs(5000));
        // A refused picture is told with a question box; it is counted and closed.
        int refusals = 0;
        // Runs on its own beside the capture: an unexpected box would otherwise stay open and hold
        // up the case. The count tells afterwards that there was none.
        QTimer refusalWatch;
        connect(&refusalWatch, &QTimer::timeout, &refusalWatch, [&refusals] {
            if (auto* box = qobject_cast<ConfirmationBox*>(QApplication::activeModalWidget())) {
                ++refusals;
                box->reject();
            }
        });
        refusalWatch.start(20);
        const QString picture = todaysFolder() + QStringLiteral("/KOLV0001.jpg");
        press("on_btn_menu_Capture_clicked");
        QTRY_COMPARE_WITH_TIMEOUT(m_window->mainState(), eStateLive, scaledMs(5000));
        QCOMPARE(refusals, 0);
        // The folder is new, so numbering begins at 1. Reading the size also shows that the file
        // is a picture and not an empty leftover.
        QCOMPARE(QImageReader(picture).size(), QSize(720, 600));
        // The folder's list is a text file named after the folder itself, and the new picture has
        // its entry there.
        QVERIFY(readFile(todaysFolder() + "/" + QDate::currentDate().toString("ddMMyyyy") + ".txt")
                    .contains("[+] KOLV0001.jpg"));
    }

    void unmountingActsAsACardRemoval()
    {
        openToolsPage();
        press("on_btn_menu_UnmountMedia_clicked");
        QVERIFY(m_unit->commandsLog().contains(QStringLiteral("umount /media/mmcblk1p1")));
        // Searched for in the whole log, not just at its end, since the removal may write further
        // lines after it.
        QVERIFY(events().contains(",32,Unmount media button clicked\n"));
        // The page is entered again and finds no card.
        QCOMPARE(m_window->mainState(), eStateToolsMenu);
        QCOMPARE(text("lbl_menu_Format_Media_Capacity"), QStringLiteral("0.00/0.00 GB"));
        for (const char* name : {"btn_menu_Capture", "btn_tools_Format_Media", "btn_menu_UnmountMedia"})
            QVERIFY2(!child(name)->isEnabled(), name);
        // Taken out and put back in, the card is there again.
        QVERIFY(m_unit->unit().card("remove"));
        QVERIFY(m_unit->unit().card("insert"));
        QTRY_VERIFY_WITH_TIMEOUT(child("btn_menu_Capture")->isEnabled(), scaledMs(5000));
        // Only the total is compared, as the free part depends on what the cases before have
        // written.
        QTRY_VERIFY_WITH_TIMEOUT(text("lbl_menu_Format_Media_Capacity").endsWith("/7.28 GB"), scaledMs(5000));
    }

    // Something holds the card: it stays, with its buttons, and the operator
    // is told that it cannot be taken out yet.
    void aCardThatCannotBeUnmountedStays()
    {
        openToolsPage();
        // From here on the simulated card refuses to be unmounted, until "idle" releases it at the
        // end.
        QVERIFY(m_unit->unit().card("busy"));
        answerNextDialog("btn_Confirm");
        pressAndAnswer("on_btn_menu_UnmountMedia_clicked");
        // The command has been tried, so the card stays because of its failure and not because the
        // button did nothing.
        QVERIFY(m_unit->commandsLog().contains(QStringLiteral("umount /media/mmcblk1p1")));
        QCOMPARE(m_window->mainState(), eStateToolsMenu);
        for (const char* name : {"btn_menu_Capture", "btn_tools_Format_Media", "btn_menu_UnmountMedia"})
            QVERIFY2(child(name)->isEnabled(), name);
        QVERIFY(text("lbl_menu_Format_Media_Capacity").endsWith("/7.28 GB"));
        QVERIFY(m_unit->unit().card("idle"));
    }

    // The dialogs on their own: each step reads the labels as they stand, the
    // date shown after every step exists, and confirm sets the clock to it.
    void dateSteps_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("after");
        // Turns "day_up day_up" into a list of two; each part is the end of a button's name,
        // btn_setdate_day_up.
        const auto steps = [](const char* buttons) { return QString::fromLatin1(buttons).split(' '); };
        QTest::newRow("leap day") << "28.02.2016" << steps("day_up") << "29.02.2016";
        // Days turn round within their month and do not carry over: the day after 29.02.2016 is
        // 01.02.2016, not the first of March.
        QTest::newRow("past the leap day") << "29.02.2016" << steps("day_up") << "01.02.2016";
        QTest::newRow("no leap day") << "28.02.2015" << steps("day_up") << "01.02.2015";
        QTest::newRow("through the end of February") << "27.02.2015" << steps("day_up day_up") << "01.02.2015";
        QTest::newRow("down from the first") << "01.04.2016" << steps("day_down") << "30.04.2016";
        QTest::newRow("down from the first of March") << "01.03.2016" << steps("day_down") << "31.03.2016";
        // A date that does not exist can stand in the labels at the start. A step down from it
        // leads to the first of the month.
        QTest::newRow("date that does not exist") << "31.02.2016" << steps("day_down") << "01.02.2016";
        // Months turn round within their year in the same way, from January down to December of
        // 2016.
        QTest::newRow("month down") << "31.01.2016" << steps("month_down") << "31.12.2016";
        QTest::newRow("month up") << "15.12.2016" << steps("month_up") << "15.01.2016";
        // If the new month is too short, the day drops to its last one: 31 becomes 29 in February
        // 2016 and 28 in 2015.
        QTest::newRow("month down into a leap February") << "31.03.2016" << steps("month_down") << "29.02.2016";
        QTest::newRow("month down into February") << "31.03.2015" << steps("month_down") << "28.02.2015";
        QTest::newRow("month up into February") << "31.01.2017" << steps("month_up") << "28.02.2017";
        QTest::newRow("month up into a month of 30 days") << "31.05.2016" << steps("month_up") << "30.06.2016";
        // The day chosen earlier is not remembered: 30.01. becomes 29.02. and then stays at 29 in
        // March, although March has a 30th.
        QTest::newRow("the shortened day stays") << "30.01.2016" << steps("month_up month_up") << "29.03.2016";
        QTest::newRow("leap day, year up") << "29.02.2016" << steps("year_up") << "28.02.2017";
        QTest::newRow("leap day, year down") << "29.02.2016" << steps("year_down") << "28.02.2015";
        QTest::newRow("into a leap year") << "28.02.2015" << steps("year_up day_up") << "29.02.2016";
        QTest::newRow("century without a leap day")
            << "29.02.2096" << steps("year_up year_up year_up year_up") << "28.02.2100";
        // 2000 can be divided by 400 and so has a 29 February, while 2100 in the row above has
        // none.
        QTest::newRow("century with a leap day") << "28.02.1999" << steps("year_up day_up") << "29.02.2000";
        // 1971 is the lowest year; a step down leaves the date alone. The next row reaches it with
        // the first step and stays there with the second.
        QTest::newRow("lowest year") << "01.01.1971" << steps("year_down") << "01.01.1971";
        QTest::newRow("leap day down to the lowest year")
            << "29.02.1972" << steps("year_down year_down") << "28.02.1971";
        QTest::newRow("year up") << "01.01.2037" << steps("year_up") << "01.01.2038";
    }
    void dateSteps()
    {
        QFETCH(QString, start);
        QFETCH(QStringList, steps);
        QFETCH(QString, after);
        // The dialog is never opened: its labels are filled by hand and its buttons clicked, so no
        // timer is needed to answer it.
        setdate dialog(m_window.get());
        auto* day = dialog.findChild<QLabel*>("lbl_setdate_Day");
        auto* month = dialog.findChild<QLabel*>("lbl_setdate_Month");
        auto* year = dialog.findChild<QLabel*>("lbl_setdate_Year");
        const QStringList parts = start.split('.');
        day->setText(parts[0]);
        month->setText(parts[1]);
        year->setText(parts[2]);
        const auto shown = [&] { return QStringList({day->text(), month->text(), year->text()}).join('.'); };
        for (const QString& step : steps) {
            dialog.findChild<QPushButton*>(QStringLiteral("btn_setdate_") + step)->click();
            // Checked after every step, since a sequence could pass through an impossible date and
            // still end on the right one.
            QVERIFY2(QDate::fromString(shown(), "dd.MM.yyyy").isValid(), qPrintable(step + " gave " + shown()));
        }
        QCOMPARE(shown(), after);

        m_unit->clearCommandsLog();
        dialog.findChild<QPushButton*>("btn_setdate_confirm")->click();
        // Labels show day, month, year; the command wants the reverse, so 29.02.2016 becomes
        // 2016-02-29.
        const QString clockDate = QDate::fromString(after, "dd.MM.yyyy").toString("yyyy-MM-dd");
        // The time of day is taken from the running clock and can only be matched by its form. The
        // command stands at position 0 because the dialog alone does not touch the USB module;
        // from the tools page it comes second.
        QVERIFY2(QRegularExpression("^date \\+%F --s=" + clockDate + " \\d\\d:\\d\\d:\\d\\d$")
                     .match(commands().value(0))
                     .hasMatch(),
                 qPrintable(commands().join(" / ")));
    }

    void timeSteps_data()
    {
        QTest::addColumn<QByteArray>("button");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("after");
        // Hour, minute and second turn round on their own, 23 to 00 and 59 to 00. Only the label
        // that was stepped is compared.
        QTest::newRow("hour up") << QByteArray("btn_settime_hour_up") << "lbl_settime_Hour" << "23" << "00";
        QTest::newRow("hour down") << QByteArray("btn_settime_hour_down") << "lbl_settime_Hour" << "00" << "23";
        QTest::newRow("minute up") << QByteArray("btn_settime_minute_up") << "lbl_settime_Minute" << "59" << "00";
        // "08" has to be read as a decimal number in spite of its leading zero, and the result
        // keeps two digits.
        QTest::newRow("minute step") << QByteArray("btn_settime_minute_up") << "lbl_settime_Minute" << "08" << "09";
        QTest::newRow("second down") << QByteArray("btn_settime_second_down") << "lbl_settime_Second" << "00" << "59";
    }
    void timeSteps()
    {
        QFETCH(QByteArray, button);
        QFETCH(QString, label);
        QFETCH(QString, start);
        QFETCH(QString, after);
        settime dialog(m_window.get());
        dialog.findChild<QLabel*>(label)->setText(start);
        dialog.findChild<QPushButton*>(QLatin1String(button))->click();
        QCOMPARE(dialog.findChild<QLabel*>(label)->text(), after);
    }

    void confirmingTheDateRunsTheClockCommands()
    {
        openToolsPage();
        m_unit->clearCommandsLog();
        auto* poll = new QTimer;
        connect(poll, &QTimer::timeout, poll, [poll] {
            auto* dialog = qobject_cast<setdate*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // The labels are overwritten with a fixed date, so the command below can be compared
            // with known numbers.
            dialog->findChild<QLabel*>("lbl_setdate_Day")->setText("09");
            dialog->findChild<QLabel*>("lbl_setdate_Month")->setText("03");
            dialog->findChild<QLabel*>("lbl_setdate_Year")->setText("2015");
            dialog->findChild<QPushButton*>("btn_setdate_confirm")->click();
            poll->deleteLater();
        });
        poll->start(20);
        pressAndAnswer("on_btn_tools_SetDate_clicked");
        const QStringList commands = this->commands();
        // The order is what counts: the card is taken from the USB host, the system clock is set,
        // hwclock copies it to the hardware clock, and the card is offered again. Copied before
        // the date command, the hardware clock would keep the old time.
        QCOMPARE(commands.value(0), QStringLiteral("rmmod g_mass_storage"));
        QVERIFY2(QRegularExpression("^date \\+%F --s=2015-03-09 \\d\\d:\\d\\d:\\d\\d$").match(commands.value(1)).hasMatch(),
                 qPrintable(commands.value(1)));
        QCOMPARE(commands.value(2), QStringLiteral("hwclock --systohc"));
        QVERIFY2(commands.value(3).startsWith("modprobe g_mass_storage"), qPrintable(commands.join(" / ")));
        QVERIFY(events().endsWith(",33,Set date button clicked\n"));
    }

    // Cancelled, the dialog changes nothing: the folder chosen before stays
    // the working folder.
    void cancellingTheDateChangesNothing()
    {
        CreateDCIMStructure(kProductFolder + QStringLiteral("/Pipe9"));
        const QString chosen = g_SavedFSInfo.currRootDirectory;
        openToolsPage();
        // An emptied label shows whether the page is refreshed after a cancel; with the old text
        // still there the comparison would pass either way.
        child<QLabel>("lbl_menu_CurrentDate")->clear();
        // With the folder gone, a cancel that went on to make today's folder would be seen below.
        QVERIFY(removeDir(todaysFolder()));
        m_unit->clearCommandsLog();
        answerNextDialog("btn_setdate_cancel");
        pressAndAnswer("on_btn_tools_SetDate_clicked");
        QCOMPARE(text("lbl_menu_CurrentDate"), QDate::currentDate().toString("dd.MM.yyyy"));
        QCOMPARE(g_SavedFSInfo.currRootDirectory, chosen);
        QVERIFY(!QFileInfo(todaysFolder()).exists());
        const QStringList commands = this->commands();
        // Exactly two commands, unloading and loading the module, so neither clock command can
        // have run.
        QCOMPARE(commands.size(), 2);
        QCOMPARE(commands.value(0), QStringLiteral("rmmod g_mass_storage"));
        QVERIFY2(commands.value(1).startsWith("modprobe g_mass_storage"), qPrintable(commands.join(" / ")));
        // Returns to today's folder and makes it again, so that later cases do not work in Pipe9.
        CreateDCIMStructure(QString());
    }

    void confirmingTheTimeKeepsTodaysDate()
    {
        openToolsPage();
        m_unit->clearCommandsLog();
        auto* poll = new QTimer;
        connect(poll, &QTimer::timeout, poll, [poll] {
            auto* dialog = qobject_cast<settime*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            dialog->findChild<QLabel*>("lbl_settime_Hour")->setText("14");
            dialog->findChild<QLabel*>("lbl_settime_Minute")->setText("05");
            dialog->findChild<QLabel*>("lbl_settime_Second")->setText("00");
            dialog->findChild<QPushButton*>("btn_settime_confirm")->click();
            poll->deleteLater();
        });
        poll->start(20);
        pressAndAnswer("on_btn_tools_SetTime_clicked");
        const QStringList commands = this->commands();
        // The command carries the date as well as the time; setting the time must therefore pass
        // on today's date unchanged.
        QVERIFY(commands.contains("date +%T --s=" + QDate::currentDate().toString("yyyy-MM-dd") + " 14:05:00"));
        QCOMPARE(commands.value(2), QStringLiteral("hwclock --systohc"));
        QVERIFY(events().endsWith(",34,Set time button clicked\n"));
        // The clock runs on, so the label is checked for its form and not for a fixed time.
        QVERIFY(QTime::fromString(text("lbl_menu_CurrentTime"), "hh:mm").isValid());
    }

    // Last, as it ends the in-process window: the real application on a unit
    // of its own, restarted after the settings were changed on its tools page.
    void settingsSurviveARestart()
    {
        // From here on m_window is null, which is why init() checks it and no other case may
        // follow that uses the window. The window goes before its unit, as in cleanupTestCase().
        m_window.reset();
        m_unit.reset();
        SimFixture unit;
        QVERIFY(unit.isValid());
        // The values lie over a button's right part; the operator touches its symbol.
        const auto touchSymbol = [](RunningUnit& app, const char* button) {
            // A widget's geometry counts from its parent, so page and button offsets are added up.
            // With the page at (0, 60) and a button at (100, 40) that is 50 high, the tap goes to
            // (116, 125): 16 pixels in and half way down.
            const QRect page = app.widget("frm_ToolsMenuButtons").geometry;
            const QRect own = app.widget(button).geometry;
            const QPoint symbol = page.topLeft() + own.topLeft() + QPoint(16, own.height() / 2);
            return app.act({"tap", QString::number(symbol.x()), QString::number(symbol.y())});
        };
        {
            // The inner braces end this process before the second one starts on the same root; two
            // at once would share one settings file.
            RunningUnit app(unit.root(), KOLVA4_BINARY);
            // The card is read first; its entry action re-enters the page.
            QVERIFY2(app.startWithCardRead(), app.output().constData());
            QVERIFY(app.click("btn_menu_Tools"));
            QVERIFY(app.waitState("eStateToolsMenu", 3000));
            // The last camera picture goes once the camera pipeline has stopped.
            QTRY_VERIFY_WITH_TIMEOUT(!app.visible("displayPlane"), scaledMs(5000));
            // One touch each moves a new unit from its starting values: 20 to 10 minutes,
            // backlight 7 to 2, English to German, meter to feet, microphone on to off. The
            // results below follow from that.
            for (const char* button : {"btn_tools_Auto_On_Off", "btn_tools_LCD_Backlight", "btn_tools_Set_Language",
                                       "btn_tools_Set_UnitofMeasure", "btn_tools_Microphone_On_Off"})
                QVERIFY2(touchSymbol(app, button), button);
            // The last touch shows last.
            QTRY_COMPARE_WITH_TIMEOUT(app.iconOf("btn_tools_Microphone_On_Off"), kGraphics + "btn_tools_microphone_off.png",
                                      scaledMs(3000));
            QCOMPARE(app.textOf("lbl_menu_UnitofMeasure_lineOne"), QStringLiteral("ft"));
            QCOMPARE(app.textOf("lbl_menu_AutoOff_lineTwo"), QStringLiteral("10 min"));
            // The application is asked to quit and is waited for, so that all it writes is in
            // place before the files are read and the second start begins.
            QVERIFY(app.control({"quit"}));
            QVERIFY(app.waitForExit());
        }
        // Read between the two runs, so the value can only come from the touch in the first.
        QCOMPARE(readFile(unit.path("/sys/class/backlight/backlight_lcdgrp.26/brightness")).trimmed(), QByteArray("2"));
        // The same root again: what this process shows on its page can have come only from the
        // files the first one left.
        RunningUnit app(unit.root(), KOLVA4_BINARY);
        QVERIFY2(app.startWithCardRead(), app.output().constData());
        QVERIFY(app.click("btn_menu_Tools"));
        QVERIFY(app.waitState("eStateToolsMenu", 3000));
        QCOMPARE(app.textOf("lbl_menu_AutoOff_lineTwo"), QStringLiteral("10 min"));
        QCOMPARE(app.textOf("lbl_menu_UnitofMeasure_lineOne"), QStringLiteral("ft"));
        QCOMPARE(app.iconOf("btn_tools_Set_Language"), kGraphics + "btn_tools_lang_de.png");
        QCOMPARE(app.iconOf("btn_tools_Microphone_On_Off"), kGraphics + "btn_tools_microphone_off.png");
        QCOMPARE(readFile(unit.path(kSettingsFile)).contains("<LCDBacklightValue>2</LCDBacklightValue>"), true);
    }

private:
    // Replaces any earlier content and makes the folders on the way. False if the file cannot be
    // opened or not all bytes are taken, so callers wrap it in QVERIFY. The file is closed on
    // return and can be read at once.
    static bool createFileWith(const QString& path, const QByteArray& content)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
    }
};

// Creates a QApplication, which the window and the dialogs in this process need.
QTEST_MAIN(TestToolsMenu)
#include "tst_toolsmenu.moc"
