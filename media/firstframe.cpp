#include "media/firstframe.h"

#include <QFile>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

QImage firstVideoFrame(const QString& devicePath)
{
    // The file reader alone: the other back ends would start camera and
    // pipeline probes of their own on a file they cannot read.
    cv::VideoCapture video(QFile::encodeName(devicePath).toStdString(), cv::CAP_FFMPEG);
    cv::Mat frame;
    if (!video.isOpened() || !video.read(frame) || frame.empty())
        return {};
    cv::Mat rgb;
    cv::cvtColor(frame, rgb, cv::COLOR_BGR2RGB);
    return QImage(rgb.data, rgb.cols, rgb.rows, int(rgb.step), QImage::Format_RGB888).copy();
}
