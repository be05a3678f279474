#pragma once

#include <cpl_error.h>

#include <string>

// Keeps GDAL's own messages off standard error while it lives; the caller reports them once.
class CQuietGdal {
 public:
  CQuietGdal() {
    CPLPushErrorHandler(CPLQuietErrorHandler);
    CPLErrorReset();
  }
  ~CQuietGdal() { CPLPopErrorHandler(); }
  CQuietGdal(const CQuietGdal&) = delete;
  CQuietGdal& operator=(const CQuietGdal&) = delete;
  // GDAL's last message, or `fallback` when it gave none.
  static std::string Last(const std::string& fallback) {
    const char* message = CPLGetLastErrorMsg();
    return message && *message ? message : fallback;
  }
};
