/*
 * Lays out a contact report on a paged paint device and writes it as an A4 PDF. Every size comes
 * from Page, which derives it from the device width, so the layout scales with the resolution.
 * DrawContactReport draws the cover through DrawCover, which places DrawMap's map of tracks and
 * contacts in the room left below its text, then one DrawContactPage per contact, asking the
 * device for each new page and adding a Footer with the page count. WriteContactReportPdf sets up
 * a 300 dpi, margin-free A4 PDF writer over an output file and calls Commit only after painter,
 * writer and device are gone.
 */
#include "render/gui/contact_report.h"

#include <QFont>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <algorithm>
#include <cmath>

#include "base/output_file.h"
#include "base/units.h"
#include "geo/coordinate_format.h"
#include "render/gui/output_device.h"

namespace {

QString Text(const std::string& utf8) { return QString::fromUtf8(utf8.c_str()); }

// Sizes derived from small pages can reach 0, which is not a valid pixel size, so they are held to
// at least 1.
QFont Font(int pixels, bool bold = false) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(std::max(pixels, 1));
  font.setBold(bold);
  return font;
}

// Non-finite values show a dash instead of a number.
QString Metres(double value) {
  return std::isfinite(value) ? QString::number(value, 'f', 2) + QStringLiteral(" m") : QStringLiteral("–");
}

// The unit text is appended directly, so it carries its own leading space where one is wanted, as
// " m/s" does and "°" does not.
QString Number(double value, int decimals, const char* unit) {
  return std::isfinite(value) ? QString::number(value, 'f', decimals) + QString::fromUtf8(unit)
                              : QStringLiteral("–");
}

// The page's geometry: everything is laid out in fractions of its width, whatever the resolution.
struct Page {
  int width = 0;
  int height = 0;
  int margin = 0;
  int line = 0;  // height of a line of body text
};

Page PageOf(const QPagedPaintDevice& device) {
  Page p;
  p.width = device.width();
  p.height = device.height();
  p.margin = p.width / 14;
  p.line = p.width / 55;
  return p;
}

// Both texts share one rectangle starting half a line below the bottom margin's edge; the
// alignments put the title at the left and "number / total" at the right. The pen goes back to
// black for whatever is drawn next.
void Footer(QPainter& painter, const Page& p, const ContactReport& report, int number, int total) {
  painter.setFont(Font(p.line * 7 / 10));
  painter.setPen(Qt::darkGray);
  painter.drawText(QRect(p.margin, p.height - p.margin + p.line / 2, p.width - 2 * p.margin, p.line * 2),
                   Qt::AlignLeft | Qt::AlignTop,
                   Text(report.surveyName) + QStringLiteral(" – contact report – ") + Text(report.date));
  painter.drawText(QRect(p.margin, p.height - p.margin + p.line / 2, p.width - 2 * p.margin, p.line * 2),
                   Qt::AlignRight | Qt::AlignTop, QStringLiteral("%1 / %2").arg(number).arg(total));
  painter.setPen(Qt::black);
}

// A round length for a scale bar no longer than `most` metres: 1, 2 or 5 times a power of ten.
double RoundLength(double most) {
  // The negated test also turns away NaN. For most 3700, power is 1000; 5000 is too long, so 2000
  // is returned.
  if (!(most > 0.0)) return 0.0;
  const double power = std::pow(10.0, std::floor(std::log10(most)));
  for (const double step : {5.0, 2.0, 1.0})
    if (step * power <= most) return step * power;
  return power;
}

// The tracks and the contacts on a plate carrée squeezed by the cosine of the middle latitude, so
// that a metre east and a metre north take the same room; north up.
void DrawMap(QPainter& painter, const QRect& area, const ContactReport& report) {
  // Sentinels beyond any degree value: if no finite position is taken, west stays above east.
  double west = 1e9, east = -1e9, south = 1e9, north = -1e9;
  const auto take = [&](double lon, double lat) {
    if (!std::isfinite(lon) || !std::isfinite(lat)) return;
    west = std::min(west, lon);
    east = std::max(east, lon);
    south = std::min(south, lat);
    north = std::max(north, lat);
  };
  for (const auto& track : report.tracks)
    for (const SurveyVertex& v : track) take(v.longitude, v.latitude);
  for (const Contact& c : report.contacts)
    if (!c.noPosition) take(c.longitude, c.latitude);
  painter.setPen(QPen(Qt::black, std::max(1, area.width() / 800)));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(area);
  if (west > east) {
    painter.setFont(Font(area.width() / 40));
    painter.drawText(area, Qt::AlignCenter, QStringLiteral("No positions to map"));
    return;
  }
  // At latitude 60 the squeeze is 0.5, so a degree of longitude takes half the room of a degree of
  // latitude.
  const double squeeze = std::cos((south + north) / 2 * kRadiansPerDegree);
  // Some room round the extent, and at least a few metres for a single point.
  const double spanX = std::max((east - west) * squeeze, 1e-4), spanY = std::max(north - south, 1e-4);
  // Leaves 6% of the area's width and height free on each side.
  const QRectF inner = QRectF(area).adjusted(area.width() * 0.06, area.height() * 0.06, -area.width() * 0.06,
                                             -area.height() * 0.06);
  // The smaller ratio makes the whole extent fit; the other direction is centred with room to
  // spare.
  const double scale = std::min(inner.width() / spanX, inner.height() / spanY);  // pixels per degree north
  const double cx = (west + east) / 2, cy = (south + north) / 2;
  // y is subtracted because device y grows downward and north is up.
  const auto at = [&](double lon, double lat) {
    return QPointF(inner.center().x() + (lon - cx) * squeeze * scale,
                   inner.center().y() - (lat - cy) * scale);
  };
  painter.save();
  // The clip keeps tracks, dots and labels inside the frame; restore undoes the clip, brush and
  // antialiasing before the scale bar is drawn.
  painter.setClipRect(area);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(40, 90, 170), std::max(2, area.width() / 400)));
  for (const auto& track : report.tracks) {
    QPainterPath path;
    for (size_t k = 0; k < track.size(); ++k) {
      const QPointF p = at(track[k].longitude, track[k].latitude);
      // Each track is its own path, so no line joins the end of one track to the start of the
      // next.
      k == 0 ? path.moveTo(p) : path.lineTo(p);
    }
    painter.drawPath(path);
  }
  const double dot = std::max(3, area.width() / 160);
  painter.setFont(Font(area.width() / 60));
  for (const Contact& c : report.contacts) {
    if (c.noPosition) continue;
    const QPointF p = at(c.longitude, c.latitude);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(QColor(220, 40, 40));
    painter.drawEllipse(p, dot, dot);
    // Labels point into the map, so that those near an edge stay on it.
    const QString name = Text(c.name);
    const double width = painter.fontMetrics().horizontalAdvance(name);
    // With dot 12 and a label 200 wide, a dot right of centre gets its text starting 218 to its
    // left and 12 above it.
    painter.drawText(p + QPointF(p.x() > area.center().x() ? -dot * 1.5 - width : dot * 1.5, -dot), name);
  }
  painter.restore();
  // Scale bar and north arrow in the lower left and upper right corners.
  const double metresPerPixel = 111320.0 / scale;
  // With an area 2000 wide and scale 100000, a pixel is 1.1132 m and a quarter width 556.6 m, so
  // the bar is 500 m long and about 449 pixels.
  const double length = RoundLength(area.width() / 4.0 * metresPerPixel);
  const double bar = length / metresPerPixel;
  const QPointF start(area.left() + area.width() * 0.04, area.bottom() - area.height() * 0.04);
  painter.setPen(QPen(Qt::black, std::max(2, area.width() / 400)));
  painter.drawLine(start, start + QPointF(bar, 0));
  painter.setFont(Font(area.width() / 60));
  // Lengths of 1000 m or more are labelled in kilometres, so 2000 shows as "2 km".
  painter.drawText(start + QPointF(0, -area.width() / 100.0), length >= 1000
                                                                  ? QStringLiteral("%1 km").arg(length / 1000)
                                                                  : QStringLiteral("%1 m").arg(length));
  // A square 6% of the width wide whose right edge sits 2% of the width inside the frame.
  painter.drawText(
      QRectF(area.right() - area.width() * 0.08, area.top(), area.width() * 0.06, area.width() * 0.06),
      Qt::AlignCenter, QStringLiteral("N ↑"));
}

void DrawCover(QPainter& painter, const Page& p, const ContactReport& report) {
  int y = p.margin;
  const int textWidth = p.width - 2 * p.margin;
  // The title band is three lines tall, and the text below starts one line under it.
  painter.setFont(Font(p.line * 2, true));
  painter.drawText(QRect(p.margin, y, textWidth, p.line * 3), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Contact report: ") + Text(report.surveyName));
  y += p.line * 4;
  painter.setFont(Font(p.line));
  const auto row = [&](const QString& text) {
    painter.drawText(QRect(p.margin, y, textWidth, p.line * 3 / 2), Qt::AlignLeft | Qt::AlignVCenter, text);
    y += p.line * 3 / 2;
  };
  row(QStringLiteral("Date: ") + Text(report.date));
  row(QStringLiteral("Contacts: %1").arg(report.contacts.size()));
  row(QStringLiteral("Recordings: %1").arg(report.recordings.size()));
  // At most ten recordings are named; the rest are counted in a single line.
  const size_t shown = std::min<size_t>(report.recordings.size(), 10);
  for (size_t k = 0; k < shown; ++k) row(QStringLiteral("    ") + Text(report.recordings[k]));
  if (shown < report.recordings.size())
    row(QStringLiteral("    and %1 more").arg(report.recordings.size() - shown));
  y += p.line;
  // The map's height is the room left above the footer, less one line, capped at the text width;
  // with five lines of room or less, no map is drawn.
  const int bottom = p.height - p.margin - p.line;
  const int side = std::min(textWidth, bottom - y);
  if (side > p.line * 5) DrawMap(painter, QRect(p.margin, y, textWidth, side), report);
}

void DrawContactPage(QPainter& painter, const Page& p, const Contact& c) {
  int y = p.margin;
  const int textWidth = p.width - 2 * p.margin;
  painter.setFont(Font(p.line * 2, true));
  // A long name stays on one line rather than wrapping into the classification below it.
  painter.drawText(QRect(p.margin, y, textWidth, p.line * 3),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, Text(c.name));
  y += p.line * 3;
  painter.setFont(Font(p.line * 5 / 4));
  painter.drawText(
      QRect(p.margin, y, textWidth, p.line * 2), Qt::AlignLeft | Qt::AlignVCenter,
      Text(c.classification) +
          (c.confidence >= 0 ? QStringLiteral(", confidence %1%").arg(c.confidence) : QString()));
  y += p.line * 3;

  // The snapshot is decoded as PNG; an empty or undecodable one leaves the image null, and a
  // framed placeholder is drawn instead.
  QImage snapshot;
  if (!c.snapshot.empty())
    snapshot.loadFromData(c.snapshot.data(), static_cast<int>(c.snapshot.size()), "PNG");
  const int pictureSide = textWidth / 2;
  if (!snapshot.isNull()) {
    // The image is scaled into a square half the text width wide, whatever its own proportions.
    painter.drawImage(QRect(p.margin, y, pictureSide, pictureSide), snapshot);
  } else {
    painter.setPen(Qt::gray);
    painter.drawRect(QRect(p.margin, y, pictureSide, pictureSide));
    painter.drawText(QRect(p.margin, y, pictureSide, pictureSide), Qt::AlignCenter,
                     QStringLiteral("No snapshot"));
    painter.setPen(Qt::black);
  }

  // The position beside the picture.
  const int besideX = p.margin + pictureSide + p.line * 2, besideWidth = p.width - p.margin - besideX;
  int by = y;
  const auto beside = [&](const QString& text, bool bold = false) {
    painter.setFont(Font(p.line, bold));
    painter.drawText(QRect(besideX, by, besideWidth, p.line * 3 / 2), Qt::AlignLeft | Qt::AlignVCenter, text);
    by += p.line * 3 / 2;
  };
  beside(QStringLiteral("Position (WGS 84)"), true);
  if (c.noPosition || !std::isfinite(c.latitude)) {
    beside(QStringLiteral("none: the line has no navigation"));
  } else {
    // GeoPosition takes radians, so the degree fields are converted; these lines always use
    // COORD_DMS, whatever g_displayFormats holds.
    const GeoPosition at{c.latitude * kRadiansPerDegree, c.longitude * kRadiansPerDegree};
    beside(QString::fromLatin1(FormatLatitude(at, COORD_DMS).c_str()));
    beside(QString::fromLatin1(FormatLongitude(at, COORD_DMS).c_str()));
    beside(QStringLiteral("%1, %2").arg(c.latitude, 0, 'f', 6).arg(c.longitude, 0, 'f', 6));
    if (!c.utmZone.empty())
      beside(QStringLiteral("UTM %1  %2 E  %3 N")
                 .arg(Text(c.utmZone))
                 .arg(c.utmEasting, 0, 'f', 1)
                 .arg(c.utmNorthing, 0, 'f', 1));
  }
  if (c.recordingChanged) {
    by += p.line / 2;
    // The warning is set in red after half a line of space, and the pen goes back to black after
    // it.
    painter.setPen(QColor(180, 0, 0));
    beside(QStringLiteral("The recording changed since"));
    beside(QStringLiteral("the contact was marked"));
    painter.setPen(Qt::black);
  }
  // The fields start two lines below the picture; the text beside it does not move y.
  y += pictureSide + p.line * 2;

  // The fields, two columns of label and value.
  const std::pair<QString, QString> fields[] = {
      {QStringLiteral("Recording"),
       Text(c.recording) + (c.frequency.empty() ? QString() : " (" + Text(c.frequency) + ")")},
      {QStringLiteral("Line, column"),
       QStringLiteral("%1, %2 (%3)").arg(c.line).arg(c.column).arg(Text(c.side))},
      {QStringLiteral("Slant range"), Metres(c.slantRange)},
      {QStringLiteral("Ground range"), Metres(c.groundRange)},
      {QStringLiteral("Length × width"), Metres(c.length) + QStringLiteral(" × ") + Metres(c.width)},
      {QStringLiteral("Height"), Metres(c.height)},
      {QStringLiteral("Shadow length"), Metres(c.shadowLength)},
      {QStringLiteral("Altitude"), Metres(c.altitude)},
      {QStringLiteral("Heading, speed"),
       Number(c.heading, 1, "°") + QStringLiteral(", ") + Number(c.speed, 2, " m/s")},
      {QStringLiteral("Ping time"), c.pingTime.empty() ? QStringLiteral("–") : Text(c.pingTime)},
      {QStringLiteral("Created"), Text(c.created) + QStringLiteral("  ") + Text(c.createdBy)},
      {QStringLiteral("Modified"), Text(c.modified) + QStringLiteral("  ") + Text(c.modifiedBy)},
  };
  // Labels take a quarter of the text width and values the rest, one row 1.5 lines tall per field.
  const int labelWidth = textWidth / 4;
  for (const auto& [label, value] : fields) {
    painter.setFont(Font(p.line, true));
    painter.drawText(QRect(p.margin, y, labelWidth, p.line * 3 / 2), Qt::AlignLeft | Qt::AlignVCenter, label);
    painter.setFont(Font(p.line));
    painter.drawText(QRect(p.margin + labelWidth, y, textWidth - labelWidth, p.line * 3 / 2),
                     Qt::AlignLeft | Qt::AlignVCenter, value);
    y += p.line * 3 / 2;
  }
  y += p.line;
  painter.setFont(Font(p.line, true));
  painter.drawText(QRect(p.margin, y, textWidth, p.line * 3 / 2), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Notes"));
  y += p.line * 3 / 2;
  painter.setFont(Font(p.line));
  // The notes wrap at word boundaries within the rest of the page, down to the bottom margin.
  painter.drawText(QRect(p.margin, y, textWidth, p.height - p.margin - y),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                   c.notes.empty() ? QStringLiteral("–") : Text(c.notes));
}

}  // namespace

bool DrawContactReport(QPainter& painter, QPagedPaintDevice& device, const ContactReport& report) {
  // The painter must already be begun on device; otherwise nothing is drawn.
  if (!painter.isActive()) return false;
  const Page page = PageOf(device);
  // One cover page plus one page per contact; this total appears in every footer.
  const int total = static_cast<int>(report.contacts.size()) + 1;
  DrawCover(painter, page, report);
  Footer(painter, page, report, 1, total);
  for (size_t k = 0; k < report.contacts.size(); ++k) {
    // The cover uses the page the painter starts on; each contact page is opened first, and a
    // failing newPage ends the report with false.
    if (!device.newPage()) return false;
    DrawContactPage(painter, page, report.contacts[k]);
    Footer(painter, page, report, static_cast<int>(k) + 2, total);
  }
  return true;
}

bool WriteContactReportPdf(const ContactReport& report, const std::string& path, const std::string& creator,
                           std::string& error) {
  COutputFile file;
  if (!file.Create(path)) {
    error = file.Error();
    return false;
  }
  {
    // The block closes before Commit, so the painter, writer and device, which write into file,
    // are destroyed by then.
    COutputDevice device(file);
    QPdfWriter writer(&device);
    // At 300 dpi with zero margins, the device's width and height cover the whole A4 sheet in
    // 1/300-inch units, and Page derives its own margins from them.
    writer.setResolution(300);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    writer.setCreator(QString::fromStdString(creator));
    writer.setTitle(QStringLiteral("Contact report: ") + QString::fromStdString(report.surveyName));
    QPainter painter;
    bool drawn = false;
    if (painter.begin(&writer)) {
      drawn = DrawContactReport(painter, writer, report);
      // drawn also needs end() to succeed, because ending the painter finishes the PDF output.
      drawn = painter.end() && drawn;
    }
    // A drawing failure is handed to the file with the path in its message.
    if (!drawn) file.Fail("cannot write " + path + ": the report could not be drawn");
  }
  if (!file.Commit()) {
    error = file.Error();
    return false;
  }
  return true;
}
