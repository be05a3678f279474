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
  // The answer is kept: a contact marked on the lines says which frequency it was seen in.
  bool keptLow = true;
  const FrequencyQuestion ask = [&](const std::string& question) {
    keptLow = callbacks.askFrequency ? callbacks.askFrequency(question) : true;
    return keptLow;
  };
  m_lastImport = ImportScan(m_scanSet, path, ask, callbacks.progress);
  m_frequency = m_lastImport.askedFrequency ? (keptLow ? "low" : "high") : "";
  SetModifiedFlag(false);
  // A cancelled import leaves the set empty, which the views must show as well.
  UpdateAllViews();
  if (m_lastImport.cancelled) return false;
  m_pathName = path;
  return true;
}

int CQuorvaneZTDoc::AddView(ViewUpdate onUpdate) {
  m_views.emplace(m_nextViewKey, std::move(onUpdate));
  return m_nextViewKey++;
}

void CQuorvaneZTDoc::RemoveView(int key) { m_views.erase(key); }

void CQuorvaneZTDoc::UpdateAllViews() {
  for (const auto& [key, onUpdate] : m_views) onUpdate();
}

bool CQuorvaneZTDoc::OnSaveDocument(const std::string& /*path*/) { return false; }
