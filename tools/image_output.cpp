#include "tools/image_output.h"

#include <QImage>
#include <cstdio>
#include <filesystem>

#include "tools/arguments.h"

namespace {

bool EndsWith(const std::string& text, const std::string& tail) {
  if (text.size() < tail.size()) return false;
  for (size_t i = 0; i < tail.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[text.size() - tail.size() + i])) != tail[i])
      return false;
  return true;
}

bool WritePgm(const CIndexedRaster& raster, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fprintf(f, "P5\n%d %d\n255\n", raster.Width(), raster.Height()) > 0;
  for (int y = 0; ok && y < raster.Height(); ++y)
    ok = std::fwrite(raster.Row(y), 1, static_cast<size_t>(raster.Width()), f) ==
         static_cast<size_t>(raster.Width());
  return std::fclose(f) == 0 && ok;
}

bool WritePng(const CIndexedRaster& raster, const std::string& path) {
  // Wraps the raster's own bytes; the table is already in Qt's 0xAARRGGBB order.
  QImage image(raster.Bits(), raster.Width(), raster.Height(), raster.Stride(), QImage::Format_Indexed8);
  const ArgbTable& table = raster.GetArgbColorTable();
  image.setColorTable(QList<QRgb>(table.begin(), table.end()));
  return image.save(QString::fromStdString(path), "PNG");
}

}  // namespace

void CheckImagePath(const std::string& path) {
  if (!EndsWith(path, ".pgm") && !EndsWith(path, ".png"))
    throw UsageError("the output file must end in .pgm or .png: " + path);
}

// Moves the file written beside `path` into place, or removes it when writing failed.
static void Commit(const std::string& partial, const std::string& path, bool ok) {
  std::error_code ec;
  if (ok) std::filesystem::rename(partial, path, ec);
  if (!ok || ec) {
    std::filesystem::remove(partial, ec);
    throw InputError("cannot write " + path);
  }
}

void WriteRaster(const CIndexedRaster& raster, const std::string& path) {
  CheckImagePath(path);
  const std::string partial = path + ".partial";
  Commit(partial, path, EndsWith(path, ".pgm") ? WritePgm(raster, partial) : WritePng(raster, partial));
}

bool IsPngPath(const std::string& path) { return EndsWith(path, ".png"); }

void WritePicture(const uint32_t* pixels, int width, int height, const std::string& path) {
  if (!IsPngPath(path)) throw UsageError("a picture is written as .png: " + path);
  const std::string partial = path + ".partial";
  const QImage image(reinterpret_cast<const uchar*>(pixels), width, height, width * 4, QImage::Format_RGB32);
  Commit(partial, path, image.save(QString::fromStdString(partial), "PNG"));
}
