// The pictures as the application and the operation log page get them from the
// resources: every named picture is there, has the size its widget needs, and
// shows a real symbol that can be read on the ground it is shown on.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include <algorithm>
#include <vector>

namespace {

// Checks the compiled-in pictures without starting the application. Tables of file names feed the
// "_data" functions, which make one row per picture or pair of pictures, and the slot of the same
// name then judges that row. For questions of legibility a picture is first painted over the
// colour it is shown on, and the brightness of a chosen area is then sorted into statistics. The
// slots share nothing but these constant tables, so they may run in any order. A new picture
// belongs in the table for its size and use, as the tables decide which checks it gets.
const QString kGraphics = QStringLiteral(":/MyGraphicResources/graphics/");
// Names from kHtmlPictures are appended directly, so the closing slash is needed here just as in
// kGraphics.
const QString kHtmlAssets = QStringLiteral(":/html_assets/html_assets/");

// 72 x 72 buttons of the left columns.
const char *const kColumnButtons[] = {
    "btn_capturemode_still.png", "btn_capturemode_video.png", "btn_capture_active.png",
    "btn_stop.png", "btn_zoom_in.png", "btn_zoom_out.png", "btn_led_minus.png",
    "btn_led_plus.png", "btn_menu.png", "btn_thumbnail.png", "btn_next_thumbnail_page.png",
    "btn_previous_thumbnail_page.png", "btn_back.png", "btn_pause.png", "btn_play.png",
    "btn_delete_image.png", "btn_delete_audio.png", "btn_imageedit.png", "btn_renamefile.png",
    "btn_imageedit_add_circle_inactive.png", "btn_imageedit_add_circle_active.png",
    "btn_imageedit_add_arrow_inactive.png", "btn_imageedit_add_arrow_active.png",
    "btn_imageedit_add_text_inactive.png", "btn_imageedit_add_text_active.png",
    "btn_imageedit_choose_color_inactive.png", "btn_imageedit_delete_item.png",
    "btn_imageedit_save.png", "btn_confirm.png"};

// Buttons of the dialogs, shown at 48 x 48.
const char *const kDialogButtons[] = {
    "btn_cancel.png", "btn_add.png", "btn_thumbnail_delete_mode.png",
    "btn_remove_damage_catelog_note.png", "btn_folder_new.png", "btn_folder_rename.png"};

// 187 x 64 tool buttons whose value the page lays over the right part.
const char *const kToolsWithValueLabels[] = {
    "btn_tools_settime.png", "btn_tools_setdate.png", "btn_tools_autooff.png",
    "btn_tools_lcd_backlight.png", "btn_tools_format_media.png",
    "btn_tools_unitofmeasure.png", "btn_tools_select_camera_type.png"};

// 187 x 64 tool buttons without a value.
const char *const kToolsWithoutValue[] = {
    "btn_tools_wifi_hotspot_settings.png", "btn_tools_folderoptions.png",
    "btn_tools_reset_damage_catelog.png", "btn_tools_unmount_media.png"};

// 187 x 64 tool buttons that show their value by a picture of their own.
const char *const kOnOffTools[] = {"btn_tools_timedatestamp", "btn_tools_wifi_hotspot",
                                   "btn_tools_microphone", "btn_tools_networkstreaming"};
// These codes are parts of file names: languagePictures puts "en" into the pattern and gets
// btn_tools_lang_en.png. A code must therefore be spelled as its picture file is.
const char *const kLanguageCodes[] = {"en", "de", "es", "fr", "it", "nl", "pl", "ru",
                                      "fi", "se", "da", "jp", "tr", "hu", "zh"};

// 64 x 64 symbols of the confirmation box.
const char *const kQuestionSymbols[] = {
    "warning.png", "confirmation_save_picture.png", "confirmation_trashcan_picture.png",
    "confirmation_trashcan_audio.png", "confirmation_trashcan_format.png",
    "confirmation_damgecatelog_reset.png", "confirmation_trashcan.png",
    "confirmation_software_upgrade.png", "confirmation_disk_full.png",
    "confirmation_corrupt_sdcard.png", "confirmation_software_upgrade_failed.png"};

// 720 x 576 screens shown in the picture area.
const char *const kScreens[] = {
    "critical_system_error_bg.png", "usb_connected_bg.png", "critical_battery_bg.png",
    "critical_battery_temperature_bg.png", "no_pictures_bg.png", "popup_image_error.png"};

// All are expected at 33 x 18, and any two must differ visibly, since the state is told by the
// picture alone. The nine names give 36 pairs in the test of differing states.
const char *const kBatteryIndicators[] = {
    "ind_Battery100.png", "ind_Battery80.png", "ind_Battery60.png", "ind_Battery40.png",
    "ind_Battery20.png", "ind_BatteryEmpty.png", "ind_BatteryError.png",
    "ind_BatteryPluggedIn.png", "ind_BatteryTemperature.png"};

// A file name with the exact size in pixels its picture must have. The name also serves as the tag
// of the test row.
struct SizedPicture {
    const char *name;
    int width;
    int height;
};

// Pictures drawn in a widget of their own size (unscaled, or scaled to fit a
// label, where another size would distort them).
const SizedPicture kSinglePictures[] = {
    {"main_bg.png", 800, 600},          {"orv_brand_base_image.png", 720, 600},
    {"ind_hourglass.png", 72, 72},      {"recording_bg.png", 128, 48},
    {"btn_damagecat.png", 64, 48},      {"ind_WIFI_active.png", 21, 22},
    {"ind_WIFI_inactive.png", 21, 22},  {"ind_Hotspot2.png", 21, 22},
    {"ind_ZoomLevel.png", 22, 22},      {"ind_LEDIntensity.png", 14, 22},
    {"ind_CableLength.png", 24, 24},    {"setdate.png", 32, 32},
    {"settime.png", 32, 32}};

// Pictures whose size is free; they are drawn at their own size.
const char *const kFreeSizePictures[] = {"file_avi.png", "file_wav.png", "btn_plus.png",
                                         "btn_minus.png", "branch-closed.png",
                                         "branch-open.png"};

// Pictures drawn on the light grey step buttons of the date and time dialogs.
const char *const kOnLightGround[] = {"btn_plus.png", "btn_minus.png"};

// These lie under kHtmlAssets and are therefore left out of allGraphicsOfTheTables. The symbol
// check passes over bg.jpg, which is judged as a background with a far lower contrast.
const char *const kHtmlPictures[] = {"bg.jpg", "deleted.png", "imagecaptured.png",
                                     "information.png", "renamed.png",
                                     "orvantis_website_logo.png", "ruler.png", "start.png",
                                     "stop.png", "time.png"};
// The ground for the log page's symbols, with a brightness of 128. A symbol drawn in one tone on
// it has to reach 224 or more, or 32 or less, to get the contrast of 96.
const QColor kLogTableCell(128, 128, 128);

// Gives both state pictures of each tool in kOnOffTools, "_on" before "_off". The table holds bare
// stems, so they cannot go through names().
QStringList onOffPictures()
{
    QStringList names;
    for (const char *tool : kOnOffTools)
        names << QString::fromLatin1(tool) + QStringLiteral("_on.png")
              << QString::fromLatin1(tool) + QStringLiteral("_off.png");
    return names;
}

// Fifteen codes give fifteen names. They are used for the size check, for the symbol check and,
// pair by pair, for the check that no two languages look alike.
QStringList languagePictures()
{
    QStringList names;
    for (const char *code : kLanguageCodes)
        names << QStringLiteral("btn_tools_lang_%1.png").arg(QLatin1String(code));
    return names;
}

// Taking the array by reference lets the compiler deduce its length, so a table can grow without a
// count to keep in step. A plain pointer would not be accepted here.
template <std::size_t N>
QStringList names(const char *const (&list)[N])
{
    QStringList result;
    for (const char *name : list)
        result << QString::fromLatin1(name);
    return result;
}

// The 34 tool buttons: 7 with a value, 4 without, 8 on/off pictures and 15 languages. Membership
// means two things: the picture must be 187 x 64, and its symbol is looked for in kToolSymbolArea
// instead of the middle.
QStringList toolPictures()
{
    return names(kToolsWithValueLabels) + names(kToolsWithoutValue) + onOffPictures()
           + languagePictures();
}

// Joins the tables whose pictures lie under kGraphics. kOnLightGround is not added, as its two
// names are already in kFreeSizePictures. A new table has to be added here as well, or the loading
// and symbol checks do not see it.
QStringList allGraphicsOfTheTables()
{
    QStringList all = names(kColumnButtons) + names(kDialogButtons) + toolPictures()
                      + names(kQuestionSymbols) + names(kScreens) + names(kBatteryIndicators)
                      + names(kFreeSizePictures);
    for (const SizedPicture &picture : kSinglePictures)
        all << QString::fromLatin1(picture.name);
    return all;
}

// Picture names the sources load from the graphics bundle; build trees and
// hidden folders are not sources.
void collectReferencedNames(const QDir &dir, const QRegularExpression &reference,
                            QSet<QString> &found)
{
    // The cache file marks a CMake build tree. Returning here leaves out everything below it too,
    // so copied or generated sources add no names.
    if (dir.exists(QStringLiteral("CMakeCache.txt")))
        return;
    // Designer files are searched as well, since a widget's icon can be set there without any
    // mention in the C++ code.
    const QStringList filters{QStringLiteral("*.cpp"), QStringLiteral("*.h"),
                              QStringLiteral("*.ui")};
    for (const QString &fileName : dir.entryList(filters, QDir::Files)) {
        QFile file(dir.filePath(fileName));
        // A file that cannot be opened adds no names and does not stop the search.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        // Group 1 holds the file name without the resource prefix. The set drops repeats, as one
        // picture may be loaded in several places.
        for (const QRegularExpressionMatch &match : reference.globalMatch(text))
            found.insert(match.captured(1));
    }
    // Without QDir::Hidden the listing leaves out folders such as ".git". NoDotAndDotDot is needed
    // for the recursion to end, as "." would lead back into the same folder.
    for (const QString &sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        collectReferencedNames(QDir(dir.filePath(sub)), reference, found);
}

// Finds the pictures the code asks for by a literal path, so that a name missing from the tables
// is still tested for presence.
QStringList namesReferencedBySources()
{
    // The inner group does not capture, so group 1 is the whole name with its ending. A name put
    // together at run time does not match: in "btn_tools_lang_%1.png" the "%" is outside the
    // allowed characters. Such pictures are covered by the tables alone.
    const QRegularExpression reference(
        QStringLiteral(R"(:/MyGraphicResources/graphics/([A-Za-z0-9_.-]+\.(?:png|jpg)))"));
    QSet<QString> found;
    collectReferencedNames(QDir(QStringLiteral(KOLVA_SOURCE_DIR)), reference, found);
    QStringList sorted(found.begin(), found.end());
    // The order of a hash set may change from run to run; sorting keeps the test rows in a fixed
    // order.
    sorted.sort();
    return sorted;
}

// Brings every picture to one pixel format, so that JPEG and PNG files, with or without alpha, can
// be read and compared alike. A file that does not load stays a null image of size 0 x 0.
QImage loadPicture(const QString &path)
{
    return QImage(path).convertToFormat(QImage::Format_ARGB32);
}

// The picture as a person sees it: drawn over the ground it is shown on.
QImage onGround(const QImage &picture, const QColor &ground)
{
    // The target has no alpha and is filled first, so transparent and half-transparent parts of
    // the picture take on the ground's colour. Without the fill its pixels would be uninitialised.
    QImage seen(picture.size(), QImage::Format_RGB32);
    seen.fill(ground);
    QPainter painter(&seen);
    painter.drawImage(0, 0, picture);
    return seen;
}

// Weighted brightness in whole numbers from 0 to 255. The weights add up to 1000, so white gives
// exactly 255, while pure green gives 587 * 255 / 1000 = 149.
int luma(QRgb pixel)
{
    return (299 * qRed(pixel) + 587 * qGreen(pixel) + 114 * qBlue(pixel)) / 1000;
}

// Brightness figures of one area, filled by statistics(). Minimum and maximum react to a single
// pixel and suit areas that must be plain; the dark and bright values ignore stray pixels and suit
// the search for a symbol.
struct AreaStatistics {
    int minimumLuma = 255;
    int maximumLuma = 0;
    double meanLuma = 0;
    // Brightness that the brightest and the darkest 3 % of the area reach: a
    // symbol needs both a part of its own and a ground to stand out from.
    int brightLuma = 0;
    // About 3 % of the area's pixels are darker than this or equally dark.
    int darkLuma = 0;
};

// Least distance between darkLuma and brightLuma for a symbol to count as readable. On black,
// about 3 % of the area must thus reach a brightness of 96.
constexpr int kSymbolContrast = 96;

// Collects the brightness of all pixels in the area and sorts them, so that extremes and
// percentiles can be read by position. The area must lie inside the image and hold at least one
// pixel, as front() and back() need a value.
AreaStatistics statistics(const QImage &seen, const QRect &area)
{
    std::vector<int> lumas;
    // QRect::bottom() and right() name the last row and column inside the rectangle, hence "<=" in
    // both loops.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            lumas.push_back(luma(seen.pixel(x, y)));
    std::sort(lumas.begin(), lumas.end());

    AreaStatistics result;
    result.minimumLuma = lumas.front();
    result.maximumLuma = lumas.back();
    // For the 64 x 48 symbol area of a tool button there are 3072 values: the dark one is at index
    // 92 and the bright one at 2979, with 93 values from there to the end. Both indexes stay below
    // the size for any area that is not empty.
    result.darkLuma = lumas[lumas.size() * 3 / 100];
    result.brightLuma = lumas[lumas.size() * 97 / 100];
    double sum = 0;
    for (int value : lumas)
        sum += value;
    // Taken over all pixels, so a small bright mark hardly raises it. The background test relies
    // on that when it asks for a dark picture that still carries a mark.
    result.meanLuma = sum / double(lumas.size());
    return result;
}

// Counts exact pixel values, so the in-between shades of smooth edges count too. A flat or crudely
// filled picture has very few, and an empty image has none.
int distinctColours(const QImage &seen)
{
    QSet<QRgb> colours;
    for (int y = 0; y < seen.height(); ++y)
        for (int x = 0; x < seen.width(); ++x)
            colours.insert(seen.pixel(x, y));
    return int(colours.size());
}

// Cuts an eighth off each side, so that frames and rounded corners do not pass for the symbol. A
// 72 x 72 button leaves 54 x 54 from (9, 9); for 33 x 18 the division rounds down to 4 and 2 and
// leaves 25 x 14.
QRect centralArea(const QSize &size)
{
    return QRect(QPoint(0, 0), size).adjusted(size.width() / 8, size.height() / 8,
                                              -size.width() / 8, -size.height() / 8);
}

// Tool buttons: the symbol lies left of x = 79, the value window to the right.
const QRect kToolSymbolArea(8, 8, 64, 48);
// Covers x 84 to 177 and y 10 to 53 of the 187 x 64 button, clear of the symbol area, which ends
// at x = 71.
const QRect kToolValueWindow(84, 10, 94, 44);

// Share of pixels, from 0 to 1, that differ clearly. Both pictures must have the same size, as b
// is read at a's coordinates; the calling test compares the sizes first.
double shareOfDifferentPixels(const QImage &a, const QImage &b)
{
    int different = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            // One channel differing by more than 32 is enough, so slight noise from drawing or
            // compression is not counted. Alpha is included because the pictures come here without
            // a ground: a symbol may differ in its shape alone.
            if (std::abs(qRed(p) - qRed(q)) > 32 || std::abs(qGreen(p) - qGreen(q)) > 32
                || std::abs(qBlue(p) - qBlue(q)) > 32 || std::abs(qAlpha(p) - qAlpha(q)) > 32)
                ++different;
        }
    }
    // Two null images would give 0 / 0 here. The result is not a number and fails the caller's
    // ">=" comparison, so missing pictures do not pass as different.
    return double(different) / double(a.width() * a.height());
}

} // namespace

// Qt Test runs each slot once per row of the "_data" function that bears its name. Renaming one of
// the two without the other would leave the slot without its rows.
class TestArtwork : public QObject
{
    Q_OBJECT

private slots:
    void picturesLoadFromTheResources_data();
    void picturesLoadFromTheResources();
    void picturesHaveTheSizeOfTheirWidget_data();
    void picturesHaveTheSizeOfTheirWidget();
    void picturesShowAReadableSymbol_data();
    void picturesShowAReadableSymbol();
    void valueAreasStayPlainForWhiteText_data();
    void valueAreasStayPlainForWhiteText();
    void picturesOfDifferentStatesDiffer_data();
    void picturesOfDifferentStatesDiffer();
    void backgroundsAreDarkWithTheMakersMark_data();
    void backgroundsAreDarkWithTheMakersMark();
    void opaquePicturesHaveNoAlpha_data();
    void opaquePicturesHaveNoAlpha();
};

// Rows come from three sources: literal paths in the code, the tables, and the log page's
// pictures. The first two overlap widely.
void TestArtwork::picturesLoadFromTheResources_data()
{
    QTest::addColumn<QString>("path");
    QSet<QString> seen;
    auto add = [&](const QString &path) {
        // A picture both named in the code and listed in a table gets one row, which also keeps
        // the row tags unique.
        if (!seen.contains(path)) {
            seen.insert(path);
            QTest::newRow(qPrintable(path)) << path;
        }
    };
    for (const QString &name : namesReferencedBySources())
        add(kGraphics + name);
    for (const QString &name : allGraphicsOfTheTables())
        add(kGraphics + name);
    for (const char *name : kHtmlPictures)
        add(kHtmlAssets + QLatin1String(name));
}

void TestArtwork::picturesLoadFromTheResources()
{
    QFETCH(QString, path);
    // Presence is checked before decoding, so the message tells a file left out of the resources
    // from one that is damaged.
    QVERIFY2(QFile::exists(path), qPrintable(path + QStringLiteral(" is not in the resources")));
    QVERIFY2(!QImage(path).isNull(), qPrintable(path + QStringLiteral(" does not decode")));
}

// Pictures of kDialogButtons and kFreeSizePictures get no row, as the first are scaled when shown
// and the second may have any size.
void TestArtwork::picturesHaveTheSizeOfTheirWidget_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    for (const char *name : kColumnButtons)
        QTest::newRow(name) << QString::fromLatin1(name) << QSize(72, 72);
    for (const QString &name : toolPictures())
        QTest::newRow(qPrintable(name)) << name << QSize(187, 64);
    for (const char *name : kQuestionSymbols)
        QTest::newRow(name) << QString::fromLatin1(name) << QSize(64, 64);
    for (const char *name : kScreens)
        QTest::newRow(name) << QString::fromLatin1(name) << QSize(720, 576);
    for (const char *name : kBatteryIndicators)
        QTest::newRow(name) << QString::fromLatin1(name) << QSize(33, 18);
    for (const SizedPicture &picture : kSinglePictures)
        QTest::newRow(picture.name) << QString::fromLatin1(picture.name)
                                    << QSize(picture.width, picture.height);
}

void TestArtwork::picturesHaveTheSizeOfTheirWidget()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    // A picture that does not load has the size 0 x 0 and so fails here too.
    QCOMPARE(QImage(kGraphics + name).size(), size);
}

// The rows carry finished images, already painted on their ground, together with the area to
// judge. The slot can then treat buttons, log symbols and the thumbnail alike.
void TestArtwork::picturesShowAReadableSymbol_data()
{
    QTest::addColumn<QImage>("seen");
    QTest::addColumn<QRect>("area");

    const QStringList lightGround = names(kOnLightGround);
    const QStringList tools = toolPictures();
    for (const QString &name : allGraphicsOfTheTables()) {
        if (name == QLatin1String("main_bg.png") || name == QLatin1String("orv_brand_base_image.png"))
            continue; // backgrounds, checked on their own
        const QImage picture = loadPicture(kGraphics + name);
        // The light grey has a brightness of 221, so a symbol on it must go down to 125 or less.
        // The same dark symbol would be lost on black, which is why the ground is chosen per
        // picture.
        const QColor ground = lightGround.contains(name) ? QColor(0xdd, 0xdd, 0xdd) : Qt::black;
        // On a tool button the middle would take in the empty value window, so its symbol is
        // measured on the left part instead.
        const QRect area = tools.contains(name) ? kToolSymbolArea : centralArea(picture.size());
        QTest::newRow(qPrintable(name)) << onGround(picture, ground) << area;
    }
    for (const char *name : kHtmlPictures) {
        if (QLatin1String(name) == QLatin1String("bg.jpg"))
            continue;
        const QImage picture = loadPicture(kHtmlAssets + QLatin1String(name));
        QTest::newRow(name) << onGround(picture, kLogTableCell) << centralArea(picture.size());
    }

    // A picture that cannot be decoded is shown as a 128-pixel-wide thumbnail.
    const QImage thumbnail = loadPicture(kGraphics + QStringLiteral("popup_image_error.png"))
                                 .scaledToWidth(128, Qt::FastTransformation);
    // Nearest-neighbour scaling from 720 to 128 pixels drops whole rows and columns, so this row
    // shows whether the symbol's strokes are thick enough to survive that.
    QTest::newRow("popup_image_error.png as a thumbnail")
        << onGround(thumbnail, Qt::black) << centralArea(thumbnail.size());
}

void TestArtwork::picturesShowAReadableSymbol()
{
    QFETCH(QImage, seen);
    QFETCH(QRect, area);
    // This has to come first: a picture that did not load has no colours and fails here, while
    // statistics() would find no pixel in its empty area.
    QVERIFY2(distinctColours(seen) > 4,
             qPrintable(QStringLiteral("only %1 colours").arg(distinctColours(seen))));
    const AreaStatistics stats = statistics(seen, area);
    QVERIFY2(stats.brightLuma - stats.darkLuma >= kSymbolContrast,
             qPrintable(QStringLiteral("symbol and ground only from brightness %1 to %2")
                            .arg(stats.darkLuma)
                            .arg(stats.brightLuma)));
}

// Lists the places where the application writes text over a picture. The areas are in the
// picture's own pixels.
void TestArtwork::valueAreasStayPlainForWhiteText_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("area");
    for (const char *name : kToolsWithValueLabels)
        QTest::newRow(name) << QString::fromLatin1(name) << kToolValueWindow;
    // The area ends at x = 124 and y = 33, inside the 128 x 48 picture.
    QTest::newRow("recording time") << QStringLiteral("recording_bg.png") << QRect(54, 14, 71, 20);
    // Starts at x = 442, just right of the ruler symbol, whose area in the background test ends at
    // x = 441. Moving either one means checking the other.
    QTest::newRow("cable length on captured pictures")
        << QStringLiteral("orv_brand_base_image.png") << QRect(442, 2, 120, 20);
    QTest::newRow("date and time on captured pictures")
        << QStringLiteral("orv_brand_base_image.png") << QRect(568, 2, 150, 20);
}

void TestArtwork::valueAreasStayPlainForWhiteText()
{
    QFETCH(QString, name);
    QFETCH(QRect, area);
    const AreaStatistics stats = statistics(onGround(loadPicture(kGraphics + name), Qt::black), area);
    // Here the true maximum counts and not the bright 3 %, so a single bright pixel behind the
    // text is enough to fail.
    QVERIFY2(stats.maximumLuma <= 80,
             qPrintable(QStringLiteral("too bright for white text: %1").arg(stats.maximumLuma)));
    // A dark area can still hold a drawing: brightness from 20 to 55 passes the limit of 80 but
    // fails here with a spread of 35.
    QVERIFY2(stats.maximumLuma - stats.minimumLuma <= 30,
             qPrintable(QStringLiteral("something drawn there: brightness from %1 to %2")
                            .arg(stats.minimumLuma)
                            .arg(stats.maximumLuma)));
}

// Pairs up pictures that stand for different states in the same place. Both must have the same
// size, or the comparison ends before any pixel is looked at.
void TestArtwork::picturesOfDifferentStatesDiffer_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    auto pair = [](const QString &a, const QString &b) {
        QTest::addRow("%s / %s", qPrintable(a), qPrintable(b)) << a << b;
    };
    // Pairs each name with those after it, so no pair comes twice and none is compared with
    // itself. Nine battery pictures give 36 rows, eleven question symbols 55, six screens 15 and
    // fifteen languages 105.
    auto everyPair = [&](const QStringList &group) {
        for (int i = 0; i < group.size(); ++i)
            for (int j = i + 1; j < group.size(); ++j)
                pair(group[i], group[j]);
    };
    for (const char *tool : kOnOffTools)
        pair(QString::fromLatin1(tool) + QStringLiteral("_on.png"),
             QString::fromLatin1(tool) + QStringLiteral("_off.png"));
    for (const char *editorTool : {"add_circle", "add_arrow", "add_text"})
        pair(QStringLiteral("btn_imageedit_%1_active.png").arg(QLatin1String(editorTool)),
             QStringLiteral("btn_imageedit_%1_inactive.png").arg(QLatin1String(editorTool)));
    pair(QStringLiteral("ind_WIFI_active.png"), QStringLiteral("ind_WIFI_inactive.png"));
    pair(QStringLiteral("btn_play.png"), QStringLiteral("btn_pause.png"));
    pair(QStringLiteral("btn_capture_active.png"), QStringLiteral("btn_stop.png"));
    pair(QStringLiteral("btn_capturemode_still.png"), QStringLiteral("btn_capturemode_video.png"));
    pair(QStringLiteral("btn_zoom_in.png"), QStringLiteral("btn_zoom_out.png"));
    pair(QStringLiteral("btn_led_plus.png"), QStringLiteral("btn_led_minus.png"));
    pair(QStringLiteral("btn_next_thumbnail_page.png"),
         QStringLiteral("btn_previous_thumbnail_page.png"));
    pair(QStringLiteral("btn_plus.png"), QStringLiteral("btn_minus.png"));
    pair(QStringLiteral("branch-closed.png"), QStringLiteral("branch-open.png"));
    everyPair(names(kBatteryIndicators));
    everyPair(names(kQuestionSymbols));
    everyPair(names(kScreens));
    everyPair(languagePictures());
}

void TestArtwork::picturesOfDifferentStatesDiffer()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    const QImage a = loadPicture(kGraphics + first);
    const QImage b = loadPicture(kGraphics + second);
    QCOMPARE(a.size(), b.size());
    // One percent is little: 6 of the 594 pixels of a battery indicator, or 120 of the 11968 of a
    // tool button. Before a pixel counts, it must pass the threshold in shareOfDifferentPixels.
    QVERIFY2(shareOfDifferentPixels(a, b) >= 0.01, "the two pictures cannot be told apart");
}

// Each row names a mark's area and the contrast it needs. orv_brand_base_image.png has two rows,
// as its mark and its ruler are measured separately.
void TestArtwork::backgroundsAreDarkWithTheMakersMark_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QRect>("markArea");
    QTest::addColumn<double>("markContrast");
    QTest::newRow("window background, mark top left")
        << kGraphics + QStringLiteral("main_bg.png") << QRect(0, 0, 80, 80) << 96.0;
    QTest::newRow("base of captured pictures, mark in the top band")
        << kGraphics + QStringLiteral("orv_brand_base_image.png") << QRect(0, 0, 160, 24) << 96.0;
    QTest::newRow("ruler before the cable length")
        << kGraphics + QStringLiteral("orv_brand_base_image.png") << QRect(400, 0, 42, 24) << 96.0;
    // The log page's background stays faint behind the table's texts.
    QTest::newRow("log page background, pipe rings lower right")
        << kHtmlAssets + QStringLiteral("bg.jpg") << QRect(1000, 500, 600, 500) << 8.0;
}

void TestArtwork::backgroundsAreDarkWithTheMakersMark()
{
    QFETCH(QString, path);
    QFETCH(QRect, markArea);
    QFETCH(double, markContrast);
    const QImage seen = onGround(loadPicture(path), Qt::black);
    const AreaStatistics whole = statistics(seen, seen.rect());
    // The average over the whole picture must be low, while the mark is judged by contrast within
    // its own area; one bright mark therefore does not spoil the first check.
    QVERIFY2(whole.meanLuma < 40, qPrintable(QStringLiteral("mean brightness %1").arg(whole.meanLuma)));
    const AreaStatistics mark = statistics(seen, markArea);
    // About 3 % of the mark's area must be bright, which is some 192 pixels of the 80 x 80 corner.
    // The area has to lie within the picture, so a smaller background needs new coordinates in its
    // row.
    QVERIFY2(mark.brightLuma - mark.darkLuma >= markContrast,
             qPrintable(QStringLiteral("mark brightness only from %1 to %2")
                            .arg(mark.darkLuma)
                            .arg(mark.brightLuma)));
}

// Pictures that cover their area decode without alpha, so the window paints
// them as a copy; the others keep their transparency.
void TestArtwork::opaquePicturesHaveNoAlpha_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("transparent");
    QTest::newRow("window background") << kGraphics + QStringLiteral("main_bg.png") << false;
    QTest::newRow("base of captured pictures") << kGraphics + QStringLiteral("orv_brand_base_image.png") << false;
    QTest::newRow("back button") << kGraphics + QStringLiteral("btn_back.png") << true;
    QTest::newRow("hourglass") << kGraphics + QStringLiteral("ind_hourglass.png") << true;
}

void TestArtwork::opaquePicturesHaveNoAlpha()
{
    QFETCH(QString, path);
    QFETCH(bool, transparent);
    // Loaded directly and not by loadPicture, whose conversion to ARGB32 would give every picture
    // an alpha channel.
    const QImage picture(path);
    // A null image reports no alpha channel, so without this check a missing background would pass
    // as opaque.
    QVERIFY(!picture.isNull());
    QCOMPARE(picture.hasAlphaChannel(), transparent);
}

// The class with Q_OBJECT stands in a .cpp file, so its moc output has to be included below for
// the slots to be found.
QTEST_MAIN(TestArtwork)
#include "tst_artwork.moc"
