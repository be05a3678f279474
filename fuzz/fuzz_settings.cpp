#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/application_look.h"
#include "app/recent_file_list.h"
#include "app/settings_profile.h"
#include "base/settings_registry.h"
#include "geo/coordinate_format.h"
#include "render/color_map.h"
#include "render/display_formats.h"

// The input is the viewer's settings file as it lies on disk (an INI file on Linux), edited by hand
// or damaged. Every stored value the viewer reads at start-up is read from it and used the way the
// viewer uses it, then written back and read again.
namespace {

QString g_scratch;

void ReadAnySetting(Profile& profile, const SettingKey& key) {
  switch (key.type) {
    case SettingType::Int:
      ReadIntSetting(profile, key);
      break;
    case SettingType::Bool:
      ReadBoolSetting(profile, key);
      break;
    case SettingType::String:
      ReadStringSetting(profile, key);
      break;
    case SettingType::Binary:
      if (const auto bytes = ReadBinarySetting(profile, key);
          bytes && key.binaryLength != 0 && bytes->size() != key.binaryLength)
        __builtin_trap();
      break;
  }
}

void UseStoredSettings() {
  CSettingsProfile profile;
  g_displayFormats = LoadDisplayFormats(profile);
  const GeoPosition position{0.7, -1.2};
  const std::string texts = FormatLength(1234.5, g_displayFormats.length) +
                            FormatLatitude(position, g_displayFormats.coordinates) +
                            FormatLongitude(position, g_displayFormats.coordinates);
  std::vector<std::string> choices;
  const std::string length = GetLengthFormatChoices(g_displayFormats.length, choices);
  const std::string coordinates = GetCoordinateFormatChoices(g_displayFormats.coordinates, choices);
  // The current choice is always one the dialog offers.
  if (texts.empty() || choices.size() != 6 || length.empty() || coordinates.empty()) __builtin_trap();

  LoadPaletteSetting(profile);
  if (CurrentColorMapName().empty()) __builtin_trap();

  ApplyApplicationLook(ReadIntSetting(profile, kApplicationLookSetting));
  if (!IsApplicationLook(CurrentApplicationLook())) __builtin_trap();

  CRecentFileList recent(4);
  recent.Load();
  if (recent.Files().size() > 4) __builtin_trap();
  for (int i = 0; i < recent.Files().size(); ++i)
    if (!CRecentFileList::MenuText(i, recent.Files()[i]).startsWith(QLatin1Char('&'))) __builtin_trap();

  // Every listed key reads as its type, whatever the file holds.
  for (const SettingKey& key : AllSettings()) ReadAnySetting(profile, key);
}

void StoreSettings() {
  CSettingsProfile profile;
  SaveDisplayFormats(profile, g_displayFormats);
  SavePaletteSetting(profile);
  CRecentFileList recent(4);
  recent.Load();
  recent.Save();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Never destroyed: Qt's own globals may be gone by the time static objects are.
  new QApplication(*argc, *argv);
  const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  g_scratch = QStringLiteral("%1/qz_fuzz_settings_%2").arg(QLatin1String(base)).arg(::getpid());
  std::atexit([] { QDir(g_scratch).removeRecursively(); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A fresh folder for every input, so no settings cached from the last one can stand in for it.
  static int run = 0;
  QDir(g_scratch).removeRecursively();
  const QString dir = QStringLiteral("%1/%2").arg(g_scratch).arg(++run);
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir);
  QDir().mkpath(dir + QStringLiteral("/Ormel"));
  QFile file(dir + QStringLiteral("/Ormel/Quorvane ZT.conf"));
  if (!file.open(QIODevice::WriteOnly)) return 0;
  file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  file.close();

  UseStoredSettings();
  const LengthFormat length = g_displayFormats.length;
  const CoordinateFormat coordinates = g_displayFormats.coordinates;
  const int speed = g_displayFormats.speed;
  const Palette palette = g_palette;
  StoreSettings();
  // What was read is what is written back: a second start-up reads the same values.
  UseStoredSettings();
  if (g_displayFormats.length != length || g_displayFormats.coordinates != coordinates ||
      g_displayFormats.speed != speed || g_palette != palette)
    __builtin_trap();
  return 0;
}
