/*
 * Builds the About box on a grid: the icon spans the first three rows on the left, the version
 * line, notice and web link sit beside it, and the OK button runs across the bottom. The version
 * label starts as the product name with a fixed version. showEvent replaces that text with
 * m_version when the caller has set it, so VersionText returns m_version only after the dialog has
 * been shown.
 */
#include "app/about_dlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

#include "base/version.h"

namespace {

constexpr char kNotice[] = "Copyright \u00a9 Velmorra AB. All rights reserved.";

// A bare host name links to its web site.
QString LinkTarget(const QString& address) {
  return address.contains(QStringLiteral("://")) ? address : QStringLiteral("https://") + address;
}

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent, const QString& webAddress)
    : QDialog(parent),
      m_webAddress(webAddress),
      m_versionLabel(
          new QLabel(QStringLiteral("%1 Version 1.0").arg(QString::fromLatin1(kProductName)), this)) {
  setWindowTitle(QStringLiteral("About %1").arg(QString::fromLatin1(kProductName)));
  auto* icon = new QLabel(this);
  icon->setPixmap(QIcon(QStringLiteral(":/icons/quorvane-zt.svg")).pixmap(32, 32));
  auto* notice = new QLabel(QString::fromUtf8(kNotice), this);
  auto* link = new QLabel(this);
  link->setObjectName(QStringLiteral("link"));
  // Target and text are both HTML-escaped because the label renders rich text.
  link->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                    .arg(LinkTarget(m_webAddress).toHtmlEscaped(), m_webAddress.toHtmlEscaped()));
  link->setTextFormat(Qt::RichText);
  link->setOpenExternalLinks(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto* layout = new QGridLayout(this);
  layout->addWidget(icon, 0, 0, 3, 1, Qt::AlignTop);
  layout->addWidget(m_versionLabel, 0, 1);
  layout->addWidget(notice, 1, 1);
  layout->addWidget(link, 2, 1);
  layout->addWidget(buttons, 3, 0, 1, 2);
  // The dialog is held at the layout's size hint and cannot be resized.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString CAboutDlg::VersionText() const { return m_versionLabel->text(); }

void CAboutDlg::showEvent(QShowEvent* event) {
  // The version line takes the text the caller set, as the dialog opens.
  if (!m_version.isEmpty()) m_versionLabel->setText(m_version);
  QDialog::showEvent(event);
}
