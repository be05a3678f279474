#pragma once

// The fields of a contact as OGR layers hold them: in the survey and in every export. Internal to
// survey/: it includes GDAL.
#include <ogrsf_frmts.h>

#include <string>

#include "survey/contact.h"

enum class ContactTarget {
  SURVEY,     // every field, times as dates
  EXPORT,     // what others read: times as ISO 8601 text, no bookkeeping
  SHAPEFILE,  // the same with names of ten characters at most (dBASE)
};

// Adds the contact fields to an empty layer; false with GDAL's reason.
bool CreateContactFields(OGRLayer& layer, ContactTarget target, std::string& error);

// A survey's contacts layer made by an older version lacks fields added since: true when one is
// missing, and the adding of those (each null in the rows already there); false with GDAL's reason.
bool ContactFieldsMissing(OGRLayer& layer);
bool AddMissingContactFields(OGRLayer& layer, std::string& error);

// The contact's fields and point (none without a position) into `feature` of a layer made above.
void WriteContactFeature(OGRFeature& feature, const Contact& contact, ContactTarget target);

// A contact as a survey's contacts layer holds it (no snapshot).
Contact ReadContactFeature(const OGRFeature& feature);
