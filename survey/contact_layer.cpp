/*
 * Maps each Contact member to an OGR field through one table, kFields, which every function here
 * walks in the same order. This keeps the survey layer and every export in step on names, types
 * and column order. Each entry holds a member pointer in a std::variant, so std::visit can pick
 * the conversion by the member's C++ type. ContactTarget changes how the table is used: exports
 * leave out survey-only bookkeeping and carry date-times as text, and shapefiles take the
 * ten-character short names. Reading is meant for survey layers and always goes by the full names.
 */
#include "survey/contact_layer.h"

#include <cstdio>
#include <variant>

namespace {

using Member = std::variant<std::string Contact::*, double Contact::*, int Contact::*, bool Contact::*,
                            uint64_t Contact::*, int64_t Contact::*>;

// One column: its full and shapefile names, its OGR type in the survey, the Contact member it
// holds, and two flags that control when it is written and when it reads as null.
struct ContactField {
  const char* name;
  const char* shortName;  // dBASE keeps ten characters
  OGRFieldType type;
  Member member;
  // Bookkeeping kept only in the survey; CreateContactFields and WriteContactFeature skip it for
  // the other targets.
  bool surveyOnly = false;
  bool negativeIsNull = false;  // a whole number below 0 stands for "not given"
};

// The table order is the column order that CreateContactFields gives a new layer.
const ContactField kFields[] = {
    {"name", "name", OFTString, &Contact::name},
    {"classification", "class", OFTString, &Contact::classification},
    {"confidence", "confidence", OFTInteger, &Contact::confidence, false, true},
    {"notes", "notes", OFTString, &Contact::notes},
    {"recording", "recording", OFTString, &Contact::recording},
    {"frequency", "frequency", OFTString, &Contact::frequency},
    {"line", "line", OFTInteger, &Contact::line},
    {"column", "column", OFTInteger, &Contact::column},
    {"side", "side", OFTString, &Contact::side},
    {"slant_range_m", "slant_m", OFTReal, &Contact::slantRange},
    {"ground_range_m", "ground_m", OFTReal, &Contact::groundRange},
    {"no_position", "no_pos", OFTInteger, &Contact::noPosition},
    {"latitude", "latitude", OFTReal, &Contact::latitude},
    {"longitude", "longitude", OFTReal, &Contact::longitude},
    {"utm_zone", "utm_zone", OFTString, &Contact::utmZone},
    {"utm_easting", "utm_east", OFTReal, &Contact::utmEasting},
    {"utm_northing", "utm_north", OFTReal, &Contact::utmNorthing},
    {"length_m", "length_m", OFTReal, &Contact::length},
    {"width_m", "width_m", OFTReal, &Contact::width},
    {"box_line1", "box_line1", OFTInteger, &Contact::boxLine1, false, true},
    {"box_column1", "box_col1", OFTInteger, &Contact::boxColumn1, false, true},
    {"box_line2", "box_line2", OFTInteger, &Contact::boxLine2, false, true},
    {"box_column2", "box_col2", OFTInteger, &Contact::boxColumn2, false, true},
    {"height_m", "height_m", OFTReal, &Contact::height},
    {"shadow_length_m", "shadow_m", OFTReal, &Contact::shadowLength},
    {"altitude_m", "altitude_m", OFTReal, &Contact::altitude},
    {"heading_deg", "heading", OFTReal, &Contact::heading},
    {"speed_mps", "speed_mps", OFTReal, &Contact::speed},
    {"ping_time", "ping_time", OFTDateTime, &Contact::pingTime},
    {"created_utc", "created", OFTDateTime, &Contact::created},
    {"created_by", "created_by", OFTString, &Contact::createdBy},
    {"modified_utc", "modified", OFTDateTime, &Contact::modified},
    {"modified_by", "modif_by", OFTString, &Contact::modifiedBy},
    {"recording_bytes", "rec_bytes", OFTInteger64, &Contact::recordingBytes, true},
    {"recording_mtime_ns", "rec_mtime", OFTInteger64, &Contact::recordingModifiedNs, true},
};

// Shapefiles get the short names because dBASE column names hold at most ten characters.
const char* NameFor(const ContactField& f, ContactTarget target) {
  return target == ContactTarget::SHAPEFILE ? f.shortName : f.name;
}

OGRFieldType TypeFor(const ContactField& f, ContactTarget target) {
  // Exports carry date-times as text, so the ISO 8601 string is written out unchanged; only the
  // survey stores OFTDateTime.
  return f.type == OFTDateTime && target != ContactTarget::SURVEY ? OFTString : f.type;
}

std::string IsoDateTime(const OGRFeature& feature, int i) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, tz = 0;
  float s = 0.0f;
  // A value that cannot be read as a date-time gives an empty string.
  if (!feature.GetFieldAsDateTime(i, &y, &mo, &d, &h, &mi, &s, &tz)) return {};
  char text[40];
  // GDAL returns the seconds as a float. For example, 12.5 splits into whole 12 and hundredths 50
  // and prints as "…:12.50", while a whole second prints with no fraction. A time-zone flag of 100
  // is GDAL's mark for UTC and adds "Z".
  const int whole = static_cast<int>(s);
  const int hundredths = static_cast<int>(std::lround((s - static_cast<float>(whole)) * 100.0f));
  if (hundredths > 0)
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%02d%s", y, mo, d, h, mi, whole,
                  hundredths, tz == 100 ? "Z" : "");
  else
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%s", y, mo, d, h, mi, whole,
                  tz == 100 ? "Z" : "");
  return text;
}

}  // namespace

bool CreateContactFields(OGRLayer& layer, ContactTarget target, std::string& error) {
  for (const ContactField& f : kFields) {
    // Exports never get the survey-only bookkeeping columns.
    if (f.surveyOnly && target != ContactTarget::SURVEY) continue;
    OGRFieldDefn field(NameFor(f, target), TypeFor(f, target));
    // Boolean members are stored as integers with the boolean subtype, so GIS programs show them
    // as true or false.
    if (std::holds_alternative<bool Contact::*>(f.member)) field.SetSubType(OFSTBoolean);
    if (layer.CreateField(&field) != OGRERR_NONE) {
      const char* message = CPLGetLastErrorMsg();
      error = std::string("cannot create the field ") + f.name +
              (message && *message ? std::string(": ") + message : "");
      return false;
    }
  }
  return true;
}

bool AddMissingContactFields(OGRLayer& layer, std::string& error) {
  for (const ContactField& f : kFields) {
    // Only a survey layer is upgraded, so lookup uses the full names and each added field takes
    // its survey type. Rows already present hold null in the new field.
    if (layer.GetLayerDefn()->GetFieldIndex(f.name) >= 0) continue;
    OGRFieldDefn field(f.name, f.type);
    if (std::holds_alternative<bool Contact::*>(f.member)) field.SetSubType(OFSTBoolean);
    if (layer.CreateField(&field) != OGRERR_NONE) {
      const char* message = CPLGetLastErrorMsg();
      error = std::string("cannot add the field ") + f.name +
              (message && *message ? std::string(": ") + message : "");
      return false;
    }
  }
  return true;
}

// Returns at the first absent field; extra fields on the layer do not count.
bool ContactFieldsMissing(OGRLayer& layer) {
  for (const ContactField& f : kFields)
    if (layer.GetLayerDefn()->GetFieldIndex(f.name) < 0) return true;
  return false;
}

void WriteContactFeature(OGRFeature& feature, const Contact& c, ContactTarget target) {
  for (const ContactField& f : kFields) {
    if (f.surveyOnly && target != ContactTarget::SURVEY) continue;
    // A field the layer lacks is skipped rather than treated as an error, so the function works
    // with any layer made from the table.
    const int i = feature.GetFieldIndex(NameFor(f, target));
    if (i < 0) continue;
    std::visit(
        [&](auto member) {
          const auto& value = c.*member;
          using T = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<T, std::string>) {
            // A time not known is null; text is kept even when empty.
            if (f.type == OFTDateTime && value.empty())
              feature.SetFieldNull(i);
            else
              feature.SetField(i, value.c_str());
          } else if constexpr (std::is_same_v<T, double>) {
            // NaN or infinity is stored as null, so an unknown measure reads back as NaN.
            std::isfinite(value) ? feature.SetField(i, value) : feature.SetFieldNull(i);
          } else if constexpr (std::is_same_v<T, int>) {
            (f.negativeIsNull && value < 0) ? feature.SetFieldNull(i) : feature.SetField(i, value);
          } else if constexpr (std::is_same_v<T, bool>) {
            // A bool goes in as 0 or 1, matching the boolean subtype set when the field was
            // created.
            feature.SetField(i, value ? 1 : 0);
          } else {
            // The remaining members are the signed and unsigned 64-bit ones, written through
            // GIntBig.
            feature.SetField(i, static_cast<GIntBig>(value));
          }
        },
        f.member);
  }
  // A point is written only when the position is known and not flagged absent; x is longitude and
  // y is latitude. Otherwise any geometry on the feature is cleared.
  if (!c.noPosition && std::isfinite(c.latitude) && std::isfinite(c.longitude))
    feature.SetGeometryDirectly(new OGRPoint(c.longitude, c.latitude));
  else
    feature.SetGeometryDirectly(nullptr);
}

Contact ReadContactFeature(const OGRFeature& feature) {
  Contact c;
  // The FID becomes the id, so a contact read back can be edited or deleted by it.
  c.id = feature.GetFID();
  for (const ContactField& f : kFields) {
    const int i = feature.GetFieldIndex(f.name);
    if (i < 0) continue;
    // An unset field and a null field both count as not known.
    const bool known = feature.IsFieldSetAndNotNull(i);
    std::visit(
        [&](auto member) {
          auto& value = c.*member;
          using T = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<T, std::string>) {
            // Survey dates are stored as OFTDateTime and come back as ISO 8601 text through
            // IsoDateTime.
            value = !known                  ? std::string()
                    : f.type == OFTDateTime ? IsoDateTime(feature, i)
                                            : std::string(feature.GetFieldAsString(i));
          } else if constexpr (std::is_same_v<T, double>) {
            value = known ? feature.GetFieldAsDouble(i) : NAN;
          } else if constexpr (std::is_same_v<T, int>) {
            // Any unknown integer reads as -1, whether or not its field has negativeIsNull. So a
            // null line reads -1 rather than 0.
            value = known ? feature.GetFieldAsInteger(i) : -1;
          } else if constexpr (std::is_same_v<T, bool>) {
            // Not known reads as false.
            value = known && feature.GetFieldAsInteger(i) != 0;
          } else {
            // The 64-bit stamps read as 0 when unknown.
            value = known ? static_cast<T>(feature.GetFieldAsInteger64(i)) : T{};
          }
        },
        f.member);
  }
  return c;
}
