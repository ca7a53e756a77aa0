// Build-time tool: draws the SVG sources of the artwork into the pictures the
// application loads, and writes the resource collection file that lists them.
//
//   render_artwork --sources DIR --qrc FILE --prefix PREFIX --alias-folder FOLDER
//                  [--plain FILE]... PICTURE...
//
// Each PICTURE (for example btn_back.png or bg.jpg) is drawn from DIR/<stem>.svg
// at the size the SVG's width and height give, and written beside FILE; a name
// ending in .jpg becomes a JPEG on black, any other a PNG with transparency
// (without an alpha channel where the picture covers its whole area).
// Plain files are listed as they are. Every entry is reachable in the resources
// as ":" PREFIX "/" FOLDER "/" <name>.

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>
#include <QXmlStreamWriter>

#include <cstdio>

namespace {

// Qt SVG reports what it cannot draw (unknown elements, unresolved references)
// only as warnings; such a picture would silently lack parts, so they fail the build.
int svgWarnings = 0;
QtMessageHandler previousHandler = nullptr;

void countingHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        ++svgWarnings;
    previousHandler(type, context, message);
}

bool isOpaque(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(row[x]) != 255)
                return false;
        }
    }
    return true;
}

bool renderPicture(const QString &svgPath, const QString &outputPath)
{
    svgWarnings = 0;
    QSvgRenderer renderer(svgPath);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "render_artwork: %s is not a valid SVG\n", qPrintable(svgPath));
        return false;
    }
    const QSize size = renderer.defaultSize();
    if (size.isEmpty()) {
        std::fprintf(stderr, "render_artwork: %s gives no width and height\n", qPrintable(svgPath));
        return false;
    }

    const bool jpeg = outputPath.endsWith(QLatin1String(".jpg"));
    QImage image(size, jpeg ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    image.fill(jpeg ? Qt::black : Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    renderer.render(&painter);
    painter.end();

    if (svgWarnings > 0) {
        std::fprintf(stderr, "render_artwork: %s uses features the renderer cannot draw\n",
                     qPrintable(svgPath));
        return false;
    }
    // A picture that covers its whole area is kept without alpha: it decodes
    // into a 32-bit RGB image, which is painted as a copy instead of blended.
    if (!jpeg && isOpaque(image))
        image = image.convertToFormat(QImage::Format_RGB32);
    if (!image.save(outputPath, jpeg ? "JPEG" : "PNG", jpeg ? 92 : -1)) {
        std::fprintf(stderr, "render_artwork: cannot write %s\n", qPrintable(outputPath));
        return false;
    }
    return true;
}

bool writeCollection(const QString &qrcPath, const QString &prefix, const QString &folder,
                     const QStringList &pictures, const QStringList &plainFiles)
{
    QSaveFile file(qrcPath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeDTD(QStringLiteral("<!DOCTYPE RCC>"));
    xml.writeStartElement(QStringLiteral("RCC"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    xml.writeStartElement(QStringLiteral("qresource"));
    xml.writeAttribute(QStringLiteral("prefix"), prefix);
    auto entry = [&](const QString &alias, const QString &path) {
        xml.writeStartElement(QStringLiteral("file"));
        xml.writeAttribute(QStringLiteral("alias"), folder + QLatin1Char('/') + alias);
        xml.writeCharacters(path);
        xml.writeEndElement();
    };
    for (const QString &picture : pictures)
        entry(picture, picture);
    for (const QString &plain : plainFiles)
        entry(QFileInfo(plain).fileName(), QFileInfo(plain).absoluteFilePath());
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return !xml.hasError() && file.commit();
}

} // namespace

int main(int argc, char *argv[])
{
    // A build machine has no display; the offscreen platform still provides fonts.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    previousHandler = qInstallMessageHandler(countingHandler);

    QCommandLineParser parser;
    parser.addOption({QStringLiteral("sources"), QStringLiteral("Folder of the SVG sources."),
                      QStringLiteral("dir")});
    parser.addOption({QStringLiteral("qrc"), QStringLiteral("Resource collection file to write."),
                      QStringLiteral("file")});
    parser.addOption({QStringLiteral("prefix"), QStringLiteral("Resource prefix."),
                      QStringLiteral("prefix")});
    parser.addOption({QStringLiteral("alias-folder"),
                      QStringLiteral("Folder of the entries below the prefix."),
                      QStringLiteral("folder")});
    parser.addOption({QStringLiteral("plain"), QStringLiteral("File listed without drawing."),
                      QStringLiteral("file")});
    parser.addPositionalArgument(QStringLiteral("picture"), QStringLiteral("Picture to draw."),
                                 QStringLiteral("picture..."));
    parser.process(app);

    const QString sources = parser.value(QStringLiteral("sources"));
    const QString qrcPath = parser.value(QStringLiteral("qrc"));
    if (sources.isEmpty() || qrcPath.isEmpty() || parser.value(QStringLiteral("prefix")).isEmpty()
        || parser.value(QStringLiteral("alias-folder")).isEmpty()) {
        std::fprintf(stderr, "render_artwork: --sources, --qrc, --prefix and --alias-folder are required\n");
        return 2;
    }

    if (!QFontDatabase::families().contains(QStringLiteral("DejaVu Sans")))
        std::fprintf(stderr, "render_artwork: font DejaVu Sans is missing; texts fall back to another font\n");

    const QDir outputDir = QFileInfo(qrcPath).absoluteDir();
    const QStringList pictures = parser.positionalArguments();
    for (const QString &picture : pictures) {
        const QString svg = QDir(sources).filePath(QFileInfo(picture).completeBaseName()
                                                   + QStringLiteral(".svg"));
        if (!renderPicture(svg, outputDir.filePath(picture)))
            return 1;
    }

    if (!writeCollection(qrcPath, parser.value(QStringLiteral("prefix")),
                         parser.value(QStringLiteral("alias-folder")), pictures,
                         parser.values(QStringLiteral("plain")))) {
        std::fprintf(stderr, "render_artwork: cannot write %s\n", qPrintable(qrcPath));
        return 1;
    }
    return 0;
}
