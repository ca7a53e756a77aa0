#pragma once
// The inspection report of a folder on the card: <folder>.pdf in the folder,
// readable without the unit. A cover (folder, first and last date, the unit,
// the longest cable length), then one row per observation in the order of the
// operation log: its length and time, the picture's thumbnail with its
// marked-up copies beside it, the damage description, whether a spoken note
// exists, and for a video its start and end lengths and its damage marks.
// Made without touching a widget, so that it can run on a thread of its own.

#include <QByteArray>
#include <QString>

#include <atomic>

struct ReportUnit {
    QString serial;
    QString firmware;
    // " m" or " ft", after each length.
    QString lengthUnit;
};

// The report of `folder` (the unit's path of the folder) as PDF bytes; empty
// when `cancelled` was set meanwhile.
QByteArray renderInspectionReport(const QString& folder, const ReportUnit& unit, const std::atomic<bool>& cancelled);

// Writes `pdf` as <folder>.pdf through a hidden temporary file beside it, so
// that the folder never holds half a report; false when the card did not take
// it (nothing is left then, as far as the card lets anything go).
bool placeInspectionReport(const QString& folder, const QByteArray& pdf);

// The unit's path of a folder's report.
QString inspectionReportPath(const QString& folder);
