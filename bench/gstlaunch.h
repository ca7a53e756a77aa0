#pragma once
// gst-launch-1.0 as the benchmarks' reference: it runs a description of the
// application's against the simulated unit at a root of its own and finds
// the platform's stand-in elements through the benchmark plugin
// (KOLVA_BENCH_PLUGIN_DIR, set by the build for each benchmark that uses it).
// Its registry is a file of its own for the benchmark's run: in the shared
// one the application, which has no such plugin, and the reference would
// each find the other's entries stale and rewrite it, or scan the plugin
// again, at every start.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Starts `launch` on `description` with `option` ("-e", "-v"); what it prints
// gathers in `output` while `launch` runs.
inline void startGstLaunch(QProcess& launch, const QString& option, const QString& description, const QString& unitRoot,
                           QByteArray* output)
{
    static const QTemporaryDir registryFolder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("GST_PLUGIN_PATH", KOLVA_BENCH_PLUGIN_DIR);
    environment.insert("GST_REGISTRY", registryFolder.filePath("registry.bin"));
    environment.insert("KOLVA_SIM_ROOT", unitRoot);
    launch.setProcessEnvironment(environment);
    launch.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&launch, &QProcess::readyRead, &launch, [&launch, output] { *output += launch.readAll(); });
    // gst-launch-1.0 joins its arguments with blanks again, keeping any blank
    // inside one: one word each.
    launch.start("gst-launch-1.0", QStringList{option} + description.split(' ', Qt::SkipEmptyParts));
}
