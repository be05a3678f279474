/*
 * Writes images to .pgm or .png files, choosing the format from the path's ending in any case.
 * WriteRaster and WritePicture each hand an encoder lambda to WriteOutput, which creates the file,
 * runs the encoder and commits. Any failure becomes an InputError carrying the file's own error
 * text. PGM holds the raster's raw index bytes, while PNG goes through Qt's encoder by way of
 * COutputDevice.
 */
#include "tools/image_output.h"

#include <QImage>
#include <cctype>
#include <string>

#include "base/output_file.h"
#include "render/gui/output_device.h"
#include "tools/arguments.h"

namespace {

// Lowers only the characters of text, so tail must be given in lower case. "OUT.PNG" matches
// ".png".
bool EndsWith(const std::string& text, const std::string& tail) {
  if (text.size() < tail.size()) return false;
  for (size_t i = 0; i < tail.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[text.size() - tail.size() + i])) != tail[i])
      return false;
  return true;
}

bool WritePgm(const CIndexedRaster& raster, COutputFile& file) {
  // Writes the header "P5\nW H\n255\n", then exactly Width bytes per row, stopping at the first
  // failed write.
  bool ok =
      file.Write("P5\n" + std::to_string(raster.Width()) + " " + std::to_string(raster.Height()) + "\n255\n");
  for (int y = 0; ok && y < raster.Height(); ++y)
    ok = file.Write(raster.Row(y), static_cast<size_t>(raster.Width()));
  return ok;
}

bool WritePng(const QImage& image, COutputFile& file) {
  COutputDevice device(file);
  return image.save(&device, "PNG");
}

// Writes through `write` into the file that replaces `path`; InputError with the reason when any step
// failed, and the old file, if any, stays.
template <class Write>
void WriteOutput(const std::string& path, Write write) {
  COutputFile file;
  if (file.Create(path)) {
    // Fail is called only while the file is still Ok, so the message of an earlier write error is
    // kept rather than replaced by the encoding one.
    if (!write(file) && file.Ok()) file.Fail("cannot write " + path + ": the picture could not be encoded");
    if (file.Commit()) return;
  }
  throw InputError(file.Error());
}

}  // namespace

void CheckImagePath(const std::string& path) {
  if (!EndsWith(path, ".pgm") && !EndsWith(path, ".png"))
    throw UsageError("the output file must end in .pgm or .png: " + path);
}

void WriteRaster(const CIndexedRaster& raster, const std::string& path) {
  CheckImagePath(path);
  if (EndsWith(path, ".pgm"))
    return WriteOutput(path, [&](COutputFile& file) { return WritePgm(raster, file); });
  // Wraps the raster's own bytes; the table is already in Qt's 0xAARRGGBB order.
  QImage image(raster.Bits(), raster.Width(), raster.Height(), raster.Stride(), QImage::Format_Indexed8);
  const ArgbTable& table = raster.GetArgbColorTable();
  image.setColorTable(QList<QRgb>(table.begin(), table.end()));
  WriteOutput(path, [&](COutputFile& file) { return WritePng(image, file); });
}

bool IsPngPath(const std::string& path) { return EndsWith(path, ".png"); }

void WritePicture(const uint32_t* pixels, int width, int height, const std::string& path) {
  if (!IsPngPath(path)) throw UsageError("a picture is written as .png: " + path);
  // The stride is width * 4 bytes for 32-bit pixels; Qt's QImage wraps the caller's buffer, which
  // must outlive the save.
  const QImage image(reinterpret_cast<const uchar*>(pixels), width, height, width * 4, QImage::Format_RGB32);
  WriteOutput(path, [&](COutputFile& file) { return WritePng(image, file); });
}
