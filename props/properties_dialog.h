#pragma once

#include <QDialog>
#include <QVariant>
#include <QtGlobal>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "props/fe_property_grid_ctrl.h"

class QPushButton;

// A modal dialog around a property grid, built in code. The caller adds groups and properties, each
// bound to one of its own variables, runs it, and after "OK" reads the values back by naming the
// same variables: a property's key is the address of its variable, so the variables must stay where
// they are until they were read back. The values are taken from the grid when the window goes,
// whatever button ended it.
//
// Texts of string variables are Windows-1252 bytes; the dialog shows them as Latin-1.
class CPropertiesDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr int IDOK = 1;
  static constexpr int IDCANCEL = 2;

  // width and height are dialog units of the application font (a quarter of its average character
  // width, an eighth of its height), the size of the client area.
  CPropertiesDialog(int width, int height, const QString& caption, QWidget* parent = nullptr);
  ~CPropertiesDialog() override;

  // A group that later properties go into; inside another group it nests.
  void AddGroup(const QString& name);
  // Later properties go into the parent of the current group (the top level at the outermost one).
  void EndGroup();
  // An integer edited with a spin box held to minimum..maximum.
  void AddSpinProperty(int& value, const QString& name, const QString& description, int minimum, int maximum);
  // A text that can only be one of options (listed once each, in order).
  void AddComboProperty(std::string& value, const QString& name, const QString& description,
                        const std::vector<std::string>& options);
  // The same with every choice previewed as a colour map.
  void AddColorMapProperty(std::string& value, const QString& name, const QString& description,
                           const std::vector<std::string>& options);
  // The next property added shows exactly while the property of `controlling` has (showWhenEqual)
  // or has not the value `value`.
  void SetPendingCondition(const int& controlling, int value, bool showWhenEqual);
  void SetPendingCondition(const std::string& controlling, const std::string& value, bool showWhenEqual);

  // Runs the dialog: IDOK or IDCANCEL (closing the window counts as "Cancel").
  int DoModal();

  // After the dialog ended: the value of value's property replaces it. false, and value untouched,
  // when no property was keyed by it.
  bool GetValue(std::string& value) const;
  bool GetValue(int& value) const;

  CFEPropertyGridCtrl& Grid() const { return *m_grid; }
  QPushButton* OkButton() const { return m_ok; }
  QPushButton* CancelButton() const { return m_cancel; }

  // Where the grid and the buttons go in a client area of this size: the grid over all of it but
  // the bottom 40 pixels, the 55 x 24 buttons 8 pixels below it, 5 ("OK") and 65 ("Cancel") pixels
  // from the right edge.
  struct Layout {
    QRect grid;
    QRect ok;
    QRect cancel;
  };
  static Layout ComputeLayout(const QSize& client);

  void done(int result) override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void Insert(CPropertyGridProperty* property);
  void AddComboOptions(CPropertyGridProperty* property, const std::vector<std::string>& options);
  void HarvestValues();
  void Harvest(const CPropertyGridProperty& property);
  std::optional<QVariant> HarvestedValue(quintptr key) const;

  std::optional<CPropertyCondition> m_pendingCondition;
  CFEPropertyGridCtrl* m_grid;
  QPushButton* m_ok;
  QPushButton* m_cancel;
  std::unordered_map<quintptr, QVariant> m_values;
  CPropertyGridProperty* m_currentGroup = nullptr;
  bool m_conditionsEvaluated = false;
};
