// Adding, editing and deleting one contact in a survey that holds 10,000, each a committed
// transaction, against the floor of any durable change: writing the same few kilobytes to a file in the
// same folder and syncing it to the disk.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "survey/survey_file.h"

namespace {

namespace fs = std::filesystem;

constexpr int kContacts = 10000;
// Each sample contact carries a snapshot of this many bytes, and the baseline writes this plus
// 1024, so 3072 bytes per sync.
constexpr size_t kSnapshotBytes = 2048;

// The name is "B" followed by n, so n = 42 gives "B42". The snapshot bytes are all n cut to 8
// bits, so n = 300 fills it with 44.
Contact Sample(int n) {
  Contact c;
  c.name = std::to_string(n);
  c.name.insert(0, 1, 'B');
  c.classification = "rock";
  c.notes = "boulder field, north edge";
  c.recording = "lines/line01.xtf";
  c.line = n % 5000;
  c.column = 100 + n % 900;
  c.side = "port";
  c.slantRange = 31.5;
  c.latitude = 57.69 + n * 1e-6;
  c.longitude = 11.73 + n * 1e-6;
  c.utmZone = "32N";
  c.utmEasting = 663000 + n;
  c.utmNorthing = 6397800 + n;
  c.snapshot.assign(kSnapshotBytes, static_cast<uint8_t>(n));
  return c;
}

struct Fixture {
  fs::path folder;
  std::unique_ptr<CSurveyFile> survey;
  std::vector<int64_t> ids;
};

// The survey is built on the first call only and then shared by every benchmark. Its folder
// carries the process id, so that separate runs do not clear each other's folder. Any failure to
// create or fill the survey aborts the run.
Fixture& Survey() {
  static Fixture* f = [] {
    auto* fixture = new Fixture;
    fixture->folder = fs::temp_directory_path() / ("qz_bench_contacts_" + std::to_string(::getpid()));
    fs::remove_all(fixture->folder);
    fs::create_directories(fixture->folder);
    std::string error;
    fixture->survey = CSurveyFile::Create((fixture->folder / "s.gpkg").string(), error);
    if (!fixture->survey) std::abort();
    std::vector<Contact> contacts;
    for (int n = 0; n < kContacts; ++n) contacts.push_back(Sample(n));
    if (!fixture->survey->AddContacts(contacts, error)) std::abort();
    // Ids are read back from the contacts after AddContacts has run over them.
    for (const Contact& c : contacts) fixture->ids.push_back(c.id);
    std::atexit([] { fs::remove_all(Survey().folder); });
    return fixture;
  }();
  return *f;
}

// The file sits in the survey's folder, so it lands on the same file system. O_TRUNC and fdatasync
// make each pass a full durable rewrite.
void BM_SyncedWriteBaseline(benchmark::State& state) {
  const std::string path = (Survey().folder / "baseline.bin").string();
  const std::vector<char> bytes(kSnapshotBytes + 1024, 'x');
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        ::fdatasync(fd) != 0)
      state.SkipWithError("cannot write the baseline file");
    ::close(fd);
  }
}

// Only the add is timed. The untimed delete brings the survey back to 10,000, so every add starts
// from the same size. n starts at kContacts, so the names never repeat the fixture's.
void BM_AddContact(benchmark::State& state) {
  Fixture& f = Survey();
  std::string error;
  int n = kContacts;
  for (auto _ : state) {
    Contact c = Sample(n++);
    if (!f.survey->AddContact(c, error)) state.SkipWithError(error.c_str());
    state.PauseTiming();
    if (!f.survey->DeleteContact(c.id, error)) state.SkipWithError(error.c_str());  // 10,000 again
    state.ResumeTiming();
  }
}

// The same middle contact is edited on every pass, with notes that change each time ("edited 0",
// "edited 1" and so on).
void BM_EditContact(benchmark::State& state) {
  Fixture& f = Survey();
  std::string error;
  Contact c = Sample(7);
  c.id = f.ids[kContacts / 2];
  int n = 0;
  for (auto _ : state) {
    c.notes = std::to_string(n++);
    c.notes.insert(0, "edited ");
    if (!f.survey->EditContact(c, error)) state.SkipWithError(error.c_str());
  }
}

void BM_DeleteContact(benchmark::State& state) {
  Fixture& f = Survey();
  std::string error;
  size_t k = 0;
  for (auto _ : state) {
    // k cycles through every fixture id. The untimed re-add that follows uses Sample(k) after the
    // increment.
    const int64_t id = f.ids[k++ % f.ids.size()];
    if (!f.survey->DeleteContact(id, error)) state.SkipWithError(error.c_str());
    state.PauseTiming();
    Contact back = Sample(static_cast<int>(k));
    back.id = id;  // an undone delete: the same id again
    if (!f.survey->AddContact(back, error)) state.SkipWithError(error.c_str());
    state.ResumeTiming();
  }
}

}  // namespace

// Real time is used because a synced write mostly waits on the disk, not the CPU.
BENCHMARK(BM_SyncedWriteBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AddContact)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EditContact)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DeleteContact)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
