#pragma once

#include <string>
#include <vector>

#include "survey/contact.h"
#include "survey/survey_recording.h"

class QPainter;
class QPagedPaintDevice;

// What a contact report shows: a cover page with the survey's name, the date, its recordings and a
// map of the tracks and the contacts, then one page per contact with its snapshot, fields and position.
struct ContactReport {
  std::string surveyName;
  std::string date;
  std::vector<std::string> recordings;
  std::vector<std::vector<SurveyVertex>> tracks;
  std::vector<Contact> contacts;
};

// Draws the report's pages on `painter`, begun on `device` (a PDF writer, a printer); new pages through
// the device. False when the painter cannot draw.
bool DrawContactReport(QPainter& painter, QPagedPaintDevice& device, const ContactReport& report);

// Writes the report as an A4 PDF at `path`, whole or not at all; `creator` names the program in the
// file. False with the reason in `error`.
bool WriteContactReportPdf(const ContactReport& report, const std::string& path, const std::string& creator,
                           std::string& error);
