// Entry point: the application object, the main window, their four
// connections, the start-up sequence, the watchdog and the event loop.

#include "app/controlserver.h"
#include "app/debounce.h"
#include "app/watchdog.h"
#include "mainwindow/mainwindow.h"
#include "media/gst_videoinput.h"
#include "media/mediastart.h"
#include "platform/profile.h"
#include "sim/controlprotocol.h"

#include <QtPlugin>

#include <malloc.h>

#include <memory>

Q_IMPORT_PLUGIN(DeferredIconPlugin)

int main(int argc, char** argv)
{
    // Frame-sized blocks (the pipelines' frames of 0.6-0.8 MB, 25 a second,
    // the pictures of stills and thumbnails) are mapped and unmapped each time.
    // With glibc's self-adjusting threshold they are carved from the heap once
    // the first has been freed, and the churn fragments it: the heap grows for
    // minutes (87 against 117 MB after two minutes of the soak). The pipelines'
    // frames reuse their blocks through their own allocator instead
    // (platform/framememory), so they do not fault in fresh pages each time.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    platform::selectProfile(arguments);
    platform::selectDisplayPlatform();
    // GStreamer starts and the live view's pipeline is parsed while the window is built.
    media::startMediaInBackground(CameraPipeline::description(eGSTStateLiveVideo));

    debounce application(argc, argv);
    application.init();
    platform::announceRunningApplication();

    MainWindow window;
    QObject::connect(&application, &debounce::ProcessSystemShutdown, &window, &MainWindow::onProcessSystemShutdown);
    QObject::connect(&window, &MainWindow::initShutdownTimer, &application, &debounce::onInitAutoShutdownTimer);
    QObject::connect(&window, &MainWindow::resetAutoShutdownTimer, &application, &debounce::onresetAutoShutdownTimer);
    QObject::connect(&window, &MainWindow::autoShutdownHeld, &application, &debounce::holdAutoShutdown);
    window.init();

    // A simulated unit is driven through its control socket; the unit has none.
    std::unique_ptr<ControlServer> control;
    if (const QString root = platform::simulationRoot(); !root.isEmpty()) {
        control = std::make_unique<ControlServer>(&window, [&window] { return window.mainState(); });
        QObject::connect(&window, &MainWindow::mainStateChanged, control.get(), &ControlServer::stateEntered);
        control->listen(sim::controlSocketPath(root));
    }

    window.show();
    Watchdog watchdog;
    watchdog.start();
    const int result = application.exec();
    platform::withdrawRunningApplication();
    return result;
}
