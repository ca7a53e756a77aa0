// The top bar's value labels of the main window form, drawn offscreen: a text
// wider than its box shows whole, compressed across only, where the box puts
// it; a text that fits is drawn exactly as a plain label draws it; each value
// at its longest reads whole in the bar, clear of the pictures beside it.
#include "mainwindow/fittinglabel.h"
#include "ui_mainwindow.h"

#include <QtTest>

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Ink of white text drawn over nothing is its coverage (alpha).
constexpr int kInk = 128;

struct InkRows {
    int top = -1;
    int bottom = -1;
};

InkRows inkRows(const QImage& image)
{
    InkRows rows;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) >= kInk) {
                if (rows.top < 0)
                    rows.top = y;
                rows.bottom = y;
                break;
            }
        }
    }
    return rows;
}

// Coverage of every column, in pixels.
std::vector<double> columnInk(const QImage& image)
{
    std::vector<double> columns(size_t(image.width()), 0.0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            columns[size_t(x)] += qAlpha(image.pixel(x, y)) / 255.0;
    return columns;
}

// The widget's own drawing over nothing, without the window background.
QImage drawnAlone(QWidget* widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The text at full size, nothing cut: drawn in the label's font from x =
// kPad in an image as high as the label and wide enough for all of it.
struct FullText {
    static constexpr int kPad = 8;
    QImage image;
    qreal advance = 0;
};

FullText drawnInFull(const QLabel* label, const QString& text)
{
    FullText full;
    full.advance = QFontMetricsF(label->font()).horizontalAdvance(text);
    full.image = QImage(int(std::ceil(full.advance)) + 2 * FullText::kPad, label->height(), QImage::Format_ARGB32);
    full.image.fill(Qt::transparent);
    // The size in pixels the label's font has on screen, whatever the
    // image's resolution.
    QFont font = label->font();
    font.setPixelSize(QFontInfo(label->font()).pixelSize());
    QPainter painter(&full.image);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QRect box = label->contentsRect();
    painter.drawText(QRectF(FullText::kPad, box.top(), full.advance, box.height()),
                     int(Qt::AlignLeft | (label->alignment() & Qt::AlignVertical_Mask)), text);
    return full;
}

// What each column of the label holds when the whole text, squeezed by
// `scale` across, starts at `left`: the full text's coverage averaged over
// the stretch of it that the column takes in.
std::vector<double> squeezedColumns(const FullText& full, qreal scale, qreal left, int width)
{
    const std::vector<double> source = columnInk(full.image);
    const auto coverageUpTo = [&](qreal u) {
        u = std::clamp<qreal>(u + FullText::kPad, 0, qreal(source.size()));
        double sum = 0;
        int i = 0;
        for (; i + 1 <= u; ++i)
            sum += source[size_t(i)];
        if (i < int(source.size()))
            sum += source[size_t(i)] * (u - i);
        return sum;
    };
    std::vector<double> columns(size_t(width), 0.0);
    for (int x = 0; x < width; ++x)
        columns[size_t(x)] = scale * (coverageUpTo((x + 1 - left) / scale) - coverageUpTo((x - left) / scale));
    return columns;
}

// How far two column profiles differ, as a share of the expected ink.
double mismatch(const std::vector<double>& seen, const std::vector<double>& expected)
{
    double difference = 0, total = 0;
    for (size_t x = 0; x < expected.size(); ++x) {
        difference += std::abs(seen[x] - expected[x]);
        total += expected[x];
    }
    return difference / total;
}

// The least mismatch with the squeezed full text started anywhere within
// half a pixel of `left`, since where a text starts is rounded to the pixels.
double leastMismatch(const QImage& seen, const FullText& full, qreal scale, qreal left)
{
    const std::vector<double> columns = columnInk(seen);
    double least = std::numeric_limits<double>::max();
    for (int eighth = -4; eighth <= 4; ++eighth)
        least = std::min(least, mismatch(columns, squeezedColumns(full, scale, left + eighth / 8.0, seen.width())));
    return least;
}

// Where a text is drawn over the picture `without` shows: its coverage as
// alpha, read from the lightening of the picture `with` shows. The bar's
// texts are white.
QImage whiteTextInk(const QImage& with, const QImage& without)
{
    QImage ink(with.size(), QImage::Format_ARGB32);
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
            const int under = qGreen(without.pixel(x, y));
            const int lighter = qGreen(with.pixel(x, y)) - under;
            const int alpha = under < 255 ? std::clamp(lighter * 255 / (255 - under), 0, 255) : 0;
            ink.setPixel(x, y, qRgba(255, 255, 255, alpha));
        }
    }
    return ink;
}

struct InkColumns {
    int first = -1;
    int last = -1;
    int width() const { return last - first + 1; }
};

// The columns holding at least half a pixel of ink.
InkColumns inkColumns(const QImage& image)
{
    InkColumns span;
    const std::vector<double> columns = columnInk(image);
    for (int x = 0; x < int(columns.size()); ++x) {
        if (columns[size_t(x)] >= 0.5) {
            if (span.first < 0)
                span.first = x;
            span.last = x;
        }
    }
    return span;
}

// The first pixel where `with` and `without` differ that lies outside
// `allowed` or inside one of `forbidden`; (-1, -1) when there is none.
QPoint strayInk(const QImage& with, const QImage& without, const QRect& allowed, const QList<QRect>& forbidden)
{
    // Less than this in every channel is no ink a person sees.
    constexpr int kSeen = 24;
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
            const QRgb a = with.pixel(x, y), b = without.pixel(x, y);
            if (qAbs(qRed(a) - qRed(b)) < kSeen && qAbs(qGreen(a) - qGreen(b)) < kSeen
                && qAbs(qBlue(a) - qBlue(b)) < kSeen)
                continue;
            const QPoint at(x, y);
            if (!allowed.contains(at))
                return at;
            for (const QRect& picture : forbidden) {
                if (picture.contains(at))
                    return at;
            }
        }
    }
    return QPoint(-1, -1);
}

} // namespace

class FittingLabelTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void valuesUseTheCondensedFace_data();
    void valuesUseTheCondensedFace();
    void wideTextShowsWholeInItsBox_data();
    void wideTextShowsWholeInItsBox();
    void textThatFitsIsDrawnAsByAPlainLabel_data();
    void textThatFitsIsDrawnAsByAPlainLabel();
    void longestValueReadsWholeInTheBar_data();
    void longestValueReadsWholeInTheBar();

private:
    QLabel* label(const char* name) const { return m_window->findChild<QLabel*>(QString::fromLatin1(name)); }

    std::unique_ptr<QMainWindow> m_window;
    Ui_MainWindow m_ui{};
};

void FittingLabelTest::init()
{
    m_window = std::make_unique<QMainWindow>();
    m_ui.setupUi(m_window.get());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void FittingLabelTest::cleanup()
{
    m_window.reset();
}

void FittingLabelTest::valuesUseTheCondensedFace_data()
{
    QTest::addColumn<QByteArray>("name");
    for (const char* name : {"lbl_CurrentFilenameandPath", "lbl_CableLength", "lbl_LEDLevel", "lbl_ZoomLevel"})
        QTest::newRow(name) << QByteArray(name);
}

// The face must be installed and chosen, not replaced by the wide one.
void FittingLabelTest::valuesUseTheCondensedFace()
{
    QFETCH(QByteArray, name);
    QLabel* value = label(name.constData());
    QVERIFY(value);
    value->ensurePolished();
    const QFontInfo face(value->font());
    QCOMPARE(face.family(), QStringLiteral("DejaVu Sans Condensed"));
    QVERIFY(face.bold());
    QCOMPARE(face.pixelSize(), 16);
}

void FittingLabelTest::wideTextShowsWholeInItsBox_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("text");

    QTest::newRow("folder") << QByteArray("lbl_CurrentFilenameandPath") << QStringLiteral(".../100KOLVA/18122026");
    QTest::newRow("file with wide letters")
        << QByteArray("lbl_CurrentFilenameandPath") << QStringLiteral("...MWMWMWMW/WMW_MAIN.jpg");
    QTest::newRow("longer than the narrowest squeeze")
        << QByteArray("lbl_CurrentFilenameandPath") << QStringLiteral("...") + QString(50, QLatin1Char('W'));
    QTest::newRow("metres") << QByteArray("lbl_CableLength") << QStringLiteral("12.34 m");
    QTest::newRow("hundreds of metres") << QByteArray("lbl_CableLength") << QStringLiteral("123.45 m");
    QTest::newRow("thousands of feet") << QByteArray("lbl_CableLength") << QStringLiteral("1234.5 ft");
    QTest::newRow("brightest lamp") << QByteArray("lbl_LEDLevel") << QStringLiteral("10/10");
    QTest::newRow("largest zoom") << QByteArray("lbl_ZoomLevel") << QStringLiteral("10.0x");
}

// The label's ink is the full text's, squeezed across just enough for its
// box (never below the narrowest squeeze) and placed by the box's alignment;
// rows are not squeezed.
void FittingLabelTest::wideTextShowsWholeInItsBox()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, text);
    QLabel* value = label(name.constData());
    QVERIFY(value);
    value->setText(text);
    const QImage seen = drawnAlone(value);
    const FullText full = drawnInFull(value, text);

    const QRect box = value->contentsRect();
    const qreal scale = std::clamp(box.width() / full.advance, FittingLabel::kMinimumScale, qreal(1));
    const qreal slack = box.width() - full.advance * scale;
    const Qt::Alignment across = value->alignment() & Qt::AlignHorizontal_Mask;
    const qreal left = box.left() + (across == Qt::AlignRight ? slack : across == Qt::AlignHCenter ? slack / 2 : 0);

    // Drawn whole the texts differ by about 0.1 (glyph edges on other
    // pixels); a text cut by a pixel or two at one end differs by over 0.25.
    const double off = leastMismatch(seen, full, scale, left);
    QVERIFY2(off < 0.16, qPrintable(QStringLiteral("columns differ by %1 of the ink (squeeze %2)").arg(off).arg(scale)));

    const InkRows rows = inkRows(seen), fullRows = inkRows(full.image);
    QVERIFY(rows.top >= 0);
    QVERIFY2(qAbs(rows.top - fullRows.top) <= 1 && qAbs(rows.bottom - fullRows.bottom) <= 1,
             qPrintable(QStringLiteral("ink rows %1-%2, in full %3-%4")
                            .arg(rows.top).arg(rows.bottom).arg(fullRows.top).arg(fullRows.bottom)));
}

void FittingLabelTest::textThatFitsIsDrawnAsByAPlainLabel_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("text");

    QTest::newRow("browser page") << QByteArray("lbl_CurrentFilenameandPath") << QStringLiteral("1/2");
    QTest::newRow("no board") << QByteArray("lbl_CableLength") << QStringLiteral("-!-");
    QTest::newRow("lamp off") << QByteArray("lbl_LEDLevel") << QStringLiteral("0/10");
    QTest::newRow("no zoom") << QByteArray("lbl_ZoomLevel") << QStringLiteral("1.0x");
}

void FittingLabelTest::textThatFitsIsDrawnAsByAPlainLabel()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, text);
    QLabel* value = label(name.constData());
    QVERIFY(value);
    value->setText(text);
    value->ensurePolished();

    QLabel plain(value->parentWidget());
    plain.setObjectName(value->objectName());
    plain.setPalette(value->palette());
    plain.setFont(value->font());
    plain.setStyleSheet(value->styleSheet());
    plain.setAlignment(value->alignment());
    plain.setGeometry(value->geometry());
    plain.setText(text);
    plain.show();

    const QImage seen = drawnAlone(value);
    QVERIFY(inkRows(seen).top >= 0);
    QCOMPARE(seen, drawnAlone(&plain));
}

void FittingLabelTest::longestValueReadsWholeInTheBar_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("text");

    QTest::newRow("brightest lamp") << QByteArray("lbl_LEDLevel") << QStringLiteral("10/10");
    QTest::newRow("largest zoom") << QByteArray("lbl_ZoomLevel") << QStringLiteral("10.0x");
    QTest::newRow("longest length") << QByteArray("lbl_CableLength") << QStringLiteral("9999.99 ft");
    QTest::newRow("two-digit metres") << QByteArray("lbl_CableLength") << QStringLiteral("12.34 m");
    QTest::newRow("folder of 40 characters")
        << QByteArray("lbl_CurrentFilenameandPath") << QStringLiteral("...INSPECTION_2026_MAIN_STREET_MANHOLE_0042");
    QTest::newRow("folder of 40 wide letters")
        << QByteArray("lbl_CurrentFilenameandPath") << QStringLiteral("...") + QString(40, QLatin1Char('W'));
}

// In the bar as live view shows it, a value's ink lies inside its label and
// off every picture of the bar, and it is the whole text: its columns are
// those of the text drawn in full, squeezed across by what the ink's width
// says and no more than the narrowest squeeze, and its rows are the full
// text's. A path line shows its leading dots.
void FittingLabelTest::longestValueReadsWholeInTheBar()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, text);
    QLabel* value = label(name.constData());
    QVERIFY(value);
    // Live view: the bar over the window's background, without the playback bar.
    QWidget* bar = m_ui.frm_TopBar;
    for (QWidget* group : m_ui.widget_LiveDisplay->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        group->setVisible(group == bar);
    m_ui.pb_PlaybackIndicator->hide();
    const QRect area(bar->mapTo(m_window.get(), QPoint(0, 0)), bar->size());
    value->setText(QString());
    const QImage without = m_window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    value->setText(text);
    const QImage with = m_window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);

    QList<QRect> pictures;
    for (QLabel* other : bar->findChildren<QLabel*>()) {
        if (!other->pixmap().isNull() && other->isVisible())
            pictures << other->geometry();
    }
    QCOMPARE(pictures.size(), 4);
    const QPoint stray = strayInk(with, without, value->geometry(), pictures);
    QVERIFY2(stray == QPoint(-1, -1),
             qPrintable(QStringLiteral("ink at %1,%2 of the bar").arg(stray.x()).arg(stray.y())));

    const QImage seen = whiteTextInk(with, without).copy(value->geometry());
    const FullText full = drawnInFull(value, text);
    const InkColumns seenColumns = inkColumns(seen), fullColumns = inkColumns(full.image);
    QVERIFY(seenColumns.first >= 0);
    const qreal squeeze = qreal(seenColumns.width()) / fullColumns.width();
    QVERIFY2(squeeze >= FittingLabel::kMinimumScale - 0.02,
             qPrintable(QStringLiteral("the ink is %1 of the full text's width").arg(squeeze)));
    // The ink's width gives the squeeze to a pixel at either end.
    double off = std::numeric_limits<double>::max();
    for (int step = -3; step <= 3; ++step) {
        const qreal scale = squeeze * (1 + step / 100.0);
        const qreal origin = seenColumns.first - (fullColumns.first - FullText::kPad) * scale;
        off = std::min(off, leastMismatch(seen, full, scale, origin));
    }
    QVERIFY2(off < 0.16, qPrintable(QStringLiteral("columns differ by %1 of the ink (squeeze %2)").arg(off).arg(squeeze)));
    const InkRows rows = inkRows(seen), fullRows = inkRows(full.image);
    QVERIFY2(qAbs(rows.top - fullRows.top) <= 1 && qAbs(rows.bottom - fullRows.bottom) <= 1,
             qPrintable(QStringLiteral("ink rows %1-%2, in full %3-%4")
                            .arg(rows.top).arg(rows.bottom).arg(fullRows.top).arg(fullRows.bottom)));

    if (text.startsWith(QLatin1String("..."))) {
        const FullText dots = drawnInFull(value, QStringLiteral("..."));
        const int dotsWidth = int(std::floor((inkColumns(dots.image).last - fullColumns.first) * squeeze));
        const InkRows leading = inkRows(seen.copy(seenColumns.first, 0, dotsWidth, seen.height()));
        QVERIFY2(leading.top >= inkRows(dots.image).top - 1,
                 qPrintable(QStringLiteral("the line starts with ink from row %1").arg(leading.top)));
    }
}

QTEST_MAIN(FittingLabelTest)
#include "tst_fittinglabel.moc"
