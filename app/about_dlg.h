#pragma once

#include <QDialog>
#include <QString>

class QLabel;

// The About box: the application icon, the version line, the maker's notice and a link to the
// maker's web site.
class CAboutDlg : public QDialog {
  Q_OBJECT
 public:
  // webAddress is the maker's site, with or without its scheme ("www.example.org").
  CAboutDlg(QWidget* parent, const QString& webAddress);

  // The version line; set before exec() and shown when the dialog opens.
  QString m_version;

  QString VersionText() const;
  QString LinkAddress() const { return m_webAddress; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QString m_webAddress;
  QLabel* m_versionLabel;
};
