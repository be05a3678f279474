#include "scan/quorvane_zt_doc.h"

CQuorvaneZTDoc::~CQuorvaneZTDoc() { m_scanSet.Clear(); }

bool CQuorvaneZTDoc::OnNewDocument() {
  m_modified = false;
  m_pathName.clear();
  return true;
}

bool CQuorvaneZTDoc::OnOpenDocument(const std::string& path, const OpenCallbacks& callbacks) {
  // Modified while the import runs, so that a failure part-way never passes for a clean document.
  SetModifiedFlag(true);
  m_lastImport = ImportScan(m_scanSet, path, callbacks.askFrequency, callbacks.progress);
  SetModifiedFlag(false);
  if (m_lastImport.cancelled) return false;
  m_pathName = path;
  return true;
}

bool CQuorvaneZTDoc::OnSaveDocument(const std::string& /*path*/) { return false; }
