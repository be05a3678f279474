/*
 * Checks the settings store and what depends on it: the profile's int and binary values with their
 * fallbacks, every listed key against its default and against damaged values, the recent file
 * list, and the application looks as chosen, stored, restored at start and ticked in the View
 * menu. Each test works inside a TempSettings folder, where the settings file is written. Looks
 * change the application's global palette and style, so tests set a known look first and several
 * put the default back at the end. The last test puts an unusable file at the settings path and
 * checks that the viewer starts with the defaults and leaves that file unchanged.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QProxyStyle>
#include <QStyle>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/application_look.h"
#include "app/child_frame.h"
#include "app/command_actions.h"
#include "app/commands.h"
#include "app/main_frame.h"
#include "app/main_status_bar.h"
#include "app/quorvane_zt_app.h"
#include "app/recent_file_list.h"
#include "app/settings_profile.h"
#include "base/settings_registry.h"
#include "geo/coordinate_format.h"
#include "render/color_map.h"
#include "tests/support/app_test_support.h"
#include "view/scan_view.h"

namespace {

// Stops at the first regular file of any name, since the test only needs to see that something was
// written in the folder.
bool AnyFileUnder(const std::filesystem::path& dir) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
    if (entry.is_regular_file()) return true;
  return false;
}

TEST(SettingsProfile, IntsAndBinariesComeBackFromTheSettingsFolder) {
  TempSettings settings;
  // The bytes cover zero, both sides of 0x7f and 0x80, 0xff and trailing zeros, so a store that
  // treated bytes as signed or stopped at a zero would not return the same vector.
  const std::vector<uint8_t> palette = {0, 1, 2, 0x7f, 0x80, 0xff, 0, 0};
  {
    // This profile is gone before the reads, so a fresh profile must find the values in the store.
    CSettingsProfile profile;
    profile.WriteInt("GLOBAL", "Coordinates", 3);
    profile.WriteInt("GLOBAL", "Speed", -7);
    profile.WriteBinary("Colors", "ScanView", palette);
  }
  EXPECT_TRUE(AnyFileUnder(settings.Dir().Path()));  // written where the test asked, not in $HOME
  CSettingsProfile profile;
  EXPECT_EQ(profile.GetInt("GLOBAL", "Coordinates", 0), 3);
  EXPECT_EQ(profile.GetInt("GLOBAL", "Speed", 0), -7);
  EXPECT_EQ(profile.GetBinary("Colors", "ScanView"), palette);
  EXPECT_EQ(RawSettings().value("GLOBAL/Coordinates").toInt(), 3);  // the section is the group
}

TEST(SettingsProfile, MissingOrUnreadableValuesGiveTheFallback) {
  TempSettings settings;
  // Text where an int is expected must give the fallback 1, not the 0 of a failed conversion.
  RawSettings().setValue("GLOBAL/Length", "metres, please");
  CSettingsProfile profile;
  EXPECT_EQ(profile.GetInt("GLOBAL", "Length", 1), 1);
  EXPECT_EQ(profile.GetInt("GLOBAL", "Missing", 42), 42);
  EXPECT_FALSE(profile.GetBinary("Colors", "ScanView").has_value());
  // An empty binary reads back as present but empty, which differs from the missing key above.
  profile.WriteBinary("Colors", "Empty", {});
  ASSERT_TRUE(profile.GetBinary("Colors", "Empty").has_value());
  EXPECT_TRUE(profile.GetBinary("Colors", "Empty")->empty());
}

// Builds the section/name form of the raw keys: section GLOBAL and name Length give GLOBAL/Length.
std::string Name(const SettingKey& key) { return std::string(key.section) + "/" + std::string(key.name); }

// The store as the viewer reads it: a first run's empty folder gives every key's default.
TEST(SettingsStore, EveryKeyReadsItsDefaultFromAnEmptyFolder) {
  TempSettings settings;
  CSettingsProfile profile;
  // The switch has no default branch, so a key of a new type needs a case here as well.
  for (const SettingKey& key : AllSettings()) {
    SCOPED_TRACE(Name(key));
    switch (key.type) {
      case SettingType::Int:
        EXPECT_EQ(ReadIntSetting(profile, key), key.intDefault);
        break;
      case SettingType::Bool:
        // A bool key keeps its default in intDefault, any nonzero value meaning true.
        EXPECT_EQ(ReadBoolSetting(profile, key), key.intDefault != 0);
        break;
      case SettingType::String:
        EXPECT_EQ(ReadStringSetting(profile, key), key.textDefault);
        break;
      case SettingType::Binary:
        // A binary key has no default, so an empty folder yields no value at all.
        EXPECT_FALSE(ReadBinarySetting(profile, key).has_value());
        break;
    }
  }
}

// A hand-edited or damaged value of each key gives its default, never a stray value.
TEST(SettingsStore, DamagedValuesGiveTheDefault) {
  TempSettings settings;
  // All damaged values are written before the one profile is created, so each key is read among
  // the other broken ones.
  for (const SettingKey& key : AllSettings()) {
    const QString name = QString::fromStdString(Name(key));
    switch (key.type) {
      case SettingType::Int:
        RawSettings().setValue(name, "five");
        break;
      case SettingType::Bool:
        RawSettings().setValue(name, "maybe");
        break;
      case SettingType::String:
        RawSettings().setValue(name, QStringList{"a", "b"});  // an unquoted comma in the file
        break;
      case SettingType::Binary:
        RawSettings().setValue(name, QByteArray("short"));
        break;
    }
  }
  CSettingsProfile profile;
  for (const SettingKey& key : AllSettings()) {
    SCOPED_TRACE(Name(key));
    switch (key.type) {
      case SettingType::Int:
        EXPECT_EQ(ReadIntSetting(profile, key), key.intDefault);
        break;
      case SettingType::Bool:
        EXPECT_EQ(ReadBoolSetting(profile, key), key.intDefault != 0);
        break;
      case SettingType::String:
        EXPECT_EQ(ReadStringSetting(profile, key), key.textDefault);
        break;
      case SettingType::Binary:
        // Only a key of one fixed length can tell damage; window placement is checked by Qt itself.
        if (key.binaryLength != 0) {
          EXPECT_FALSE(ReadBinarySetting(profile, key).has_value());
        }
        break;
    }
  }
  // The window comes up at its start-up size, with its status bar.
  CMainFrame frame;
  EXPECT_EQ(frame.size(), QSize(1024, 720));
  EXPECT_TRUE(frame.Actions()->Action(ID_VIEW_STATUS_BAR)->isChecked());
  // The look falls back to the default as well.
  EXPECT_EQ(CurrentApplicationLook(), kDefaultLook);
}

TEST(SettingsStore, BoolsAndTextsKeepTheirStoredForm) {
  TempSettings settings;
  CSettingsProfile profile;
  WriteBoolSetting(profile, kStatusBarSetting, false);
  // The name holds a non-ASCII letter, a space and a comma, which the damaged-value test shows
  // otherwise turns a stored string into a list.
  WriteStringSetting(profile, kRecentFileSettings[0], "/data/s\u00e4ll, 2.xtf");
  // A bool is stored as the text false, not as 0.
  EXPECT_EQ(RawSettings().value("Workspace/StatusBar").toString(), "false");
  EXPECT_FALSE(ReadBoolSetting(profile, kStatusBarSetting));
  EXPECT_EQ(ReadStringSetting(profile, kRecentFileSettings[0]), "/data/s\u00e4ll, 2.xtf");
  // The text 1 still reads as true, so a hand-edited numeric bool keeps working.
  RawSettings().setValue("Workspace/StatusBar", "1");
  EXPECT_TRUE(ReadBoolSetting(profile, kStatusBarSetting));
  RemoveSetting(profile, kRecentFileSettings[0]);
  // Removing a key deletes it from the store rather than leaving an empty value.
  EXPECT_FALSE(RawSettings().contains("Recent File List/File1"));
}

// A whole run (start, a look, a recent file, the view settings, closing) leaves only listed keys in
// the settings file.
TEST(SettingsStore, ARunWritesOnlyListedKeys) {
  TempSettings settings;
  {
    CQuorvaneZTApp app;
    // Each step below writes its own settings: the look, a recent file, the view settings and, on
    // closing, the window's geometry.
    ASSERT_TRUE(app.InitInstance({}));
    app.MainFrame()->OnApplicationLook(ID_VIEW_APPLOOK_WIN_2000);
    app.MainFrame()->AddToRecentFileList(QStringLiteral("/data/a.xtf"));
    app.MainFrame()->ActiveChildFrame()->ScanView()->SaveViewSettings();
    app.MainFrame()->close();
    app.ExitInstance(0);
  }
  // The run changed the global look; putting the default back keeps later tests from inheriting
  // it.
  ApplyApplicationLook(kDefaultLook);
  const QStringList keys = RawSettings().allKeys();
  for (const char* written : {"Workspace/ApplicationLook", "Workspace/Geometry", "Recent File List/File1",
                              "ScanView/PlaybackSpeed", "Colors/ScanView", "GLOBAL/Length"})
    EXPECT_TRUE(keys.contains(QLatin1String(written))) << written;
  for (const QString& key : keys) {
    // Keys split at the last slash, so a section with spaces such as Recent File List keeps its
    // whole name; a null from FindSetting marks a key missing from the list.
    const qsizetype slash = key.lastIndexOf(QLatin1Char('/'));
    EXPECT_NE(FindSetting(key.left(slash).toStdString(), key.mid(slash + 1).toStdString()), nullptr)
        << key.toStdString();
  }
}

TEST(RecentFileList, KeepsFourNewestFirstWithoutDuplicates) {
  TempSettings settings;
  CRecentFileList list;
  // Five adds to a list of four, so the oldest, /d/a.xtf, drops out.
  for (const char* path : {"/d/a.xtf", "/d/b.xtf", "/d/c.qsn", "/d/d.qsf", "/d/e.xtf"}) list.Add(path);
  EXPECT_EQ(list.Files(), QStringList({"/d/e.xtf", "/d/d.qsf", "/d/c.qsn", "/d/b.xtf"}));
  list.Add("/d/../d/c.qsn");  // the same file spelt differently moves to the front
  EXPECT_EQ(list.Files(), QStringList({"/d/c.qsn", "/d/e.xtf", "/d/d.qsf", "/d/b.xtf"}));
  list.Remove("/d/e.xtf");
  list.Save();

  CRecentFileList loaded;
  loaded.Load();
  EXPECT_EQ(loaded.Files(), QStringList({"/d/c.qsn", "/d/d.qsf", "/d/b.xtf"}));
  EXPECT_EQ(RawSettings().value("Recent File List/File1").toString(), "/d/c.qsn");
  EXPECT_FALSE(RawSettings().contains("Recent File List/File4"));  // a stale fourth entry is gone
}

TEST(RecentFileList, MenuTextNumbersAndShortensPaths) {
  // The zero-based index shows one-based as the menu accelerator; an ampersand in the path is
  // doubled so it is not read as another accelerator.
  EXPECT_EQ(CRecentFileList::MenuText(0, "/data/a.xtf"), "&1 /data/a.xtf");
  EXPECT_EQ(CRecentFileList::MenuText(3, "/data/R&D.xtf"), "&4 /data/R&&D.xtf");
  // A path of about 100 characters keeps its start and its file name with ... between; 3 + 61 is
  // the three characters of "&2 " plus at most 61 for the shortened path.
  const QString longPath = "/" + QString(80, 'x') + "/survey/line 17.xtf";
  const QString text = CRecentFileList::MenuText(1, longPath);
  EXPECT_TRUE(text.startsWith("&2 /xxx"));
  EXPECT_TRUE(text.endsWith(".../line 17.xtf"));
  EXPECT_LE(text.size(), 3 + 61);
}

// stored is the look id written before start, 0 meaning nothing written; expected is the look the
// frame must apply.
struct LookCase {
  int stored;
  int expected;
};

class LookRestore : public ::testing::TestWithParam<LookCase> {};

// The chosen look used to be written but never read: every start showed the default one.
TEST_P(LookRestore, TheStoredLookIsAppliedAtStart) {
  TempSettings settings;
  // Starts from a look other than the expected one, so the check cannot pass just because the
  // process already shows it.
  ApplyApplicationLook(ID_VIEW_APPLOOK_WIN_2000 == GetParam().expected ? ID_VIEW_APPLOOK_OFF_XP
                                                                       : ID_VIEW_APPLOOK_WIN_2000);
  if (GetParam().stored != 0) CSettingsProfile().WriteInt("Workspace", "ApplicationLook", GetParam().stored);
  CMainFrame frame;
  const int look = GetParam().expected;
  EXPECT_EQ(CurrentApplicationLook(), look);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), LookPalette(look).color(QPalette::Window));
  // The application style may be wrapped in a proxy; comparing the lowercased name of the base
  // style finds the look's style either way.
  const auto* proxy = qobject_cast<const QProxyStyle*>(QApplication::style());
  EXPECT_EQ((proxy ? proxy->baseStyle() : QApplication::style())->name().toLower(),
            LookStyleName(look).toLower());
  EXPECT_TRUE(frame.Actions()->Action(look)->isChecked());
}

INSTANTIATE_TEST_SUITE_P(Looks, LookRestore,
                         ::testing::Values(LookCase{0, kDefaultLook},  // first run
                                           LookCase{ID_VIEW_APPLOOK_WIN_2000, ID_VIEW_APPLOOK_WIN_2000},
                                           LookCase{ID_VIEW_APPLOOK_OFF_2003, ID_VIEW_APPLOOK_OFF_2003},
                                           LookCase{ID_VIEW_APPLOOK_OFF_2007_AQUA,
                                                    ID_VIEW_APPLOOK_OFF_2007_AQUA},
                                           LookCase{999, kDefaultLook}));  // names no look

TEST(ApplicationLook, ChoosingALookAppliesAndStoresIt) {
  TempSettings settings;
  CMainFrame frame;
  // Walks every id from kFirstLook to kLastLook, so each id in that range must have an action.
  for (int id = kFirstLook; id <= kLastLook; ++id) {
    frame.Actions()->Action(id)->trigger();
    EXPECT_EQ(CurrentApplicationLook(), id);
    EXPECT_EQ(CSettingsProfile().GetInt("Workspace", "ApplicationLook", 0), id);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), LookPalette(id).color(QPalette::Window));
    // Exactly one ticked action after each trigger shows the looks exclude one another.
    int checked = 0;
    for (int other = kFirstLook; other <= kLastLook; ++other)
      checked += frame.Actions()->Action(other)->isChecked();
    EXPECT_EQ(checked, 1);
  }
  // A new frame reads the stored look, which is the last one triggered.
  CMainFrame restarted;
  EXPECT_EQ(CurrentApplicationLook(), kLastLook);
}

// The default look lives in the "Office 2007" submenu, so View > Application Look used to tick nothing
// at its first level. Whatever the look, the menu shows the way to it: its item, and the submenu item
// that holds it.
TEST(ApplicationLook, TheMenuTicksTheCurrentLookAndTheSubmenuThatHoldsIt) {
  TempSettings settings;
  CMainFrame frame;
  QMenu* looks = nullptr;
  // Matches the submenu's text exactly, ampersand included.
  for (QMenu* menu : frame.CurrentMenus())
    for (QAction* action : menu->actions())
      if (action->menu() && action->text() == "&Application Look") looks = action->menu();
  ASSERT_NE(looks, nullptr);
  const int cases[] = {kDefaultLook, kFirstLook, ID_VIEW_APPLOOK_VS_2005, ID_VIEW_APPLOOK_OFF_2007_BLUE,
                       kLastLook};
  for (int id : cases) {
    SCOPED_TRACE(id);
    // A new frame already shows the default look, so it is checked without a trigger.
    if (id != kDefaultLook) frame.Actions()->Action(id)->trigger();
    QStringList ticked;
    for (QAction* action : looks->actions()) {
      if (action->isChecked()) ticked << action->text();
      if (QMenu* sub = action->menu())
        for (QAction* inner : sub->actions())
          if (inner->isChecked()) ticked << action->text() + " > " + inner->text();
    }
    const QString item = LookMenuText(id);
    // Looks from ID_VIEW_APPLOOK_OFF_2007_BLUE on sit in the Office 2007 submenu, so both that
    // submenu item and the look are ticked; any other look shows one tick at the first level.
    const QStringList expected = id >= ID_VIEW_APPLOOK_OFF_2007_BLUE
                                     ? QStringList{"Office 200&7", "Office 200&7 > " + item}
                                     : QStringList{item};
    EXPECT_EQ(ticked, expected);
  }
}

TEST(ApplicationLook, LooksAreDistinct) {
  // Each pair is compared once, by window colour only.
  for (int a = kFirstLook; a <= kLastLook; ++a)
    for (int b = a + 1; b <= kLastLook; ++b)
      EXPECT_NE(LookPalette(a).color(QPalette::Window), LookPalette(b).color(QPalette::Window))
          << a << " " << b;
}

// Disabled toolbar icons used to take the window's tint and looked enabled on the light looks.
TEST(ApplicationLook, DisabledIconsAreGreyAndFadedInEveryLook) {
  for (int look = kFirstLook; look <= kLastLook; ++look) {
    SCOPED_TRACE(LookMenuText(look).toStdString());
    ApplyApplicationLook(look);
    const QIcon icon(QStringLiteral(":/icons/play.svg"));  // a fresh icon: nothing cached from another look
    const QImage normal =
        icon.pixmap(QSize(16, 16), QIcon::Normal).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage disabled =
        icon.pixmap(QSize(16, 16), QIcon::Disabled).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(normal.size(), disabled.size());
    int opaque = 0;
    for (int y = 0; y < normal.height(); ++y)
      for (int x = 0; x < normal.width(); ++x) {
        const QRgb n = normal.pixel(x, y), d = disabled.pixel(x, y);
        // Pixels less than half opaque in the normal icon are skipped, so the background and soft
        // edges do not count.
        if (qAlpha(n) < 128) continue;
        ++opaque;
        // Equal red, green and blue make the disabled pixel grey.
        EXPECT_EQ(qRed(d), qGreen(d));
        EXPECT_EQ(qGreen(d), qBlue(d));
        // At most a third of the normal alpha, plus one for rounding: a fully opaque pixel of
        // alpha 255 may reach 86 when disabled.
        EXPECT_LE(qAlpha(d), qAlpha(n) / 3 + 1);
      }
    EXPECT_GT(opaque, 20);  // the icon drew something to compare
  }
  // ApplyApplicationLook changes application-wide state, so the default is put back for later
  // tests.
  ApplyApplicationLook(kDefaultLook);
}

}  // namespace

namespace {

// A settings file the viewer cannot use is left alone: the viewer starts with the defaults at once
// (a pipe there used to block the start for good, a huge file hold it up), says so in the message
// pane, keeps what the session changes for the session, and never writes the file.
TEST(SettingsStore, AnUnusableSettingsFileIsLeftAloneAndTheDefaultsApply) {
  // Any look but the default: seeing the default after start then shows the file's value was not
  // applied.
  constexpr int otherLook =
      kDefaultLook == ID_VIEW_APPLOOK_WIN_2000 ? ID_VIEW_APPLOOK_OFF_2003 : ID_VIEW_APPLOOK_WIN_2000;
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    const char* reason;
  } cases[] = {
      {"a file of 2 MiB",
       [](const std::string& path) {
         std::ofstream file(path);
         file << "[Workspace]\nApplicationLook=" << otherLook << "\n";
         // 65536 lines of 50 bytes give 3,276,800 bytes, past the 1 MiB limit the reason names,
         // while the ApplicationLook line at the top would change the look if the file were read.
         for (int i = 0; i < 65536; ++i) file << "; padding to make the file larger than a mebibyte\n";
       },
       "is larger than 1 MiB"},
      {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); },
       "is not a regular file"},
      {"a pipe", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
       "is not a regular file"},
  };
  TempSettings settings;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path folder = settings.Dir().Path() / c.what;  // a run of the viewer each
    std::filesystem::create_directories(folder / "Ormel");
    // Points Qt's user-scope native settings at this case's folder, so the viewer looks for its
    // file there.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(folder.string()));
    const std::string path = (folder / "Ormel" / "Quorvane ZT.conf").string();
    c.make(path);
    // Type and size are taken before the run, so the checks after it can show the file was neither
    // replaced nor rewritten; a non-regular entry gets size 0 and only its type is compared.
    const auto before = std::filesystem::status(path).type();
    const auto size = std::filesystem::is_regular_file(path) ? std::filesystem::file_size(path) : 0;
    ApplyApplicationLook(otherLook);
    {
      CQuorvaneZTApp app;
      ASSERT_TRUE(app.InitInstance({}));
      EXPECT_EQ(app.MainFrame()->StatusBar()->PaneText(0),
                QStringLiteral("Settings not read: %1 %2. Using the defaults.")
                    .arg(QString::fromStdString(path), QString::fromLatin1(c.reason)));
      EXPECT_EQ(CurrentApplicationLook(), kDefaultLook);
      app.MainFrame()->Actions()->Action(otherLook)->trigger();
      // The chosen look still reads back during the run, while the file on disk is checked
      // afterwards to be unchanged.
      EXPECT_EQ(CSettingsProfile().GetInt("Workspace", "ApplicationLook", 0), otherLook)
          << "kept for the run";
      app.MainFrame()->close();
      app.ExitInstance(0);
    }
    EXPECT_EQ(std::filesystem::status(path).type(), before);
    if (before == std::filesystem::file_type::regular) {
      EXPECT_EQ(std::filesystem::file_size(path), size);
    }
  }
}

}  // namespace
