/*
 * Builds a modal property dialog in code. Each Add call creates a grid property keyed by the
 * address of the caller's variable. Insert places it under the current group or at the top level
 * and attaches any pending condition to it. Every condition is applied once when the dialog is
 * first shown. On closing, done copies every keyed value into m_values, where GetValue finds a
 * variable's value again by its address.
 */
#include "props/properties_dialog.h"

#include <QFontMetrics>
#include <QPushButton>
#include <QResizeEvent>

#include "props/color_mapper_property.h"

namespace {

constexpr int kButtonBand = 40;  // pixels below the grid for the buttons

// The address itself is the key, so one variable always gives the same key and two live variables
// never share one.
quintptr KeyOf(const void* variable) { return reinterpret_cast<quintptr>(variable); }

// Bytes map to characters one to one as Latin-1, and GetValue turns them back the same way.
QString FromBytes(const std::string& text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Dialog units to pixels, as a dialog template would be laid out with this font.
QSize DialogUnitsToPixels(const QFont& font, int width, int height) {
  const QFontMetrics metrics(font);
  const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // This is the average width of the 52 letters, rounded: a letter string 364 pixels wide gives
  // (364 / 26 + 1) / 2 = 7.
  const int baseX = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
  const int baseY = metrics.height();
  // Example: baseX 7 and baseY 16 turn 200 x 100 units into 350 x 200 pixels.
  return {width * baseX / 4, height * baseY / 8};
}

}  // namespace

CPropertiesDialog::CPropertiesDialog(int width, int height, const QString& caption, QWidget* parent)
    : QDialog(parent),
      m_grid(new CFEPropertyGridCtrl(this)),
      m_ok(new QPushButton(QStringLiteral("OK"), this)),
      m_cancel(new QPushButton(QStringLiteral("Cancel"), this)) {
  setWindowTitle(caption);
  setModal(true);
  m_ok->setDefault(true);
  connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
  // This sizes the client area; resizeEvent then lays out the grid and the buttons inside it.
  resize(DialogUnitsToPixels(font(), width, height));
}

CPropertiesDialog::~CPropertiesDialog() = default;

CPropertiesDialog::Layout CPropertiesDialog::ComputeLayout(const QSize& client) {
  const int right = client.width();
  const int bottom = client.height() - kButtonBand;
  Layout layout;
  // A client under 40 pixels high gets a grid of height 0.
  layout.grid = QRect(0, 0, client.width(), std::max(0, bottom));
  // Example: a 400 x 300 client gives bottom 260, OK at x 340..394 and y 268..291 (55 x 24), and
  // Cancel at x 280..334.
  layout.ok = QRect(QPoint(right - 60, bottom + 8), QPoint(right - 5 - 1, bottom + 32 - 1));
  layout.cancel = layout.ok.translated(-60, 0);
  return layout;
}

void CPropertiesDialog::resizeEvent(QResizeEvent* event) {
  const Layout layout = ComputeLayout(event->size());
  m_grid->setGeometry(layout.grid);
  m_ok->setGeometry(layout.ok);
  m_cancel->setGeometry(layout.cancel);
  QDialog::resizeEvent(event);
}

void CPropertiesDialog::showEvent(QShowEvent* event) {
  // Every property exists by now; the conditions decide what shows from the start.
  if (!m_conditionsEvaluated) {
    m_grid->EvaluateAllConditions();
    m_conditionsEvaluated = true;
  }
  QDialog::showEvent(event);
}

void CPropertiesDialog::AddGroup(const QString& name) {
  auto* group = new CPropertyGridProperty(name);
  // The group is inserted before it becomes current, so a nested group lands inside the outer one,
  // and a pending condition attaches to the group itself.
  Insert(group);
  m_currentGroup = group;
}

void CPropertiesDialog::EndGroup() {
  // At the outermost group GetParent gives null and later properties go back to the top level;
  // with no group open nothing happens.
  if (m_currentGroup) m_currentGroup = m_currentGroup->GetParent();
}

void CPropertiesDialog::AddSpinProperty(int& value, const QString& name, const QString& description,
                                        int minimum, int maximum) {
  auto* property = new CPropertyGridProperty(name, QVariant(value), description, KeyOf(&value));
  property->EnableSpinControl(true, minimum, maximum);
  Insert(property);
}

void CPropertiesDialog::AddComboProperty(std::string& value, const QString& name, const QString& description,
                                         const std::vector<std::string>& options) {
  auto* property = new CPropertyGridProperty(name, QVariant(FromBytes(value)), description, KeyOf(&value));
  AddComboOptions(property, options);
  Insert(property);
}

void CPropertiesDialog::AddColorMapProperty(std::string& value, const QString& name,
                                            const QString& description,
                                            const std::vector<std::string>& options) {
  auto* property = new CColorMapperProperty(name, QVariant(FromBytes(value)), description, KeyOf(&value));
  AddComboOptions(property, options);
  Insert(property);
}

void CPropertiesDialog::AddComboOptions(CPropertyGridProperty* property,
                                        const std::vector<std::string>& options) {
  for (const std::string& option : options) property->AddOption(FromBytes(option), true);
  // The value can only be picked from the list, not typed.
  property->AllowEdit(false);
}

void CPropertiesDialog::SetPendingCondition(const int& controlling, int value, bool showWhenEqual) {
  // Only one condition waits at a time, so a second call before the next Add replaces the first.
  m_pendingCondition = CPropertyCondition{KeyOf(&controlling), QVariant(value), nullptr, showWhenEqual};
}

void CPropertiesDialog::SetPendingCondition(const std::string& controlling, const std::string& value,
                                            bool showWhenEqual) {
  m_pendingCondition =
      CPropertyCondition{KeyOf(&controlling), QVariant(FromBytes(value)), nullptr, showWhenEqual};
}

void CPropertiesDialog::Insert(CPropertyGridProperty* property) {
  if (m_currentGroup)
    m_currentGroup->AddSubItem(property);
  else
    m_grid->AddProperty(property);
  if (m_pendingCondition) {
    m_pendingCondition->target = property;
    m_grid->AddCondition(*m_pendingCondition);
    m_pendingCondition.reset();
  }
}

int CPropertiesDialog::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

void CPropertiesDialog::done(int result) {
  // Values are harvested before the window closes, for accept and reject alike; callers decide
  // from DoModal's result whether to read them.
  HarvestValues();
  QDialog::done(result);
}

void CPropertiesDialog::HarvestValues() {
  for (int i = 0; i < m_grid->GetPropertyCount(); ++i) Harvest(*m_grid->GetProperty(i));
}

void CPropertiesDialog::Harvest(const CPropertyGridProperty& property) {
  // Grid order, depth first: of two properties on one variable the later one wins.
  if (property.GetData() != 0) m_values[property.GetData()] = property.GetValue();
  for (int i = 0; i < property.GetSubItemsCount(); ++i) Harvest(*property.GetSubItem(i));
}

std::optional<QVariant> CPropertiesDialog::HarvestedValue(quintptr key) const {
  const auto it = m_values.find(key);
  if (it == m_values.end()) return std::nullopt;
  return it->second;
}

bool CPropertiesDialog::GetValue(std::string& value) const {
  const auto harvested = HarvestedValue(KeyOf(&value));
  if (!harvested) return false;
  // toString and then toLatin1 turn the text back into the bytes it was shown from.
  value = harvested->toString().toLatin1().toStdString();
  return true;
}

bool CPropertiesDialog::GetValue(int& value) const {
  const auto harvested = HarvestedValue(KeyOf(&value));
  if (!harvested) return false;
  // toInt gives 0 for a value that is not a number.
  value = harvested->toInt();
  return true;
}
