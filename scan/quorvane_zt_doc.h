#pragma once

#include <functional>
#include <map>
#include <string>

#include "scan/import_scan.h"
#include "scan/read_progress.h"
#include "scan/scan_set.h"

// The document of one opened scan file. It owns the lines and is read-only: it never saves and never
// counts as modified. Nothing here knows about windows; the viewer's document wraps it and passes the
// question and progress callbacks in.
class CQuorvaneZTDoc {
 public:
  struct OpenCallbacks {
    FrequencyQuestion askFrequency;  // without one the low frequency is kept
    ReadProgress progress;           // optional; false from it cancels the open
  };

  CQuorvaneZTDoc() = default;
  virtual ~CQuorvaneZTDoc();
  CQuorvaneZTDoc(const CQuorvaneZTDoc&) = delete;
  CQuorvaneZTDoc& operator=(const CQuorvaneZTDoc&) = delete;

  // An empty document; the set keeps whatever it holds (a new document holds nothing).
  bool OnNewDocument();
  // Imports the file into m_scanSet and returns true, also when nothing could be read (the document
  // then shows its empty state; LastImportError tells why). False only when the user cancelled the
  // read through the progress callback: the set is then empty and the document should not open.
  bool OnOpenDocument(const std::string& path, const OpenCallbacks& callbacks = {});
  // Scan files are never written.
  bool OnSaveDocument(const std::string& path);

  bool IsModified() const { return m_modified; }
  void SetModifiedFlag(bool modified = true) { m_modified = modified; }
  const std::string& PathName() const { return m_pathName; }
  // The operating-system error of the last open (file missing, read failed part-way), empty when none.
  const std::string& LastImportError() const { return m_lastImport.error; }
  const ImportResult& LastImport() const { return m_lastImport; }
  // The frequency shown of a file that holds two, "low" or "high"; empty for a file of one.
  const std::string& Frequency() const { return m_frequency; }

  // The views of this document: each adds the callback that redraws it and removes it before it goes.
  // UpdateAllViews calls every one after the set changed (an open, a reload, a display setting).
  using ViewUpdate = std::function<void()>;
  int AddView(ViewUpdate onUpdate);
  void RemoveView(int key);
  int ViewCount() const { return static_cast<int>(m_views.size()); }
  void UpdateAllViews();

  CScanSet m_scanSet;

 private:
  bool m_modified = false;
  std::string m_pathName;
  ImportResult m_lastImport;
  std::string m_frequency;
  std::map<int, ViewUpdate> m_views;  // by key, in the order the views were added
  int m_nextViewKey = 0;
};
