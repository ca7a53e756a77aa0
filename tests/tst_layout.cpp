// The main window form, built on a plain window offscreen and checked as a
// person sees it: which widgets exist and where, what lies on top where they
// overlap, and what the buttons and labels show when the form is new.
#include "ui_mainwindow.h"

#include <QtTest>

#include <QChildEvent>
#include <QIcon>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionButton>

#include <memory>

namespace {

// Ends in a slash, so a file name from kPictures can be appended as it stands.
const QString kGraphics = QStringLiteral(":/MyGraphicResources/graphics/");

// One row of the expected form. The parent is given by object name and the class by its exact
// meta-object name, so a subclass does not pass for its base. Window positions add up along the
// parents: lbl_saving_filename at (10, 10) in a frame at (283, 200) starts at (293, 210).
struct FormWidget {
    const char* name;
    const char* className;
    const char* parent;
    QRect rect; // in the parent's coordinates
};

// Every widget of the form, in creation order.
const FormWidget kFormWidgets[] = {
    {"widget_LiveDisplay", "QWidget", "MainWindow", {0, 0, 800, 600}},
    {"frm_LiveMenuButtons_Left", "QFrame", "widget_LiveDisplay", {0, 0, 80, 600}},
    {"btn_menu_CaptureModeSelect", "QPushButton", "frm_LiveMenuButtons_Left", {4, 301, 72, 72}},
    {"btn_menu_Capture", "QPushButton", "frm_LiveMenuButtons_Left", {4, 449, 72, 72}},
    {"btn_menu_zoom_plus", "QPushButton", "frm_LiveMenuButtons_Left", {4, 153, 72, 72}},
    {"btn_menu_zoom_minus", "QPushButton", "frm_LiveMenuButtons_Left", {4, 227, 72, 72}},
    {"btn_menu_LED_minus", "QPushButton", "frm_LiveMenuButtons_Left", {4, 79, 72, 72}},
    {"btn_menu_LED_plus", "QPushButton", "frm_LiveMenuButtons_Left", {4, 5, 72, 72}},
    {"btn_menu_Tools", "QPushButton", "frm_LiveMenuButtons_Left", {4, 375, 72, 72}},
    {"btn_menu_Thumbnails", "QPushButton", "frm_LiveMenuButtons_Left", {4, 523, 72, 72}},
    {"frm_ThumbnailViewer", "QFrame", "widget_LiveDisplay", {80, 24, 720, 576}},
    {"listW_ThumbnailViewer", "QListWidget", "frm_ThumbnailViewer", {80, 60, 16, 16}},
    {"frm_ThumbnailMenuButtons_left", "QFrame", "widget_LiveDisplay", {0, 0, 80, 600}},
    {"btn_menu_ThumbnailNext", "QPushButton", "frm_ThumbnailMenuButtons_left", {4, 79, 72, 72}},
    {"btn_menu_ThumbnailNextPage", "QPushButton", "frm_ThumbnailMenuButtons_left", {4, 79, 72, 72}},
    {"btn_menu_ThumbnailPreviousPage", "QPushButton", "frm_ThumbnailMenuButtons_left", {4, 5, 72, 72}},
    {"btn_menu_ThumbnailPrevious", "QPushButton", "frm_ThumbnailMenuButtons_left", {4, 5, 72, 72}},
    {"btn_menu_ThumbnailBack", "QPushButton", "frm_ThumbnailMenuButtons_left", {4, 523, 72, 72}},
    {"btn_menu_ThumbnailVideoPlayPause", "QPushButton", "frm_ThumbnailMenuButtons_left", {4, 153, 72, 72}},
    {"btn_menu_ThumbnailDeleteImage", "QPushButton", "frm_ThumbnailMenuButtons_left", {4, 449, 72, 72}},
    {"btn_menu_ThumbnailAnnotateRecordPlayPause", "QPushButton", "frm_ThumbnailMenuButtons_left", {4, 153, 72, 72}},
    {"btn_menu_ThumbnailDeleteAudio", "QPushButton", "frm_ThumbnailMenuButtons_left", {4, 375, 72, 72}},
    {"btn_menu_ThumbnailEditImage", "QPushButton", "frm_ThumbnailMenuButtons_left", {4, 227, 72, 72}},
    {"btn_menu_ThumbnailFileRename", "QPushButton", "frm_ThumbnailMenuButtons_left", {4, 301, 72, 72}},
    {"labelInputVideo", "PictureLabel", "widget_LiveDisplay", {80, 24, 720, 576}},
    {"frm_ToolsMenuButtons", "QFrame", "widget_LiveDisplay", {0, 0, 800, 600}},
    {"btn_tools_SetDate", "QPushButton", "frm_ToolsMenuButtons", {116, 162, 187, 64}},
    {"btn_tools_Auto_On_Off", "QPushButton", "frm_ToolsMenuButtons", {116, 302, 187, 64}},
    {"btn_menu_BackButton", "QPushButton", "frm_ToolsMenuButtons", {4, 523, 72, 72}},
    {"btn_tools_SetTime", "QPushButton", "frm_ToolsMenuButtons", {116, 92, 187, 64}},
    {"btn_tools_DateTimeStamp", "QPushButton", "frm_ToolsMenuButtons", {116, 232, 187, 64}},
    {"btn_tools_LCD_Backlight", "QPushButton", "frm_ToolsMenuButtons", {116, 372, 187, 64}},
    {"btn_tools_Format_Media", "QPushButton", "frm_ToolsMenuButtons", {116, 442, 187, 64}},
    {"btn_tools_WiFI_Hotspot_On_Off", "QPushButton", "frm_ToolsMenuButtons", {308, 92, 187, 64}},
    {"btn_tools_WiFI_Settings", "QPushButton", "frm_ToolsMenuButtons", {500, 232, 187, 64}},
    {"btn_tools_Set_Language", "QPushButton", "frm_ToolsMenuButtons", {308, 162, 187, 64}},
    {"btn_tools_Microphone_On_Off", "QPushButton", "frm_ToolsMenuButtons", {308, 302, 187, 64}},
    {"btn_tools_Select_Camera_Type", "QPushButton", "frm_ToolsMenuButtons", {500, 302, 187, 64}},
    {"btn_tools_Set_UnitofMeasure", "QPushButton", "frm_ToolsMenuButtons", {308, 232, 187, 64}},
    {"lbl_menu_CurrentTime", "QLabel", "frm_ToolsMenuButtons", {200, 113, 71, 21}},
    {"lbl_menu_AutoOff_lineOne", "QLabel", "frm_ToolsMenuButtons", {198, 310, 84, 15}},
    {"lbl_menu_AutoOff_lineTwo", "QLabel", "frm_ToolsMenuButtons", {198, 327, 84, 15}},
    {"lbl_menu_AutoOff_lineThree", "QLabel", "frm_ToolsMenuButtons", {198, 344, 84, 15}},
    {"lbl_menu_CurrentDate", "QLabel", "frm_ToolsMenuButtons", {200, 180, 91, 21}},
    {"pb_menu_LCD_Backlight", "QProgressBar", "frm_ToolsMenuButtons", {197, 397, 90, 15}},
    {"pb_menu_StorageCapacity", "QProgressBar", "frm_ToolsMenuButtons", {207, 458, 75, 15}},
    {"lbl_menu_Wifi_Info", "QLabel", "frm_ToolsMenuButtons", {582, 400, 84, 31}},
    {"lbl_menu_Camera_Type_lineOne", "QLabel", "frm_ToolsMenuButtons", {582, 316, 84, 15}},
    {"lbl_menu_Camera_Type_lineTwo", "QLabel", "frm_ToolsMenuButtons", {582, 334, 84, 15}},
    {"lbl_menu_UnitofMeasure_lineOne", "QLabel", "frm_ToolsMenuButtons", {390, 247, 84, 15}},
    {"lbl_menu_UnitofMeasure_lineTwo", "QLabel", "frm_ToolsMenuButtons", {390, 267, 84, 15}},
    {"lbl_menu_Format_Media_Capacity", "QLabel", "frm_ToolsMenuButtons", {200, 476, 91, 20}},
    {"lbl_menu_SystemInfo", "QLabel", "frm_ToolsMenuButtons", {590, 510, 201, 86}},
    {"btn_menu_FolderOptions", "QPushButton", "frm_ToolsMenuButtons", {308, 372, 187, 64}},
    {"btn_tools_Network_Streaming_On_Off", "QPushButton", "frm_ToolsMenuButtons", {500, 92, 187, 64}},
    {"btn_tools_Reset_Damage_Catelog", "QPushButton", "frm_ToolsMenuButtons", {308, 442, 187, 64}},
    {"btn_tools_ExitApplication", "QPushButton", "frm_ToolsMenuButtons", {768, 0, 32, 32}},
    {"btn_menu_UnmountMedia", "QPushButton", "frm_ToolsMenuButtons", {500, 162, 187, 64}},
    {"frm_TopBar", "QFrame", "widget_LiveDisplay", {80, 0, 720, 24}},
    {"lbl_BatteryIndicator", "QLabel", "frm_TopBar", {678, 2, 33, 18}},
    {"lbl_WiFiIndicator", "QLabel", "frm_TopBar", {642, 1, 21, 22}},
    {"lbl_ZoomLevelIndicator", "QLabel", "frm_TopBar", {576, 1, 22, 22}},
    {"lbl_LEDLevelIndicator", "QLabel", "frm_TopBar", {518, 1, 14, 22}},
    {"lbl_LEDLevel", "FittingLabel", "frm_TopBar", {534, 8, 40, 15}},
    {"lbl_ZoomLevel", "FittingLabel", "frm_TopBar", {600, 8, 40, 15}},
    {"pb_PlaybackIndicator", "QProgressBar", "frm_TopBar", {516, 6, 192, 12}},
    {"lbl_CurrentFilenameandPath", "FittingLabel", "frm_TopBar", {10, 2, 398, 21}},
    {"lbl_CableLengthIndicator", "QLabel", "frm_TopBar", {414, 1, 24, 24}},
    {"lbl_CableLength", "FittingLabel", "frm_TopBar", {443, 4, 64, 21}},
    {"btn_tools_Reset_Meter_Counter", "QPushButton", "frm_TopBar", {414, 0, 64, 24}},
    {"gv_MainView", "QGraphicsView", "widget_LiveDisplay", {80, 0, 720, 600}},
    {"frm_ThumbnailImageEditButtons", "QFrame", "widget_LiveDisplay", {0, 0, 80, 600}},
    {"btn_menu_ThumbnailImageEditCircle", "QPushButton", "frm_ThumbnailImageEditButtons", {4, 79, 72, 72}},
    {"btn_menu_ThumbnailImageEditArrow", "QPushButton", "frm_ThumbnailImageEditButtons", {4, 5, 72, 72}},
    {"btn_menu_ThumbnailImageEditBack", "QPushButton", "frm_ThumbnailImageEditButtons", {4, 523, 72, 72}},
    {"btn_menu_ThumbnailImageEditDeleteItem", "QPushButton", "frm_ThumbnailImageEditButtons", {4, 449, 72, 72}},
    {"btn_menu_ThumbnailImageEditSave", "QPushButton", "frm_ThumbnailImageEditButtons", {4, 375, 72, 72}},
    {"btn_menu_ThumbnailImageEditText", "QPushButton", "frm_ThumbnailImageEditButtons", {4, 153, 72, 72}},
    {"btn_menu_ThumbnailImageEditColor", "QPushButton", "frm_ThumbnailImageEditButtons", {4, 227, 72, 72}},
    {"frm_saving_information", "QFrame", "widget_LiveDisplay", {283, 200, 256, 164}},
    {"lbl_saving_filename", "QLabel", "frm_saving_information", {10, 10, 231, 16}},
    {"lbl_saving_thumbnail", "QLabel", "frm_saving_information", {60, 48, 128, 106}},
    {"frm_VideoLengthIndicator", "QFrame", "widget_LiveDisplay", {90, 30, 128, 48}},
    {"lbl_VideoModeBackground", "QLabel", "frm_VideoLengthIndicator", {0, 0, 128, 48}},
    {"lbl_VideoLengthIndicator", "QLabel", "frm_VideoLengthIndicator", {54, 14, 71, 20}},
    {"lbl_BusyIcon", "QLabel", "widget_LiveDisplay", {352, 252, 72, 72}},
    {"lbl_DamageCatelogText", "QLabel", "widget_LiveDisplay", {90, 576, 701, 20}},
    {"pb_Waiting", "QProgressBar", "widget_LiveDisplay", {270, 450, 351, 16}},
    {"btn_DamageCatelog", "QPushButton", "widget_LiveDisplay", {80, 552, 64, 48}},
};

// Pairs an object name with a file below kGraphics. For a button the file is compared with its
// icon, for a label with its pixmap.
struct Picture {
    const char* widget;
    const char* file;
};

// The icon of each button and the pixmap of each picture label.
const Picture kPictures[] = {
    {"btn_menu_CaptureModeSelect", "btn_capturemode_still.png"},
    {"btn_menu_Capture", "btn_capture_active.png"},
    {"btn_menu_zoom_plus", "btn_zoom_in.png"},
    {"btn_menu_zoom_minus", "btn_zoom_out.png"},
    {"btn_menu_LED_minus", "btn_led_minus.png"},
    {"btn_menu_LED_plus", "btn_led_plus.png"},
    {"btn_menu_Tools", "btn_menu.png"},
    {"btn_menu_Thumbnails", "btn_thumbnail.png"},
    {"btn_menu_ThumbnailNext", "btn_next_thumbnail_page.png"},
    {"btn_menu_ThumbnailNextPage", "btn_next_thumbnail_page.png"},
    {"btn_menu_ThumbnailPreviousPage", "btn_previous_thumbnail_page.png"},
    {"btn_menu_ThumbnailPrevious", "btn_previous_thumbnail_page.png"},
    {"btn_menu_ThumbnailBack", "btn_back.png"},
    {"btn_menu_ThumbnailVideoPlayPause", "btn_pause.png"},
    {"btn_menu_ThumbnailDeleteImage", "btn_delete_image.png"},
    {"btn_menu_ThumbnailAnnotateRecordPlayPause", "btn_pause.png"},
    {"btn_menu_ThumbnailDeleteAudio", "btn_delete_audio.png"},
    {"btn_menu_ThumbnailEditImage", "btn_imageedit.png"},
    {"btn_menu_ThumbnailFileRename", "btn_renamefile.png"},
    {"btn_tools_SetDate", "btn_tools_setdate.png"},
    {"btn_tools_Auto_On_Off", "btn_tools_autooff.png"},
    {"btn_menu_BackButton", "btn_back.png"},
    {"btn_tools_SetTime", "btn_tools_settime.png"},
    {"btn_tools_DateTimeStamp", "btn_tools_timedatestamp_off.png"},
    {"btn_tools_LCD_Backlight", "btn_tools_lcd_backlight.png"},
    {"btn_tools_Format_Media", "btn_tools_format_media.png"},
    {"btn_tools_WiFI_Hotspot_On_Off", "btn_tools_wifi_hotspot_off.png"},
    {"btn_tools_WiFI_Settings", "btn_tools_wifi_hotspot_settings.png"},
    {"btn_tools_Set_Language", "btn_tools_lang_en.png"},
    {"btn_tools_Microphone_On_Off", "btn_tools_microphone_on.png"},
    {"btn_tools_Select_Camera_Type", "btn_tools_select_camera_type.png"},
    {"btn_tools_Set_UnitofMeasure", "btn_tools_unitofmeasure.png"},
    {"btn_menu_FolderOptions", "btn_tools_folderoptions.png"},
    {"btn_tools_Network_Streaming_On_Off", "btn_tools_networkstreaming_off.png"},
    {"btn_tools_Reset_Damage_Catelog", "btn_tools_reset_damage_catelog.png"},
    {"btn_tools_ExitApplication", "btn_cancel.png"},
    {"btn_menu_UnmountMedia", "btn_tools_unmount_media.png"},
    {"lbl_WiFiIndicator", "ind_Hotspot2.png"},
    {"lbl_ZoomLevelIndicator", "ind_ZoomLevel.png"},
    {"lbl_LEDLevelIndicator", "ind_LEDIntensity.png"},
    {"lbl_CableLengthIndicator", "ind_CableLength.png"},
    {"btn_menu_ThumbnailImageEditCircle", "btn_imageedit_add_circle_inactive.png"},
    {"btn_menu_ThumbnailImageEditArrow", "btn_imageedit_add_arrow_inactive.png"},
    {"btn_menu_ThumbnailImageEditBack", "btn_back.png"},
    {"btn_menu_ThumbnailImageEditDeleteItem", "btn_imageedit_delete_item.png"},
    {"btn_menu_ThumbnailImageEditSave", "btn_imageedit_save.png"},
    {"btn_menu_ThumbnailImageEditText", "btn_imageedit_add_text_inactive.png"},
    {"btn_menu_ThumbnailImageEditColor", "btn_imageedit_choose_color_inactive.png"},
    {"lbl_VideoModeBackground", "recording_bg.png"},
    {"lbl_BusyIcon", "ind_hourglass.png"},
};

// Texts the labels carry before the program fills them in. A label missing from this table is
// expected to be empty, because value() returns an empty string for an unknown key.
const QHash<QString, QString> kPlaceholders = {
    {"lbl_menu_CurrentTime", "17:23"},
    {"lbl_menu_AutoOff_lineOne", "10 min."},
    {"lbl_menu_AutoOff_lineTwo", "20 min."},
    {"lbl_menu_AutoOff_lineThree", "30 min."},
    {"lbl_menu_CurrentDate", "10.07.2014"},
    {"lbl_menu_Wifi_Info", "192.168.5.1\nKOLVA3"},
    {"lbl_menu_Camera_Type_lineOne", "30m"},
    {"lbl_menu_Camera_Type_lineTwo", "10m"},
    {"lbl_menu_UnitofMeasure_lineOne", "m"},
    {"lbl_menu_UnitofMeasure_lineTwo", "ft"},
    {"lbl_menu_SystemInfo", "FW: 1.20\ntwo\nthree\nfour"},
    {"lbl_LEDLevel", "0/10"},
    {"lbl_ZoomLevel", "1.0x"},
    {"lbl_saving_filename", "testing..."},
    {"lbl_VideoLengthIndicator", "Testing..."},
};

// Decided when the test is compiled. Tests that compare pictures skip themselves when this is
// false; those on geometry, stacking, text and style still run.
bool picturesBuiltIn()
{
#ifdef KOLVA_HAVE_GRAPHICS
    return true;
#else
    return false;
#endif
}

// Notes every widget in the order its parent learns of it, which is the
// order of construction.
class CreationLog : public QObject
{
public:
    // Names of the created widgets that belong to the form, leaving out the
    // helpers Qt makes inside scroll areas ("qt_scrollarea_viewport", ...).
    QStringList formWidgetNames() const
    {
        // Call this after the form has been set up: names are read here and not on arrival,
        // because a child is announced to its parent before its object name is set.
        QStringList names;
        for (const QPointer<QObject>& created : m_created) {
            // The entry turns null when the object is destroyed, so helpers that lived briefly
            // during construction drop out.
            if (!created)
                continue;
            const QString name = created->objectName();
            // A widget that is given a new parent is announced a second time. Keeping the first
            // mention leaves it at its place of creation.
            if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")) && !names.contains(name))
                names << name;
        }
        return names;
    }

protected:
    // Installed on the application object, the filter sees the events of every object in the
    // thread and not just those of one parent.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ChildAdded) {
            // The child may still be under construction here, so nothing beyond its widget flag is
            // asked and only the pointer is kept.
            QObject* child = static_cast<QChildEvent*>(event)->child();
            if (child->isWidgetType())
                m_created << child;
        }
        // The base class returns false, so the event goes on to its receiver and the form is built
        // as it would be without the log.
        return QObject::eventFilter(watched, event);
    }

private:
    // Guarded pointers, because the log does not own the objects and may outlive them.
    QList<QPointer<QObject>> m_created;
};

// The top-left corner of the box a style-sheet background with origin
// "content" starts at: inside a button's frame, else the contents rectangle.
QPoint contentsOrigin(QWidget* w)
{
    if (auto* button = qobject_cast<QPushButton*>(w)) {
        QStyleOptionButton option;
        // Takes size, state and palette from the button; the Flat feature added next matches how
        // the form's buttons are set. The style then works out the contents rectangle for just
        // such a button.
        option.initFrom(button);
        option.features = QStyleOptionButton::Flat;
        return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).topLeft();
    }
    // Other widgets have no button frame, so the rectangle inside their margins and frame counts.
    return w->contentsRect().topLeft();
}

// What a widget with nothing in front of it shows: its background brush with
// the picture drawn over it from the contents origin.
QImage pictureOverBackground(QWidget* w, const QImage& picture)
{
    // The 32-bit format without alpha is the one the screenshots are converted to before they are
    // compared with this image.
    QImage expected(w->size(), QImage::Format_RGB32);
    QPainter painter(&expected);
    // A new QImage holds undefined pixels, so the whole area is filled before the picture is
    // drawn. What the picture leaves free or transparent keeps the background colour.
    painter.fillRect(expected.rect(), w->palette().brush(w->backgroundRole()));
    // Drawn once and unscaled: a picture larger than the widget is cut off at the edge, a smaller
    // one leaves background beside it.
    painter.drawImage(contentsOrigin(w), picture);
    return expected;
}

} // namespace

// Qt Test calls init() before and cleanup() after every test row, so each row has a new window
// with all groups shown. Tests can therefore hide widgets or move the focus without putting them
// back.
class LayoutTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void widgetsAreCreatedInOrder();
    void widgetSitsInItsParent_data();
    void widgetSitsInItsParent();
    void windowIsFixedAt800x600();
    void groupsStackFromTopToBottom_data();
    void groupsStackFromTopToBottom();
    void touchReachesTopmostWidget_data();
    void touchReachesTopmostWidget();
    void toolValuesLieAboveTheirButtons_data();
    void toolValuesLieAboveTheirButtons();
    void topmostGroupsShowInTheScreenshot_data();
    void topmostGroupsShowInTheScreenshot();
    void buttonsAreFlatIconsWithoutText();
    void touchingAButtonGivesItNoFocus();
    void meterResetAreaDrawsNothing();
    void widgetShowsItsPicture_data();
    void widgetShowsItsPicture();
    void backgroundPictureIsDrawn_data();
    void backgroundPictureIsDrawn();
    void videoLabelIsBlack();
    void thumbnailListIsHalfTransparentGrey();
    void labelShowsItsPlaceholder_data();
    void labelShowsItsPlaceholder();
    void valueLabelIsStyled_data();
    void valueLabelIsStyled();
    void levelLabelsUseWhiteTextPalette();
    void everyWidgetStartsVisibleAndOnlyUnavailableToolsDisabled();
    void cursorIsBlankOverTheLiveView();

private:
    // Searches the whole tree below the window by object name. It gives null when the name is
    // missing or the object is not a T, and it cannot find the window itself, which is not its own
    // child.
    template <typename T = QWidget>
    T* widget(const QString& name) const
    {
        return m_window->findChild<T*>(name);
    }
    QWidget* groupAt(QPoint windowPos) const;
    void showOnly(QWidget* group);

    // Owns the window and, through Qt's parent chain, every widget in it.
    std::unique_ptr<QMainWindow> m_window;
    // Plain pointers into m_window, set by setupUi(); they may be used only between init() and
    // cleanup().
    Ui_MainWindow m_ui{};
};

void LayoutTest::init()
{
    m_window = std::make_unique<QMainWindow>();
    m_ui.setupUi(m_window.get());
    m_window->show();
    // Positions, hit tests and screenshots need a window that is really on show. If this fails, Qt
    // Test does not run the test function for that row.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void LayoutTest::cleanup()
{
    // Takes all child widgets with it, so the pointers in m_ui are stale until the next init()
    // fills them again.
    m_window.reset();
}

// The direct child of widget_LiveDisplay that the topmost widget at the
// point belongs to, or null where only the window background shows.
QWidget* LayoutTest::groupAt(QPoint windowPos) const
{
    QWidget* live = m_ui.widget_LiveDisplay;
    // childAt() returns the innermost visible widget, so hidden groups drop out of the search.
    QWidget* hit = live->childAt(live->mapFrom(m_window.get(), windowPos));
    // Climbs from the widget that was hit to the group holding it: at (300, 215) the hit is
    // lbl_saving_filename, and the group is frm_saving_information. A group that was hit directly
    // is returned at once.
    while (hit && hit->parentWidget() != live)
        hit = hit->parentWidget();
    return hit;
}

// What a screen that shows one group does: every other group is hidden.
void LayoutTest::showOnly(QWidget* group)
{
    // Direct children only, so what lies inside the chosen group keeps its own visibility. A null
    // group hides them all.
    for (QWidget* child : m_ui.widget_LiveDisplay->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->setVisible(child == group);
}

void LayoutTest::widgetsAreCreatedInOrder()
{
    CreationLog log;
    // The filter has to be in place before a window is built, which is why a second one is made
    // here: the window from init() already exists.
    qApp->installEventFilter(&log);
    QMainWindow window;
    Ui_MainWindow ui;
    ui.setupUi(&window);
    qApp->removeEventFilter(&log);

    QStringList expected;
    // Creation order is not stacking order: gv_MainView is created after labelInputVideo, yet
    // groupsStackFromTopToBottom() expects it underneath.
    for (const FormWidget& w : kFormWidgets)
        expected << QString::fromLatin1(w.name);
    const QStringList created = log.formWidgetNames();
    // Compared ahead of the names, so that a missing or extra widget is reported as a plain count.
    // Adding a widget to the form means changing this number and kFormWidgets.
    QCOMPARE(created.size(), 89);
    QCOMPARE(created, expected);
}

void LayoutTest::widgetSitsInItsParent_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("rect");
    // The object name serves as the row's tag, and the test reads it back through currentDataTag()
    // to find the widget.
    for (const FormWidget& w : kFormWidgets)
        QTest::newRow(w.name) << w.className << w.parent << w.rect;
}

void LayoutTest::widgetSitsInItsParent()
{
    QFETCH(QString, className);
    QFETCH(QString, parent);
    QFETCH(QRect, rect);

    QWidget* w = widget(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(w);
    // className() names the most derived class with its own meta-object, so a FittingLabel
    // replaced by a plain QLabel is noticed.
    QCOMPARE(QString::fromLatin1(w->metaObject()->className()), className);
    QVERIFY(w->parentWidget());
    QCOMPARE(w->parentWidget()->objectName(), parent);
    // geometry() is relative to the parent, as the table is, so the parent's name has to be right
    // for the numbers to mean anything.
    QCOMPARE(w->geometry(), rect);
}

void LayoutTest::windowIsFixedAt800x600()
{
    QCOMPARE(m_window->objectName(), QStringLiteral("MainWindow"));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("MainWindow"));
    QCOMPARE(m_window->centralWidget(), m_ui.widget_LiveDisplay);
    QCOMPARE(m_window->size(), QSize(800, 600));
    QCOMPARE(m_window->maximumSize(), QSize(800, 600));

    // The request exceeds the maximum size, so Qt cuts it back to 800 by 600 and the size stays as
    // it was.
    m_window->resize(1024, 768);
    QCOMPARE(m_window->size(), QSize(800, 600));
    // The central widget gets its size from the window's layout, which may need a turn of the
    // event loop; hence the retrying comparison.
    QTRY_COMPARE(m_ui.widget_LiveDisplay->geometry(), QRect(0, 0, 800, 600));
}

// Each row gives a point in window coordinates and the complete list of groups covering it,
// topmost first. The tools page ends every list, as it fills the whole window underneath the rest.
void LayoutTest::groupsStackFromTopToBottom_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QStringList>("groups");

    const QString picture = "labelInputVideo", thumbnails = "frm_ThumbnailViewer",
                  editor = "gv_MainView", tools = "frm_ToolsMenuButtons";
    // The centre of the hourglass: 352 + 36 = 388 and 252 + 36 = 288, which also lies within the
    // saving box.
    QTest::newRow("hourglass over the saving box")
        << QPoint(388, 288)
        << QStringList{"lbl_BusyIcon", "frm_saving_information", picture, thumbnails, editor, tools};
    QTest::newRow("wait bar over the picture")
        << QPoint(445, 458) << QStringList{"pb_Waiting", picture, thumbnails, editor, tools};
    // The row y = 590 is one that the button (552 to 599) and the damage line (576 to 595) have in
    // common.
    QTest::newRow("damage button over the damage line")
        << QPoint(112, 590)
        << QStringList{"btn_DamageCatelog", "lbl_DamageCatelogText", picture, thumbnails, editor, tools};
    QTest::newRow("recording time over the picture")
        << QPoint(150, 50) << QStringList{"frm_VideoLengthIndicator", picture, thumbnails, editor, tools};
    // At y = 12 the point lies above the picture and the thumbnail frame, which both start at y =
    // 24, so neither is in the list.
    QTest::newRow("top bar over the editor")
        << QPoint(300, 12) << QStringList{"frm_TopBar", editor, tools};
    // The three button columns share the strip 80 pixels wide at the left, so they lie exactly on
    // top of one another.
    QTest::newRow("button columns")
        << QPoint(40, 41)
        << QStringList{"frm_ThumbnailMenuButtons_left", "frm_LiveMenuButtons_Left",
                       "frm_ThumbnailImageEditButtons", tools};
}

void LayoutTest::groupsStackFromTopToBottom()
{
    QFETCH(QPoint, point);
    QFETCH(QStringList, groups);

    // Every pass checks the group on top and then hides it, which uncovers the next one. A wrong
    // order therefore fails at the first group out of place.
    for (const QString& expected : groups) {
        QWidget* top = groupAt(point);
        QVERIFY2(top, qPrintable(expected + " is not there"));
        QCOMPARE(top->objectName(), expected);
        top->hide();
    }
    // With the listed groups hidden nothing may be left at the point, so a group missing from the
    // list is found as well.
    QCOMPARE(groupAt(point), nullptr);
}

// Points are window coordinates. Where several widgets share a place the row names the one
// expected on top, and all groups are visible, as in a new form.
void LayoutTest::touchReachesTopmostWidget_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QString>("expected");

    QTest::newRow("hourglass") << QPoint(388, 288) << "lbl_BusyIcon";
    QTest::newRow("wait bar") << QPoint(445, 458) << "pb_Waiting";
    QTest::newRow("damage button") << QPoint(112, 590) << "btn_DamageCatelog";
    QTest::newRow("damage line") << QPoint(400, 586) << "lbl_DamageCatelogText";
    // The list covers 160 to 175 by 84 to 99 in the window (80 + 80 and 24 + 60), so the point is
    // inside it, yet the picture label above takes the touch.
    QTest::newRow("picture over the thumbnail list") << QPoint(165, 90) << "labelInputVideo";
    // In the top bar, which starts at x = 80, this is x = 420. There the reset button (414 to 477)
    // lies over the symbol (414 to 437).
    QTest::newRow("cable-length symbol") << QPoint(500, 12) << "btn_tools_Reset_Meter_Counter";
    // x = 640 is 560 within the top bar, inside both the playback bar (516 to 707) and the lamp
    // level (534 to 573).
    QTest::newRow("playback bar over the lamp level") << QPoint(640, 12) << "pb_PlaybackIndicator";
    // Column buttons are 72 pixels high and 74 apart, so slot n has its centre at 41 + 74 * (n -
    // 1): slot 2 at 115, slot 8 at 559. In the first three slots two buttons have the same
    // rectangle, and the one created later is expected on top.
    QTest::newRow("column slot 1") << QPoint(40, 41) << "btn_menu_ThumbnailPrevious";
    QTest::newRow("column slot 2") << QPoint(40, 115) << "btn_menu_ThumbnailNextPage";
    QTest::newRow("column slot 3") << QPoint(40, 189) << "btn_menu_ThumbnailAnnotateRecordPlayPause";
    QTest::newRow("column slot 8") << QPoint(40, 559) << "btn_menu_ThumbnailBack";
    // The buttons start at x = 4, so x = 2 touches the frame that holds them.
    QTest::newRow("between the column's buttons") << QPoint(2, 300) << "frm_ThumbnailMenuButtons_left";
    QTest::newRow("recording time") << QPoint(150, 50) << "lbl_VideoLengthIndicator";
    QTest::newRow("recording box") << QPoint(100, 40) << "lbl_VideoModeBackground";
    QTest::newRow("saved file name") << QPoint(300, 215) << "lbl_saving_filename";
    // Inside the box this is (7, 150), left of the thumbnail at x = 60 and below the file name, so
    // the frame itself is hit.
    QTest::newRow("saving box") << QPoint(290, 350) << "frm_saving_information";
}

// A touch lands on the topmost widget; a button there is the one clicked.
void LayoutTest::touchReachesTopmostWidget()
{
    QFETCH(QPoint, point);
    QFETCH(QString, expected);

    QWidget* live = m_ui.widget_LiveDisplay;
    QWidget* hit = live->childAt(live->mapFrom(m_window.get(), point));
    QVERIFY(hit);
    QCOMPARE(hit->objectName(), expected);

    if (auto* button = qobject_cast<QPushButton*>(hit)) {
        QSignalSpy clicked(button, &QPushButton::clicked);
        // The click goes to the native window and not to the button, so Qt has to find the
        // receiver itself, as it does for a real touch. A widget lying over the button would
        // swallow it and the count would stay 0.
        QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {}, point);
        QCOMPARE(clicked.count(), 1);
    }
}

void LayoutTest::toolValuesLieAboveTheirButtons_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("button");

    QTest::newRow("time") << "lbl_menu_CurrentTime" << "btn_tools_SetTime";
    QTest::newRow("date") << "lbl_menu_CurrentDate" << "btn_tools_SetDate";
    QTest::newRow("auto-off 1") << "lbl_menu_AutoOff_lineOne" << "btn_tools_Auto_On_Off";
    QTest::newRow("auto-off 2") << "lbl_menu_AutoOff_lineTwo" << "btn_tools_Auto_On_Off";
    QTest::newRow("auto-off 3") << "lbl_menu_AutoOff_lineThree" << "btn_tools_Auto_On_Off";
    QTest::newRow("backlight") << "pb_menu_LCD_Backlight" << "btn_tools_LCD_Backlight";
    QTest::newRow("capacity bar") << "pb_menu_StorageCapacity" << "btn_tools_Format_Media";
    QTest::newRow("capacity") << "lbl_menu_Format_Media_Capacity" << "btn_tools_Format_Media";
    QTest::newRow("unit 1") << "lbl_menu_UnitofMeasure_lineOne" << "btn_tools_Set_UnitofMeasure";
    QTest::newRow("unit 2") << "lbl_menu_UnitofMeasure_lineTwo" << "btn_tools_Set_UnitofMeasure";
    QTest::newRow("camera 1") << "lbl_menu_Camera_Type_lineOne" << "btn_tools_Select_Camera_Type";
    QTest::newRow("camera 2") << "lbl_menu_Camera_Type_lineTwo" << "btn_tools_Select_Camera_Type";
    // An empty button name marks a value that stands alone and must not touch any button.
    QTest::newRow("Wi-Fi") << "lbl_menu_Wifi_Info" << QString();
    QTest::newRow("system") << "lbl_menu_SystemInfo" << QString();
}

// On the tools page each value lies inside the right part of its button and
// above it; the Wi-Fi and system lines stand alone.
void LayoutTest::toolValuesLieAboveTheirButtons()
{
    QFETCH(QString, value);
    QFETCH(QString, button);

    QWidget* page = m_ui.frm_ToolsMenuButtons;
    // The tools page is the lowest group, so the others have to go before its labels can be hit.
    showOnly(page);
    QWidget* label = widget(value);
    QVERIFY(label);

    const QRect area = label->geometry();
    if (button.isEmpty()) {
        // Label and buttons are all children of the page, so their rectangles can be compared
        // without mapping.
        for (QPushButton* other : page->findChildren<QPushButton*>())
            QVERIFY2(!other->geometry().intersects(area), qPrintable(other->objectName()));
    } else {
        QPushButton* under = widget<QPushButton>(button);
        QVERIFY(under);
        // The whole value has to fit inside its button, not just overlap it.
        QVERIFY(under->geometry().contains(area));
        // The left quarter belongs to the symbol. btn_tools_SetTime starts at 116 and is 187 wide,
        // so a value may start from 116 + 46 = 162; the time label is at 200.
        QVERIFY2(area.left() >= under->x() + under->width() / 4,
                 "the value would cover the symbol on the left of the button");
    }
    QWidget* live = m_ui.widget_LiveDisplay;
    // Matching rectangles say nothing about depth. The hit test at the value's centre returns the
    // label only if it lies above the button.
    QCOMPARE(live->childAt(page->mapTo(live, area.center())), label);
}

void LayoutTest::topmostGroupsShowInTheScreenshot_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<bool>("drawnFromPictures");

    // The second column marks groups that are drawn from a picture file. Without the built-in
    // pictures, hiding them might change nothing, so those rows are skipped; the progress bar is
    // painted by the style.
    QTest::newRow("wait bar") << "pb_Waiting" << false;
    QTest::newRow("hourglass") << "lbl_BusyIcon" << true;
    QTest::newRow("damage button") << "btn_DamageCatelog" << true;
}

// With every group visible, the topmost groups are seen in the screenshot:
// taking one away changes what is drawn there. The tools page is seen
// nowhere in the picture area.
void LayoutTest::topmostGroupsShowInTheScreenshot()
{
    QFETCH(QString, group);
    QFETCH(bool, drawnFromPictures);
    if (drawnFromPictures && !picturesBuiltIn())
        QSKIP("the pictures are not built into this test");

    // Taken before anything is hidden; both comparisons below refer to this image.
    const QImage all = m_window->grab().toImage();
    // Optional: with the variable unset no file is written. If it is set, the folder must exist,
    // because a failed save fails the test.
    const QString folder = qEnvironmentVariable("KOLVA_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        QVERIFY(all.save(folder + "/mainwindow_all_groups.png"));

    QWidget* top = widget(group);
    QVERIFY(top);
    // The groups are children of widget_LiveDisplay, which starts at the window's corner, so their
    // geometry can be used directly on the screenshot.
    const QRect area = top->geometry();
    top->hide();
    QVERIFY(m_window->grab().toImage().copy(area) != all.copy(area));

    // The group has to be back before the second comparison, which is meant to differ from the
    // first image by the tools page alone. Hiding and showing a widget leaves the stacking order
    // as it was.
    top->show();
    m_ui.frm_ToolsMenuButtons->hide();
    // The rectangle of labelInputVideo. If this part of the image stays the same without the tools
    // page, nothing of the page shows through the groups above it.
    const QRect pictureArea(80, 24, 720, 576);
    QCOMPARE(m_window->grab().toImage().copy(pictureArea), all.copy(pictureArea));
}

void LayoutTest::buttonsAreFlatIconsWithoutText()
{
    const QList<QPushButton*> buttons = m_window->findChildren<QPushButton*>();
    // Equal to the number of QPushButton rows in kFormWidgets, so a button added to the form
    // changes both.
    QCOMPARE(buttons.size(), 46);
    for (QPushButton* button : buttons) {
        const QString name = button->objectName();
        QVERIFY2(button->isFlat(), qPrintable(name));
        QVERIFY2(button->text().isEmpty(), qPrintable(name));
        const bool damage = button == m_ui.btn_DamageCatelog;
        // The damage button is the one exception that accepts focus;
        // touchingAButtonGivesItNoFocus() builds on this difference.
        QCOMPARE(button->focusPolicy(), damage ? Qt::StrongFocus : Qt::NoFocus);

        // An icon normally fills its button. The meter reset keeps 64 by 64 although it is just 24
        // high, which does not show because it has no icon; the damage button's icon is 24 by 24.
        QSize iconSize = button->size();
        if (button == m_ui.btn_tools_Reset_Meter_Counter)
            iconSize = QSize(64, 64);
        else if (damage)
            iconSize = QSize(24, 24);
        QCOMPARE(button->iconSize(), iconSize);
    }
    QVERIFY(!m_ui.btn_tools_DateTimeStamp->isCheckable());
}

// Touching a column or tool button leaves the keyboard focus where it was,
// so no focus frame appears; the damage button, which takes focus, shows
// that a focus change would be seen.
void LayoutTest::touchingAButtonGivesItNoFocus()
{
    // Without an active window the application has no focus widget, and the checks in the loop
    // would pass without testing anything.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));

    for (QPushButton* button : m_window->findChildren<QPushButton*>()) {
        // A disabled button does not react to a click, so it would say nothing about focus.
        if (button == m_ui.btn_DamageCatelog || !button->isEnabled())
            continue;
        // The click is sent straight to the button, so buttons covered by other groups are tested
        // too.
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY2(QApplication::focusWidget() != button, qPrintable(button->objectName()));
    }
    QTest::mouseClick(m_ui.btn_DamageCatelog, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), m_ui.btn_DamageCatelog);
}

// The reset touch area over the cable-length symbol has no picture and no
// text: the top bar looks the same with or without it.
void LayoutTest::meterResetAreaDrawsNothing()
{
    QPushButton* reset = m_ui.btn_tools_Reset_Meter_Counter;
    // An icon or a text could still be invisible in the screenshot, for example by its colour, so
    // both are checked directly as well.
    QVERIFY(reset->icon().isNull());
    QVERIFY(reset->text().isEmpty());

    const QImage withArea = m_ui.frm_TopBar->grab().toImage();
    // Hiding is the comparison: whatever the button painted, a frame or a background, would be
    // missing from the second image.
    reset->hide();
    QCOMPARE(m_ui.frm_TopBar->grab().toImage(), withArea);
}

void LayoutTest::widgetShowsItsPicture_data()
{
    QTest::addColumn<QString>("file");
    for (const Picture& p : kPictures)
        QTest::newRow(p.widget) << p.file;
}

void LayoutTest::widgetShowsItsPicture()
{
    QFETCH(QString, file);
    // The widget's icon or pixmap needs the resource files, so the row has no meaning without
    // them.
    if (!picturesBuiltIn())
        QSKIP("the pictures are not built into this test");

    const QString path = kGraphics + file;
    // Has to come before the comparison: with the file missing from the resources, both sides
    // could be empty images and compare as equal.
    QVERIFY2(QFile::exists(path), qPrintable(path + " is not in the resources"));
    QWidget* w = widget(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(w);
    if (auto* button = qobject_cast<QPushButton*>(w)) {
        const QSize size = button->iconSize();
        // Both icons are rendered at the button's icon size, so any scaling is the same on both
        // sides and only a different picture makes them differ.
        QCOMPARE(button->icon().pixmap(size).toImage(), QIcon(path).pixmap(size).toImage());
    } else {
        auto* label = qobject_cast<QLabel*>(w);
        QVERIFY(label);
        // A label's pixmap is compared at its full size, without scaling.
        QCOMPARE(label->pixmap().toImage(), QPixmap(path).toImage());
    }
}

void LayoutTest::backgroundPictureIsDrawn_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("MainWindow") << "main_bg.png";
    QTest::newRow("frm_ToolsMenuButtons") << "main_bg.png";
    QTest::newRow("btn_DamageCatelog") << "btn_damagecat.png";
}

// With everything in front of it taken away, a widget shows its style-sheet
// picture, not repeated, from the top-left corner of its contents.
void LayoutTest::backgroundPictureIsDrawn()
{
    QFETCH(QString, file);
    if (!picturesBuiltIn())
        QSKIP("the pictures are not built into this test");

    const QString path = kGraphics + file;
    QVERIFY2(QFile::exists(path), qPrintable(path + " is not in the resources"));
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    // findChild() looks below the window and not at the window itself, so the MainWindow row is
    // recognised by its name.
    QWidget* w = name == m_window->objectName() ? m_window.get() : widget(name);
    QVERIFY(w);
    // The window's direct child is the live display, which fills it. Hiding the groups inside that
    // display uncovers the window's background.
    QWidget* holder = w == m_window.get() ? m_ui.widget_LiveDisplay : w;
    for (QWidget* child : holder->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->hide();

    // Converted because QImage compares unequal when one side has an alpha channel and the other
    // has none.
    const QImage seen = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The whole widget is compared, so a picture that is repeated, shifted or scaled shows up as a
    // difference.
    QCOMPARE(seen, pictureOverBackground(w, QImage(path)));
}

void LayoutTest::videoLabelIsBlack()
{
    // The label is grabbed on its own, so the groups lying over it in the window do not appear. No
    // picture file is involved, and the test runs without the resources.
    const QImage seen = m_ui.labelInputVideo->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QImage black(seen.size(), QImage::Format_RGB32);
    black.fill(Qt::black);
    QCOMPARE(seen, black);
}

// The thumbnail list lays a half-transparent grey over what lies beneath it.
void LayoutTest::thumbnailListIsHalfTransparentGrey()
{
    // In a new form the picture label covers the list; with the other groups hidden the list can
    // be seen in the screenshot.
    showOnly(m_ui.frm_ThumbnailViewer);
    QListWidget* list = m_ui.listW_ThumbnailViewer;
    // The centre pixel keeps clear of a border, and it is mapped to the window because the
    // screenshots are of the whole window.
    const QPoint centre = list->mapTo(m_window.get(), list->rect().center());
    const QColor seen = m_window->grab().toImage().pixelColor(centre);
    // The same pixel is read again without the list, so the expected value follows from whatever
    // background is there.
    list->hide();
    const QColor beneath = m_window->grab().toImage().pixelColor(centre);

    const int grey = 164;
    // Half of the grey and half of the background: 100 beneath gives (100 + 164) / 2 = 132. One
    // step of difference is allowed for rounding in the blending.
    QVERIFY2(qAbs(seen.red() - (beneath.red() + grey) / 2) <= 1, qPrintable(seen.name()));
    QVERIFY2(qAbs(seen.green() - (beneath.green() + grey) / 2) <= 1, qPrintable(seen.name()));
    QVERIFY2(qAbs(seen.blue() - (beneath.blue() + grey) / 2) <= 1, qPrintable(seen.name()));
}

void LayoutTest::labelShowsItsPlaceholder_data()
{
    QTest::addColumn<QString>("text");
    for (const FormWidget& w : kFormWidgets) {
        // The class names are C strings, so their characters are compared; == would compare
        // addresses.
        if (qstrcmp(w.className, "QLabel") == 0 || qstrcmp(w.className, "FittingLabel") == 0
            || qstrcmp(w.className, "PictureLabel") == 0)
            QTest::newRow(w.name) << kPlaceholders.value(QString::fromLatin1(w.name));
    }
}

void LayoutTest::labelShowsItsPlaceholder()
{
    QFETCH(QString, text);
    // Finds subclasses of QLabel as well, which the FittingLabel and PictureLabel rows need. A
    // class no longer derived from QLabel would give null and fail the next line.
    auto* label = widget<QLabel>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(label);
    QCOMPARE(label->text(), text);
}

void LayoutTest::valueLabelIsStyled_data()
{
    QTest::addColumn<Qt::Alignment>("alignment");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("pointSize");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<bool>("bold");

    const Qt::Alignment centre = Qt::AlignCenter;
    // The second colour marks the selected line of a group of choices; in these rows it goes
    // together with 14 pixels and bold.
    const QColor white(Qt::white), chosen(6, 148, 196);
    // Means that the size is not checked. Each row gives points or pixels and not both, since a
    // QFont holds the size in one unit and returns -1 for the other.
    const int none = -1;
    QTest::newRow("lbl_menu_CurrentTime") << centre << white << 18 << none << false;
    QTest::newRow("lbl_menu_AutoOff_lineOne") << centre << white << none << none << false;
    QTest::newRow("lbl_menu_AutoOff_lineTwo") << centre << chosen << none << 14 << true;
    QTest::newRow("lbl_menu_AutoOff_lineThree") << centre << white << none << none << false;
    QTest::newRow("lbl_menu_CurrentDate") << centre << white << 12 << none << false;
    QTest::newRow("lbl_menu_Wifi_Info") << centre << white << none << none << false;
    QTest::newRow("lbl_menu_Camera_Type_lineOne") << centre << chosen << none << 14 << true;
    QTest::newRow("lbl_menu_Camera_Type_lineTwo") << centre << white << none << none << false;
    QTest::newRow("lbl_menu_UnitofMeasure_lineOne") << centre << chosen << none << 14 << true;
    QTest::newRow("lbl_menu_UnitofMeasure_lineTwo") << centre << white << none << none << false;
    QTest::newRow("lbl_menu_Format_Media_Capacity") << centre << white << none << none << false;
    QTest::newRow("lbl_menu_SystemInfo") << (Qt::AlignLeft | Qt::AlignTop) << white << none << none << false;
    QTest::newRow("lbl_LEDLevel") << centre << white << 12 << none << true;
    QTest::newRow("lbl_ZoomLevel") << centre << white << 12 << none << true;
    QTest::newRow("lbl_CurrentFilenameandPath") << centre << white << none << 16 << true;
    QTest::newRow("lbl_CableLength") << (Qt::AlignRight | Qt::AlignVCenter) << white << none << 16 << true;
    QTest::newRow("lbl_saving_filename") << centre << white << none << 14 << true;
    QTest::newRow("lbl_VideoLengthIndicator") << centre << white << none << none << true;
    QTest::newRow("lbl_DamageCatelogText") << centre << white << none << 16 << false;
}

// The colour, size and weight a value is drawn in once the style sheets have
// been applied.
void LayoutTest::valueLabelIsStyled()
{
    QFETCH(Qt::Alignment, alignment);
    QFETCH(QColor, colour);
    QFETCH(int, pointSize);
    QFETCH(int, pixelSize);
    QFETCH(bool, bold);

    auto* label = widget<QLabel>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(label);
    // Style sheets set font and palette when a widget is polished, so that must have happened
    // before either is read.
    label->ensurePolished();
    QCOMPARE(label->alignment(), alignment);
    // QLabel draws its text in the WindowText role, which makes this the colour the user sees.
    QCOMPARE(label->palette().color(QPalette::WindowText), colour);
    if (pointSize != -1)
        QCOMPARE(label->font().pointSize(), pointSize);
    if (pixelSize != -1)
        QCOMPARE(label->font().pixelSize(), pixelSize);
    QCOMPARE(label->font().bold(), bold);
}

void LayoutTest::levelLabelsUseWhiteTextPalette()
{
    // Both labels must have the same palette. Only WindowText is white, so the white text depends
    // on this one role, while the other text roles stay black.
    for (QLabel* label : {m_ui.lbl_LEDLevel, m_ui.lbl_ZoomLevel}) {
        const QPalette palette = label->palette();
        // Active and inactive windows have separate colour groups; checking both makes sure that
        // the text does not change colour when the window loses activation.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            QCOMPARE(palette.color(group, QPalette::WindowText), QColor(255, 255, 255));
            for (QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText})
                QCOMPARE(palette.color(group, role), QColor(0, 0, 0));
        }
        // When disabled, the three text roles turn grey together; only the tool tip text, checked
        // last, stays black.
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            QCOMPARE(palette.color(QPalette::Disabled, role), QColor(190, 190, 190));
        QCOMPARE(palette.color(QPalette::Disabled, QPalette::ToolTipText), QColor(0, 0, 0));
    }
}

void LayoutTest::everyWidgetStartsVisibleAndOnlyUnavailableToolsDisabled()
{
    // Every widget not named here must be enabled. A new entry in kFormWidgets is therefore
    // checked as enabled unless it is added to this list.
    const QStringList disabled = {"btn_tools_WiFI_Settings", "btn_tools_Select_Camera_Type",
                                  "btn_tools_ExitApplication", "lbl_menu_Camera_Type_lineOne",
                                  "lbl_menu_Camera_Type_lineTwo"};
    for (const FormWidget& entry : kFormWidgets) {
        QWidget* w = widget(QString::fromLatin1(entry.name));
        QVERIFY2(w, entry.name);
        // isVisible() includes the ancestors, so this also shows that no group starts hidden. The
        // stacking and touch tests count on that.
        QVERIFY2(w->isVisible(), entry.name);
        // isEnabled() is false inside a disabled parent too, so disabling a whole frame would show
        // up here on each of its children.
        QCOMPARE(w->isEnabled(), !disabled.contains(QString::fromLatin1(entry.name)));
    }
}

// The live view hides the pointer; only the window itself sets the arrow.
void LayoutTest::cursorIsBlankOverTheLiveView()
{
    // The widgets that set the blank pointer themselves; the others take it over from a parent.
    const QStringList blank = {"widget_LiveDisplay", "frm_LiveMenuButtons_Left", "lbl_LEDLevel",
                               "lbl_ZoomLevel"};
    // WA_SetCursor tells a cursor set on the widget from an inherited one, which cursor() alone
    // does not show.
    QVERIFY(m_window->testAttribute(Qt::WA_SetCursor));
    QCOMPARE(m_window->cursor().shape(), Qt::ArrowCursor);
    for (const FormWidget& entry : kFormWidgets) {
        QWidget* w = widget(QString::fromLatin1(entry.name));
        QVERIFY2(w, entry.name);
        const bool ownCursor = blank.contains(QString::fromLatin1(entry.name));
        // Checked in both directions: a widget in the list must have its own cursor, and one
        // outside it must have none.
        QCOMPARE(w->testAttribute(Qt::WA_SetCursor), ownCursor);
        // For widgets without a cursor of their own this is the nearest ancestor's, so it holds
        // down the whole tree because widget_LiveDisplay sets it, in spite of the window's arrow.
        QCOMPARE(w->cursor().shape(), Qt::BlankCursor);
    }
}

// Builds main() with the application object the widgets need. The .moc include has to follow the
// classes, because their Q_OBJECT code is generated from this source file.
QTEST_MAIN(LayoutTest)
#include "tst_layout.moc"
