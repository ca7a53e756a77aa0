#pragma once
// An upgrade package made with the host's tar, unsigned: its command file names
// the package with `version` and installs the file "app" (holding "new
// application") into the application folder.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

inline bool makeUpgradePackage(const QString& package, const QByteArray& version = "5.04")
{
    QTemporaryDir staging;
    QFile app(staging.filePath(QStringLiteral("app")));
    QFile commands(staging.filePath(QStringLiteral("kolva4_update.txt")));
    const QByteArray commandFile = "VERSION," + version + ',' + QFileInfo(package).fileName().toUtf8()
        + "\nADD,app,/home/root/kolva4_app\n";
    if (!app.open(QIODevice::WriteOnly) || app.write("new application\n") < 0 || !commands.open(QIODevice::WriteOnly)
        || commands.write(commandFile) != commandFile.size())
        return false;
    app.close();
    commands.close();
    QProcess tar;
    tar.setWorkingDirectory(staging.path());
    tar.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tar.start(QStringLiteral("tar"), {QStringLiteral("-cf"), package, QStringLiteral("kolva4_update.txt"),
                                      QStringLiteral("app")});
    return tar.waitForFinished(30000) && tar.exitStatus() == QProcess::NormalExit && tar.exitCode() == 0;
}
