/*
 * Gives a fuzz target its surroundings: startApplication() sets up one application and a temporary
 * unit root for the process, and after it writeUnitFile() can put an input where the reader under
 * test looks. Failed setup and broken promises alike end in abort(), which libFuzzer reports as a
 * crash.
 */
#include "fuzzunit.h"

#include "platform/profile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace fuzz {

namespace {

// Millions of inputs each print diagnostics; only a fatal message matters.
void dropMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtFatalMsg)
        return;
    std::fprintf(stderr, "%s\n", qPrintable(message));
    std::abort();
}

}  // namespace

void startApplication()
{
    // QApplication keeps a reference to its argument count; libFuzzer's own
    // arguments stay out of its reach.
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    // Qt chooses its platform plugin while the application is constructed, so this has to be set
    // before.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(dropMessage);
    static QApplication application(argc, argv);
    // Statics are destroyed in reverse order, so the folder is removed before the application
    // goes.
    static QTemporaryDir root;
    if (!root.isValid()) {
        std::fprintf(stderr, "No temporary folder for the simulated unit: %s\n", qPrintable(root.errorString()));
        std::abort();
    }
    platform::useSimulationRoot(root.path());
}

QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

QString writeUnitFile(const QString& devicePath, const QByteArray& contents)
{
    const QString path = platform::devicePath(devicePath);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // Truncating keeps the tail of a longer earlier input out of this one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(contents) != contents.size()) {
        std::fprintf(stderr, "Cannot write %s: %s\n", qPrintable(path), qPrintable(file.errorString()));
        std::abort();
    }
    return path;
}

void require(bool holds, const char* what)
{
    if (holds)
        return;
    std::fprintf(stderr, "Broken promise: %s\n", what);
    std::abort();
}

}  // namespace fuzz
