/*
 * Exercises the properties dialog end to end. Each test registers variables with AddGroup, the
 * Add*Property calls and EndGroup. RunDialog then drives the modal loop through a grid callback
 * and a button click, and GetValue copies the results back into the variables. Properties are
 * found in the grid by the address of the variable they were built from, cast to quintptr, so that
 * address is each property's key. Further tests check the layout arithmetic, group rows spanning
 * both columns, the colour-map preview strip against palettes from BuildColorMap, and show/hide
 * conditions evaluated on show and after each user edit.
 */
#include "props/properties_dialog.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

#include "props/color_mapper_property.h"
#include "render/color_map.h"
#include "tests/support/app_test_support.h"

namespace {

// Builds a fresh palette for the map id rather than reading the application-wide one, so expected
// colours do not depend on which map is current; entry indexes the palette directly with no range
// check here.
QColor MapColor(int id, int entry) {
  Palette palette;
  BuildColorMap(id, palette);
  const uint32_t c = palette[static_cast<size_t>(entry)];
  return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

// Runs the dialog; while it is up, edit changes its grid, then button ends it.
int RunDialog(CPropertiesDialog& dialog, std::function<void(CFEPropertyGridCtrl&)> edit, bool ok) {
  // The handler is registered before DoModal so it runs once the dialog is up; the button click
  // ends the modal loop and DoModal returns that button's result. Edit and ok are captured by
  // value.
  HandleNextModal<CPropertiesDialog>([edit, ok](CPropertiesDialog* shown) {
    edit(shown->Grid());
    (ok ? shown->OkButton() : shown->CancelButton())->click();
  });
  return dialog.DoModal();
}

// ASSERT_NE in a void helper returns only from the helper, so a missing property skips the edit
// and the caller's later expectations fail instead.
void SetByName(CFEPropertyGridCtrl& grid, const void* variable, const QVariant& value) {
  CPropertyGridProperty* property = grid.FindItemByData(reinterpret_cast<quintptr>(variable));
  ASSERT_NE(property, nullptr);
  grid.SetValueFromUser(property, value);
}

// Each default differs from the value a test writes (5 to 9, Sepia to Jet, [m] to [ft]), so a
// read-back that changed nothing is caught; untouched never gets a property.
struct Settings {
  int speed = 5;
  std::string colors = "Sepia";
  std::string length = "[m]";
  std::string untouched = "as it was";
};

// The length combo lists "[m]" twice; the combo test expects the duplicate to collapse, leaving
// two options.
void AddSettings(CPropertiesDialog& dialog, Settings& s) {
  dialog.AddGroup("Appearance");
  dialog.AddColorMapProperty(s.colors, "Colors", "Color map", {"Mud", "Sepia", "Jet"});
  dialog.AddSpinProperty(s.speed, "Playback Speed", "Speed", 1, 10);
  dialog.EndGroup();
  dialog.AddGroup("Units");
  dialog.AddComboProperty(s.length, "Length Format", "Length", {"[m]", "[ft]", "[m]"});
  dialog.EndGroup();
}

TEST(PropertiesDialog, OkReadsBackTheEditedValues) {
  CPropertiesDialog dialog(200, 200, "Scan View Properties");
  Settings s;
  AddSettings(dialog, s);
  const int result = RunDialog(
      dialog,
      [&s](CFEPropertyGridCtrl& grid) {
        // Spin properties take an int value, combo and colour-map properties a QString.
        SetByName(grid, &s.speed, 9);
        SetByName(grid, &s.colors, QString("Jet"));
        SetByName(grid, &s.length, QString("[ft]"));
      },
      true);
  EXPECT_EQ(result, CPropertiesDialog::IDOK);
  EXPECT_EQ(s.speed, 5);  // nothing changes before it is read back
  // GetValue returns true only when a property was registered for the variable's address, and then
  // writes the edited value into it.
  EXPECT_TRUE(dialog.GetValue(s.speed));
  EXPECT_TRUE(dialog.GetValue(s.colors));
  EXPECT_TRUE(dialog.GetValue(s.length));
  EXPECT_EQ(s.speed, 9);
  EXPECT_EQ(s.colors, "Jet");
  EXPECT_EQ(s.length, "[ft]");
  // A variable that never had a property gives false and stays as it was.
  EXPECT_FALSE(dialog.GetValue(s.untouched));
  EXPECT_EQ(s.untouched, "as it was");
  int never = 77;
  EXPECT_FALSE(dialog.GetValue(never));
  EXPECT_EQ(never, 77);
}

// DoModal reports IDCANCEL, yet GetValue still returns the edited value, so a caller must check
// the result itself before reading values back.
TEST(PropertiesDialog, CancelStillHarvestsTheValues) {
  CPropertiesDialog dialog(200, 200, "Props");
  Settings s;
  AddSettings(dialog, s);
  const int result = RunDialog(
      dialog, [&s](CFEPropertyGridCtrl& grid) { SetByName(grid, &s.speed, 2); }, false);
  EXPECT_EQ(result, CPropertiesDialog::IDCANCEL);
  EXPECT_TRUE(dialog.GetValue(s.speed));
  EXPECT_EQ(s.speed, 2);
  // Unedited values come back as they were shown, texts byte for byte (degree sign 0xB0).
  std::string coordinate = "DDD\xB0 MM.MMM'";
  CPropertiesDialog second(100, 100, "Props");
  second.AddComboProperty(coordinate, "Coordinates Format", "", {"DDD\xB0 MM.MMM'", "UTM [m]"});
  RunDialog(
      second, [](CFEPropertyGridCtrl&) {}, true);
  // The variable is emptied so the expected text can only come from the value the dialog holds.
  coordinate.clear();
  EXPECT_TRUE(second.GetValue(coordinate));
  EXPECT_EQ(coordinate, "DDD\xB0 MM.MMM'");
}

// Both spins are keyed to one address; GetValue takes the one added later, so the edit to 8 wins
// over the edit to 4.
TEST(PropertiesDialog, TheLaterOfTwoPropertiesOnOneVariableWins) {
  CPropertiesDialog dialog(200, 200, "Props");
  int shared = 3;
  dialog.AddSpinProperty(shared, "First", "", 0, 10);
  dialog.AddGroup("Group");
  dialog.AddSpinProperty(shared, "Second", "", 0, 10);
  RunDialog(
      dialog,
      [](CFEPropertyGridCtrl& grid) {
        // GetProperty(1) is the group row, and its first sub item is the second spin.
        grid.SetValueFromUser(grid.GetProperty(0), 4);
        grid.SetValueFromUser(grid.GetProperty(1)->GetSubItem(0), 8);
      },
      true);
  EXPECT_TRUE(dialog.GetValue(shared));
  EXPECT_EQ(shared, 8);
}

TEST(PropertiesDialog, GroupsNestAndEndGroupAtTheTopLevelDoesNothing) {
  CPropertiesDialog dialog(200, 200, "Props");
  int a = 1, b = 2, c = 3;
  dialog.EndGroup();  // no current group
  dialog.AddGroup("Outer");
  dialog.AddGroup("Inner");
  dialog.AddSpinProperty(a, "A", "", 0, 9);
  dialog.EndGroup();
  dialog.AddSpinProperty(b, "B", "", 0, 9);
  dialog.EndGroup();
  dialog.EndGroup();
  dialog.AddSpinProperty(c, "C", "", 0, 9);
  CFEPropertyGridCtrl& grid = dialog.Grid();
  ASSERT_EQ(grid.GetPropertyCount(), 2);
  CPropertyGridProperty* outer = grid.GetProperty(0);
  EXPECT_TRUE(outer->IsGroup());
  // Group rows carry data 0, so no variable address finds them.
  EXPECT_EQ(outer->GetData(), 0u);
  ASSERT_EQ(outer->GetSubItemsCount(), 2);
  EXPECT_EQ(outer->GetSubItem(0)->GetName(), "Inner");
  EXPECT_EQ(outer->GetSubItem(0)->GetSubItem(0)->GetName(), "A");
  EXPECT_EQ(outer->GetSubItem(1)->GetName(), "B");
  EXPECT_EQ(grid.GetProperty(1)->GetName(), "C");
  EXPECT_EQ(grid.FindItemByData(reinterpret_cast<quintptr>(&a)), outer->GetSubItem(0)->GetSubItem(0));
  // Passing false keeps the search at the top level, so a property nested in groups is not found.
  EXPECT_EQ(grid.FindItemByData(reinterpret_cast<quintptr>(&a), false), nullptr);
}

// A group's name used to be cut off at the first column ("Coordinates and Un..."): the span was
// asked for before the row was in the tree, which ignores it then.
TEST(PropertiesDialog, GroupNamesSpanBothColumns) {
  CPropertiesDialog dialog(200, 200, "Props");
  int a = 1, b = 2;
  dialog.AddGroup("Coordinates and Units, a long group name");
  dialog.AddSpinProperty(a, "A", "", 0, 9);
  dialog.AddGroup("Inner");
  dialog.AddSpinProperty(b, "B", "", 0, 9);
  CFEPropertyGridCtrl& grid = dialog.Grid();
  CPropertyGridProperty* outer = grid.GetProperty(0);
  // Both the outer group and the nested Inner group span; the plain property A does not.
  EXPECT_TRUE(outer->Item()->isFirstColumnSpanned());
  EXPECT_TRUE(outer->GetSubItem(1)->Item()->isFirstColumnSpanned());
  EXPECT_FALSE(outer->GetSubItem(0)->Item()->isFirstColumnSpanned());

  // The check is repeated on the laid-out view, because visualRect is only meaningful once the
  // window is exposed.
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QTreeWidget* tree = outer->Item()->treeWidget();
  ASSERT_NE(tree, nullptr);
  // Row 0 is Outer: a rect wider than column 0 shows the span took effect, and right + 1 reaching
  // the viewport width shows it runs to the edge.
  const QRect groupCell = tree->visualRect(tree->model()->index(0, 0));
  EXPECT_GT(groupCell.width(), tree->columnWidth(0));
  EXPECT_GE(groupCell.right() + 1, tree->viewport()->width());
}

TEST(PropertiesDialog, ComboTakesEachOptionOnceAndShowsTheDescription) {
  CPropertiesDialog dialog(200, 200, "Props");
  Settings s;
  AddSettings(dialog, s);
  CPropertyGridProperty* length = dialog.Grid().FindItemByData(reinterpret_cast<quintptr>(&s.length));
  // The three given options collapse to two, and the list is fixed rather than editable.
  ASSERT_EQ(length->GetOptionCount(), 2);
  EXPECT_FALSE(length->IsAllowEdit());
  CPropertyGridProperty* speed = dialog.Grid().FindItemByData(reinterpret_cast<quintptr>(&s.speed));
  EXPECT_TRUE(speed->HasSpinControl());
  // The spin range comes straight from the last two AddSpinProperty arguments, 1 and 10.
  EXPECT_EQ(speed->SpinMinimum(), 1);
  EXPECT_EQ(speed->SpinMaximum(), 10);
  dialog.show();
  // Selecting a row fills the description pane with the property's name and text and puts its
  // editor into column 1.
  dialog.Grid().SetCurSel(speed);
  EXPECT_EQ(dialog.Grid().DescriptionName(), "Playback Speed");
  EXPECT_EQ(dialog.Grid().DescriptionText(), "Speed");
  // The selected row's editor is a spin box held to the range.
  auto* spin = qobject_cast<QSpinBox*>(dialog.Grid().Tree()->itemWidget(speed->Item(), 1));
  ASSERT_NE(spin, nullptr);
  EXPECT_EQ(spin->maximum(), 10);
  // Changing the spin box writes through to the property at once, with no commit step.
  spin->setValue(7);
  EXPECT_EQ(speed->GetValue().toInt(), 7);
  // The dialog is closed before it leaves scope.
  dialog.reject();
}

// For 200x200 the grid takes the height minus 40, giving 160. Both buttons are 55x24 at y = 200 -
// 32 = 168, OK at x = 200 - 60 = 140 and Cancel at x = 200 - 120 = 80, leaving 5-pixel gaps.
TEST(PropertiesDialog, LayoutLeavesFortyPixelsForTheButtons) {
  const auto layout = CPropertiesDialog::ComputeLayout(QSize(200, 200));
  EXPECT_EQ(layout.grid, QRect(0, 0, 200, 160));
  EXPECT_EQ(layout.ok, QRect(140, 168, 55, 24));
  EXPECT_EQ(layout.cancel, QRect(80, 168, 55, 24));

  CPropertiesDialog dialog(200, 200, "Scan View Properties");
  dialog.show();
  const QSize client = dialog.size();
  EXPECT_GT(client.width(), 200);  // dialog units are larger than pixels
  EXPECT_EQ(dialog.windowTitle(), "Scan View Properties");
  // The same arithmetic holds for whatever client size the shown dialog actually got.
  EXPECT_EQ(dialog.Grid().geometry(), QRect(0, 0, client.width(), client.height() - 40));
  EXPECT_EQ(dialog.OkButton()->geometry(), QRect(client.width() - 60, client.height() - 32, 55, 24));
  EXPECT_EQ(dialog.CancelButton()->geometry(), QRect(client.width() - 120, client.height() - 32, 55, 24));
  // Resizing to 200x200 pixels reruns the layout and matches ComputeLayout exactly.
  dialog.resize(200, 200);
  EXPECT_EQ(dialog.OkButton()->geometry(), layout.ok);
  dialog.reject();
}

struct StripCase {
  int width;
  const char* name;
  int mapId;  // whose colours the strip shows
};

class PreviewStrip : public ::testing::TestWithParam<StripCase> {};

// Column i shows palette entry (i * 255) / W; two rows stay free at the top and at the bottom.
TEST_P(PreviewStrip, ColumnsRunThroughThePalette) {
  const StripCase c = GetParam();
  const QColor background(1, 2, 3);
  // The image is 20 pixels wider than the strip, which starts at x 10, so columns 9 and 10 + width
  // must keep the background, proving nothing is drawn outside the rectangle.
  QImage image(c.width + 20, 40, QImage::Format_RGB32);
  image.fill(background);
  {
    QPainter painter(&image);
    QFont font = painter.font();
    font.setPixelSize(8);  // keeps the name in the middle rows
    painter.setFont(font);
    DrawColorMapPreview(painter, QRect(10, 0, c.width, 40), QString::fromLatin1(c.name));
  }
  // The two top and two bottom rows stay untouched across the whole image width.
  for (int y : {0, 1, 38, 39})
    for (int x = 0; x < image.width(); ++x) ASSERT_EQ(image.pixelColor(x, y), background) << x << "," << y;
  // Rows 2 and 37 are compared because the name drawn in the middle rows covers the colours there.
  // Example: width 256, column 255 shows entry 255 * 255 / 256 = 254. Width 0 checks only the
  // edges.
  for (int y : {2, 37}) {
    EXPECT_EQ(image.pixelColor(9, y), background);
    EXPECT_EQ(image.pixelColor(10 + c.width, y), background);
    for (int i = 0; i < c.width; ++i)
      ASSERT_EQ(image.pixelColor(10 + i, y), MapColor(c.mapId, i * 255 / c.width)) << "column " << i;
  }
}

// The last two cases give names that match no map exactly ("Custom Color", lowercase "jet"), and
// the strip then shows Sepia colours.
INSTANTIATE_TEST_SUITE_P(Widths, PreviewStrip,
                         ::testing::Values(StripCase{0, "Jet", MAP_JET}, StripCase{1, "Jet", MAP_JET},
                                           StripCase{3, "Gray", MAP_GRAY}, StripCase{256, "Hot", MAP_HOT},
                                           StripCase{500, "Depth 1", MAP_DEPTH_1},
                                           StripCase{40, "Custom Color", MAP_SEPIA},
                                           StripCase{40, "jet", MAP_SEPIA}));

// Linear scan over every pixel; true on the first exact match.
bool HasColor(const QImage& image, const QColor& color) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y) == color) return true;
  return false;
}

TEST(PreviewStrip, NameIsWrittenInTheLastPaletteEntry) {
  QImage image(120, 20, QImage::Format_RGB32);
  image.fill(Qt::black);
  QPainter painter(&image);
  const QPen pen(Qt::green);
  // The text would be green if the strip used the pen, but the expectation below looks for the
  // palette colour instead.
  painter.setPen(pen);
  QFont font = painter.font();
  font.setStyleStrategy(QFont::NoAntialias);  // glyph pixels in the exact text colour
  painter.setFont(font);
  DrawColorMapPreview(painter, QRect(0, 0, 100, 20), "Jet");
  EXPECT_EQ(painter.pen(), pen);  // the painter is left as it was
  painter.end();
  // Entry 255 is in no column of the strip (the last column shows entry 252).
  EXPECT_TRUE(HasColor(image, MapColor(MAP_JET, 255)));
}

// The current value "Custom Color" is not among the map names, so the combo starts with no
// selection.
TEST(ColorMapperProperty, ListItemsAndTheClosedValueShowTheirMaps) {
  std::string colors = "Custom Color";
  CPropertiesDialog dialog(200, 200, "Props");
  std::vector<std::string> names;
  for (int id = 0; id < kColorMapCount; ++id) names.push_back(ColorMapName(id));
  dialog.AddColorMapProperty(colors, "Colors", "", names);
  auto* property = static_cast<CColorMapperProperty*>(dialog.Grid().GetProperty(0));
  dialog.show();
  dialog.Grid().SetCurSel(property);
  auto* combo =
      dynamic_cast<CFEComboProperty::CFEDrawCombo*>(dialog.Grid().Tree()->itemWidget(property->Item(), 1));
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->count(), kColorMapCount);
  EXPECT_EQ(combo->currentIndex(), -1);  // "Custom Color" is no choice

  QImage item(100, 20, QImage::Format_RGB32);
  QPalette colorsOfList;
  colorsOfList.setColor(QPalette::Base, QColor(9, 9, 9));
  for (int id : {-1, int{MAP_JET}}) {
    item.fill(Qt::white);
    QPainter painter(&item);
    // Id -1 paints only the list's Base colour. A map id paints its strip over rows 2 onward, so
    // pixel (99, 2) is the last column, entry 99 * 255 / 100 = 252, while row 0 keeps the
    // background.
    combo->DrawItem(painter, item.rect(), id, false, colorsOfList);
    painter.end();
    EXPECT_EQ(item.pixelColor(50, 0), QColor(9, 9, 9));  // the background row
    EXPECT_EQ(item.pixelColor(99, 2), id == -1 ? QColor(9, 9, 9) : MapColor(MAP_JET, 99 * 255 / 100));
  }

  // The closed value shows the Sepia strip of "Custom Color"; once "Jet" was picked, Jet's.
  const QImage closed = combo->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // Either the middle entry or its neighbour is accepted, since which one falls in a sampled
  // column depends on the combo's drawn width.
  EXPECT_TRUE(HasColor(closed, MapColor(MAP_SEPIA, 128)) || HasColor(closed, MapColor(MAP_SEPIA, 127)));
  combo->setCurrentIndex(MAP_JET);
  // Qt emits activated only for user choices, so it is emitted by hand after setCurrentIndex; the
  // property then takes "Jet" as its value, as the next line checks.
  emit combo->activated(MAP_JET);
  EXPECT_EQ(property->GetValue().toString(), "Jet");
  const QImage picked = combo->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_FALSE(HasColor(picked, MapColor(MAP_SEPIA, 128)));
  dialog.reject();
}

// The grid's conditions: the target shows while the controlling value equals (or differs from) the
// comparison value; values of different types never count as equal.
TEST(PropertyConditions, ShowAndHideByTheControllingValue) {
  CPropertiesDialog dialog(200, 200, "Props");
  std::string format = "[m]";
  int feetOnly = 0, metresOnly = 0, never = 0;
  dialog.AddComboProperty(format, "Length Format", "", {"[m]", "[ft]"});
  dialog.SetPendingCondition(format, "[ft]", true);
  dialog.AddSpinProperty(feetOnly, "Feet", "", 0, 9);
  dialog.AddGroup("Metres");
  dialog.SetPendingCondition(format, "[ft]", false);
  dialog.AddSpinProperty(metresOnly, "Metres", "", 0, 9);
  // Follows feet shows while feetOnly equals the int 0, which holds until Feet is edited.
  dialog.SetPendingCondition(feetOnly, 0, true);
  dialog.AddSpinProperty(never, "Follows feet", "", 0, 9);
  CFEPropertyGridCtrl& grid = dialog.Grid();
  ASSERT_EQ(grid.Conditions().size(), 3u);
  CPropertyGridProperty* feet = grid.FindItemByData(reinterpret_cast<quintptr>(&feetOnly));
  CPropertyGridProperty* metres = grid.FindItemByData(reinterpret_cast<quintptr>(&metresOnly));
  CPropertyGridProperty* follows = grid.FindItemByData(reinterpret_cast<quintptr>(&never));
  EXPECT_TRUE(feet->IsVisible());  // nothing evaluated before the dialog shows
  dialog.show();
  // With format "[m]", Feet (shown on equal to "[ft]") hides and Metres (shown on differing) stays
  // visible.
  EXPECT_FALSE(feet->IsVisible());
  EXPECT_TRUE(metres->IsVisible());
  EXPECT_TRUE(follows->IsVisible());
  grid.SetValueFromUser(grid.FindItemByData(reinterpret_cast<quintptr>(&format)), QString("[ft]"));
  EXPECT_TRUE(feet->IsVisible());
  EXPECT_FALSE(metres->IsVisible());
  grid.SetValueFromUser(feet, 3);
  EXPECT_FALSE(follows->IsVisible());
  dialog.reject();

  // Equality depends on type as well as content, strings compare case-sensitively, and two null
  // variants are equal.
  EXPECT_TRUE(PropertyValuesEqual(QVariant(3), QVariant(3)));
  EXPECT_FALSE(PropertyValuesEqual(QVariant(3), QVariant(QString("3"))));
  EXPECT_FALSE(PropertyValuesEqual(QVariant(QString("ab")), QVariant(QString("aB"))));
  EXPECT_TRUE(PropertyValuesEqual(QVariant(), QVariant()));
}

// With no conditions, neither full evaluation nor a change notification touches visibility, so a
// row hidden by hand stays hidden.
TEST(PropertyConditions, NoConditionsChangeNothing) {
  CFEPropertyGridCtrl grid;
  int value = 1;
  auto* property = new CPropertyGridProperty("A", 1, "", reinterpret_cast<quintptr>(&value));
  grid.AddProperty(property);
  property->Show(false);
  grid.EvaluateAllConditions();
  grid.OnPropertyChanged(property);
  EXPECT_FALSE(property->IsVisible());
}

}  // namespace
