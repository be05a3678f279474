/*
 * Tests for the scan view's settings dialog and the settings it stores. AnswerSettings queues a
 * handler for the next modal CPropertiesDialog, and EditScanViewSettings then opens that dialog.
 * The handler records what the grid shows, applies the edits and presses OK or Cancel. The fixture
 * points CScanView at a profile in a fresh folder and restores the global palette and display
 * formats afterwards, because the dialog changes them for the whole application. Each test then
 * checks three places: the view's own speed, the globals, and what reached the store.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <filesystem>

#include "app/scan_view_properties.h"
#include "app/settings_profile.h"
#include "geo/coordinate_format.h"
#include "props/properties_dialog.h"
#include "render/color_map.h"
#include "render/display_formats.h"
#include "tests/support/app_test_support.h"
#include "tests/support/recording_profile.h"
#include "tests/support/view_test_support.h"

namespace {

// Depth first: each child is compared, then its whole subtree is searched before the next sibling,
// so the first match in that order wins; nullptr when nothing below matches.
CPropertyGridProperty* FindByName(const CPropertyGridProperty& parent, const QString& name) {
  for (int i = 0; i < parent.GetSubItemsCount(); ++i) {
    CPropertyGridProperty* item = parent.GetSubItem(i);
    if (item->GetName() == name) return item;
    if (CPropertyGridProperty* found = FindByName(*item, name)) return found;
  }
  return nullptr;
}

// Same search starting from the grid's top-level groups, so a group name itself can also be found.
CPropertyGridProperty* FindByName(const CFEPropertyGridCtrl& grid, const QString& name) {
  for (int i = 0; i < grid.GetPropertyCount(); ++i) {
    CPropertyGridProperty* top = grid.GetProperty(i);
    if (top->GetName() == name) return top;
    if (CPropertyGridProperty* found = FindByName(*top, name)) return found;
  }
  return nullptr;
}

// Filled only when AnswerSettings gets a non-null pointer; colorOptions keeps the dialog's order,
// so front and back are the first and last maps offered.
struct DialogSeen {
  QString title;
  QStringList groups;
  QString colors;
  QStringList colorOptions;
  int speed = 0;
  QString length;
  QString coordinates;
};

// Answers the next settings dialog: records what it showed, applies the edits, ends it with OK or Cancel.
void AnswerSettings(DialogSeen* seen, std::vector<std::pair<QString, QVariant>> edits, bool ok) {
  // The handler must be queued before EditScanViewSettings runs, since that call does not return
  // until the modal dialog ends.
  HandleNextModal<CPropertiesDialog>([seen, edits, ok](CPropertiesDialog* dialog) {
    CFEPropertyGridCtrl& grid = dialog->Grid();
    if (seen) {
      seen->title = dialog->windowTitle();
      for (int i = 0; i < grid.GetPropertyCount(); ++i) seen->groups << grid.GetProperty(i)->GetName();
      CPropertyGridProperty* colors = FindByName(grid, "Colors");
      seen->colors = colors->GetValue().toString();
      for (int i = 0; i < colors->GetOptionCount(); ++i) seen->colorOptions << colors->GetOption(i);
      seen->speed = FindByName(grid, "Playback Speed")->GetValue().toInt();
      seen->length = FindByName(grid, "Length Format")->GetValue().toString();
      seen->coordinates = FindByName(grid, "Coordinates Format")->GetValue().toString();
    }
    // Edits are applied only after the values are recorded, so seen holds what the dialog opened
    // with, not what the test typed.
    for (const auto& [name, value] : edits) grid.SetValueFromUser(FindByName(grid, name), value);
    (ok ? dialog->OkButton() : dialog->CancelButton())->click();
  });
}

// Each 32-bit entry becomes four bytes, low byte first: 0x00112233 gives 33 22 11 00, the form
// GetBinary returns for the stored colours.
std::vector<uint8_t> StoredBytes(const Palette& palette) {
  std::vector<uint8_t> bytes;
  for (uint32_t c : palette)
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(c >> shift));
  return bytes;
}

Palette Map(int id) {
  Palette palette;
  BuildColorMap(id, palette);
  return palette;
}

// Settings in a fresh folder, read and written through the viewer's own store; the globals the
// dialog changes are put back afterwards.
class ViewSettings : public ::testing::Test {
 protected:
  // The tests expect Sepia as the starting map and speed 5, so each one starts from Sepia whatever
  // an earlier test left.
  ViewSettings() {
    CScanView::SetProfile(&m_profile);
    BuildColorMap(MAP_SEPIA, g_palette);
  }
  // The profile pointer is cleared before m_profile is destroyed, so no later view reaches a dead
  // profile.
  ~ViewSettings() override {
    CScanView::SetProfile(nullptr);
    BuildColorMap(MAP_SEPIA, g_palette);
    g_displayFormats.length = LENGTH_METERS;
    g_displayFormats.coordinates = COORD_DDM;
  }
  std::string SettingsFile() const { return m_settings.Dir().File("Ormel/Quorvane ZT.conf"); }

  TempSettings m_settings;
  CSettingsProfile m_profile;
};

// UTM is set first so that "UTM [m]" in the dialog proves it shows the current global rather than
// a default.
TEST_F(ViewSettings, DialogShowsTheCurrentSettingsAndCancelChangesNothing) {
  g_displayFormats.coordinates = COORD_UTM;
  TestScanView view;
  view.LoadViewSettings();
  DialogSeen seen;
  AnswerSettings(&seen, {{"Playback Speed", 9}, {"Colors", "Jet"}, {"Length Format", "[ft]"}}, false);
  EXPECT_FALSE(EditScanViewSettings(view));
  EXPECT_EQ(seen.title, "Scan View Properties");
  EXPECT_EQ(seen.groups, QStringList({"Appearance", "Coordinates and Units"}));
  EXPECT_EQ(seen.colors, "Sepia");
  ASSERT_EQ(seen.colorOptions.size(), kColorMapCount);
  EXPECT_EQ(seen.colorOptions.front(), "Mud");
  EXPECT_EQ(seen.colorOptions.back(), "Depth 1");
  EXPECT_EQ(seen.speed, 5);
  EXPECT_EQ(seen.length, "[m]");
  EXPECT_EQ(seen.coordinates, "UTM [m]");
  EXPECT_EQ(view.PlaybackSpeed(), 5);
  EXPECT_EQ(CurrentColorMapName(), "Sepia");
  EXPECT_EQ(g_displayFormats.length, LENGTH_METERS);
  EXPECT_FALSE(RawSettings().contains("ScanView/PlaybackSpeed"));  // nothing written
}

// Speed and colours are written when OK is pressed; the length and coordinate formats only change
// the globals here.
TEST_F(ViewSettings, OkAppliesEverythingAndStoresOnlyTheViewSettings) {
  TestScanView view;
  view.LoadViewSettings();
  AnswerSettings(nullptr,
                 {{"Playback Speed", 8},
                  {"Colors", "Jet"},
                  {"Length Format", "[ft]"},
                  {"Coordinates Format", QString::fromLatin1("DDD.DDDDD\xB0")}},
                 true);
  EXPECT_TRUE(EditScanViewSettings(view));
  EXPECT_EQ(view.PlaybackSpeed(), 8);
  EXPECT_EQ(CurrentColorMapName(), "Jet");
  EXPECT_EQ(g_displayFormats.length, LENGTH_FEET);
  EXPECT_EQ(g_displayFormats.coordinates, COORD_DD);
  EXPECT_EQ(m_profile.GetInt("ScanView", "PlaybackSpeed", 0), 8);
  EXPECT_EQ(m_profile.GetBinary("Colors", "ScanView"), StoredBytes(Map(MAP_JET)));
  EXPECT_FALSE(RawSettings().contains("GLOBAL/Length"));  // the formats are stored at exit only

  // A view opened afterwards reloads the stored map for the whole application.
  BuildColorMap(MAP_SEPIA, g_palette);
  TestScanView later;
  later.LoadViewSettings();
  EXPECT_EQ(CurrentColorMapName(), "Jet");
  EXPECT_EQ(later.PlaybackSpeed(), 8);
}

TEST_F(ViewSettings, CustomPaletteOpensAsCustomColorAndSurvivesOk) {
  Palette custom = Map(MAP_SEPIA);
  // One changed entry makes the palette match no built-in map, so the dialog can only name it
  // Custom Color, and OK without edits must keep it exactly.
  custom[7] += 1;
  m_profile.WriteBinary("Colors", "ScanView", StoredBytes(custom));
  TestScanView view;
  view.LoadViewSettings();
  DialogSeen seen;
  AnswerSettings(&seen, {}, true);
  EXPECT_TRUE(EditScanViewSettings(view));
  EXPECT_EQ(seen.colors, "Custom Color");
  EXPECT_EQ(g_palette, custom);
  EXPECT_EQ(m_profile.GetBinary("Colors", "ScanView"), StoredBytes(custom));
}

// Only first goes through the dialog; second keeps the speed it loaded, so speed is held per view.
TEST_F(ViewSettings, TwoViewsKeepTheirOwnSpeeds) {
  TestScanView first, second;
  first.LoadViewSettings();
  second.LoadViewSettings();
  AnswerSettings(nullptr, {{"Playback Speed", 2}}, true);
  EXPECT_TRUE(EditScanViewSettings(first));
  EXPECT_EQ(first.PlaybackSpeed(), 2);
  EXPECT_EQ(second.PlaybackSpeed(), 5);
}

// A stored speed outside 1..10 would stop playback or run it backwards: it is held to the range
// when it is read.
TEST_F(ViewSettings, StoredSpeedIsHeldToOneToTen) {
  // Pairs of stored and expected speed: 0 and -3 become 1, 11 and the largest int become 10,
  // values inside the range stay.
  for (const auto& [stored, expected] : std::vector<std::pair<int, int>>{
           {0, 1}, {-3, 1}, {1, 1}, {7, 7}, {10, 10}, {11, 10}, {2147483647, 10}}) {
    m_profile.WriteInt("ScanView", "PlaybackSpeed", stored);
    TestScanView view;
    view.LoadViewSettings();
    EXPECT_EQ(view.PlaybackSpeed(), expected) << stored;
  }
}

QColor ShotColor(TestScanView& view) { return Shot(view).pixelColor(view.viewport()->width() / 2 + 7, 30); }

// Both views draw the same scan set, so any colour change in the second one can only come from the
// shared global palette.
TEST_F(ViewSettings, NewColorsShowAtOnceInEveryOpenView) {
  const auto set = MakeScanSet(40, 60, 60);
  TestScanView first(set.get()), second(set.get());
  for (TestScanView* view : {&first, &second}) {
    view->LoadViewSettings();
    view->resize(300, 200);
    view->SetFitMode(FIT_ALL);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
  }
  const QColor firstBefore = ShotColor(first), secondBefore = ShotColor(second);
  AnswerSettings(nullptr, {{"Colors", "Jet"}}, true);
  ASSERT_TRUE(EditScanViewSettings(first));
  EXPECT_NE(ShotColor(first), firstBefore);    // the Fit All image took the new colour table
  EXPECT_NE(ShotColor(second), secondBefore);  // and so did the other window's
  // The sampled pixel must be one of Jet's entries once converted to ARGB, not merely a different
  // colour.
  const ArgbTable jet = PaletteToArgb(Map(MAP_JET));
  EXPECT_NE(std::find(jet.begin(), jet.end(), ShotColor(first).rgb()), jet.end());
  EXPECT_NE(std::find(jet.begin(), jet.end(), ShotColor(second).rgb()), jet.end());
}

void WriteFile(const std::string& path, const QByteArray& bytes) {
  // The settings folder does not exist yet in a fresh temporary directory, so it is created before
  // the file is written.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  QFile file(QString::fromStdString(path));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

// Damaged settings never stop the program: what cannot be read gives its default, and the next
// save writes sound values.
TEST_F(ViewSettings, DamagedSettingsGiveDefaultsAndAreWrittenSoundAgain) {
  // The length is given explicitly because the bytes hold NULs, and a plain char pointer would end
  // the array at the first one.
  const QByteArray garbage("\x00\xff[[[\n=\x01\x02ScanView/PlaybackSpeed=\n\xfe\xfe", 27);
  const std::vector<QByteArray> files = {
      garbage,
      "[ScanView]\nPlaybackSpeed=fast\n[Colors]\nScanView=@ByteArray(short)\n",
      "[ScanView]\nPlaybackSpeed=@ByteArray(\\0\\0)\n[Colors]\nScanView=12\n",
      "[ScanView]\nPlaybackSpeed=3.5e99\n[Colors]\nScanView=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x5)\n",
  };
  for (const QByteArray& contents : files) {
    WriteFile(SettingsFile(), contents);
    // Jet is set before loading so that Sepia afterwards can only be the default taken for
    // unreadable colours.
    BuildColorMap(MAP_JET, g_palette);
    TestScanView view;
    view.LoadViewSettings();
    EXPECT_EQ(view.PlaybackSpeed(), 5) << contents.toStdString();
    EXPECT_EQ(CurrentColorMapName(), "Sepia") << contents.toStdString();
    // Saving right after the load must replace the damaged values with the defaults the view fell
    // back to.
    view.SaveViewSettings();
    EXPECT_EQ(m_profile.GetInt("ScanView", "PlaybackSpeed", 0), 5);
    EXPECT_EQ(m_profile.GetBinary("Colors", "ScanView"), StoredBytes(Map(MAP_SEPIA)));
  }
}

// Loading, the dialog's OK and saving reach the store only under the keys the registry lists.
TEST(ViewSettingsKeys, LoadEditAndSaveUseOnlyListedKeys) {
  // The views live in an inner block so they are gone before the profile pointer is cleared.
  RecordingProfile profile;
  CScanView::SetProfile(&profile);
  {
    TestScanView view;
    view.LoadViewSettings();
    AnswerSettings(nullptr, {{"Playback Speed", 3}, {"Colors", "Jet"}}, true);
    EXPECT_TRUE(EditScanViewSettings(view));
    TestScanView later;
    later.LoadViewSettings();
    EXPECT_EQ(later.PlaybackSpeed(), 3);
  }
  CScanView::SetProfile(nullptr);
  BuildColorMap(MAP_SEPIA, g_palette);
  // At least six accesses are required so that an empty Unlisted list proves something rather than
  // following from no access at all.
  EXPECT_GE(profile.Accesses(), 6);
  EXPECT_TRUE(profile.Unlisted().empty()) << ::testing::PrintToString(profile.Unlisted());
}

}  // namespace
