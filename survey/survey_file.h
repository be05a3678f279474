#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "survey/contact.h"
#include "survey/survey_recording.h"
#include "survey/track_map.h"

class GDALDataset;

// The layers of a survey GeoPackage.
inline constexpr char kRecordingsLayer[] = "recordings";
inline constexpr char kTracksLayer[] = "tracks";
inline constexpr char kCoverageLayer[] = "coverage";
// Added on the first contact, so that older surveys open as they are.
inline constexpr char kContactsLayer[] = "contacts";
inline constexpr char kSnapshotsLayer[] = "contact_snapshots";

// One recording of a survey as the survey holds it, and how its file looks now.
struct SurveyEntry {
  enum State { PRESENT, MISSING, CHANGED };
  int64_t id = 0;
  std::string storedPath;  // relative to the survey file's folder
  std::string path;        // where that is now
  std::string format;
  std::string frequency;
  int lineCount = 0;
  std::string firstPingTime;  // ISO 8601, empty when the format records none
  std::string lastPingTime;
  uint64_t fileBytes = 0;
  int64_t fileModifiedNs = 0;
  double trackLengthMetres = 0.0;
  int trackVertices = 0;
  State state = PRESENT;
};

const char* SurveyStateName(SurveyEntry::State state);

// A recording's path as a survey in `folder` stores it: relative to that folder, '/' separated.
std::string SurveyStoredPath(const std::filesystem::path& folder, const std::string& path);

// A survey: one GeoPackage, written and read through GDAL/OGR, holding the recordings, their tracks
// and their coverage. Each change is one transaction, so a survey is never left half written. Not for
// use from several threads at once.
class CSurveyFile {
 public:
  ~CSurveyFile();
  CSurveyFile(const CSurveyFile&) = delete;
  CSurveyFile& operator=(const CSurveyFile&) = delete;

  // A new survey at `path`, which must not exist yet. It is made under a temporary name and renamed
  // when its layers are all there. nullptr with the reason in `error`.
  static std::unique_ptr<CSurveyFile> Create(const std::string& path, std::string& error);
  // An existing survey; `update` opens it for adding. A file that is not a GeoPackage, is damaged,
  // or lacks a survey's layers gives nullptr and one message in `error`.
  static std::unique_ptr<CSurveyFile> Open(const std::string& path, bool update, std::string& error);

  // Adds one recording in one transaction; a recording already in the survey under the same stored
  // path is replaced (its track and coverage too).
  bool Add(const SurveyRecording& recording, std::string& error);
  // Every recording in the order they were added, with its file's state now.
  std::vector<SurveyEntry> Entries() const;
  // The track and the coverage outline of every recording that has a track, in the order of
  // Entries(), each under the path its recording has now; the line index of each vertex is its M.
  std::vector<SurveyTrack> MapTracks() const;

  // Contacts. Each add, edit and delete is one transaction committed before it returns, so a program
  // killed right after keeps it. AddContact stores `contact` under its id when it has one (an undone
  // delete), else under a new one it sets; an empty name becomes the automatic "C0001" of that id;
  // the created and modified stamps are set to now and this user. EditContact rewrites every field
  // and the snapshot, and stamps modified.
  bool AddContact(Contact& contact, std::string& error);
  bool EditContact(Contact& contact, std::string& error);
  // Many contacts in one transaction (moving them from another survey): all or none. Created and
  // modified stamps already set are kept: a moved contact was still made when and by whom it was.
  bool AddContacts(std::span<Contact> contacts, std::string& error);
  bool DeleteContact(int64_t id, std::string& error);
  // Every contact by id, its recording's change flagged; with their snapshots when asked.
  std::vector<Contact> Contacts(bool withSnapshots) const;
  // One contact's snapshot; empty when it has none.
  std::vector<uint8_t> Snapshot(int64_t id) const;
  // The id the next new contact gets: past every id ever given, deleted ones too.
  int64_t NextContactId() const;

  // A recording's path as the survey stores it: relative to the survey file's folder, '/' separated.
  std::string StoredPath(const std::string& path) const;
  const std::filesystem::path& Folder() const { return m_folder; }

 private:
  CSurveyFile(GDALDataset* dataset, std::filesystem::path folder);
  bool WriteRecording(const SurveyRecording& recording, std::string& error);
  bool EnsureContactLayers(std::string& error);
  bool WriteContact(Contact& contact, bool add, std::string& error);
  bool WriteSnapshot(const Contact& contact, std::string& error);
  template <typename Change>
  bool InTransaction(Change change, std::string& error);

  GDALDataset* m_dataset;
  std::filesystem::path m_folder;
};
