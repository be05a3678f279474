#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// Peak resident set size of this process so far, in bytes.
inline uint64_t PeakRssBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<uint64_t>(usage.ru_maxrss) * 1024;
}

// Current resident set size, in bytes (Linux).
inline uint64_t CurrentRssBytes() {
  long pages = 0, resident = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<uint64_t>(resident) * 4096;
}

// Reads the whole file front to back with a 1 MiB buffer; the baseline every reader is compared to.
inline uint64_t PlainSequentialRead(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  std::vector<char> buffer(1 << 20);
  uint64_t total = 0;
  uint64_t checksum = 0;
  size_t got;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) {
    total += got;
    checksum += static_cast<unsigned char>(buffer[got - 1]);
  }
  std::fclose(f);
  return total + (checksum & 0);
}

inline double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The benchmarks store their mean seconds here and main prints the ratios.
struct BenchFigures {
  double baselineSeconds = 0;
  double workSeconds = 0;
  double freshMemorySeconds = 0;  // allocating and filling as many bytes as the work keeps
  uint64_t peakRssBytes = 0;
  uint64_t payloadBytes = 0;
};

// The baseline of the reader benchmarks: reading `path` front to back, mean seconds into figures.
inline void RunPlainReadBenchmark(benchmark::State& state, const std::string& path, BenchFigures& figures) {
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(PlainSequentialRead(path));
    total += SecondsSince(start);
  }
  figures.baselineSeconds = total / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * std::filesystem::file_size(path)));
}

// Wall time, this thread's CPU time and the whole process's CPU time of one iteration. The machine is
// shared, so the wall time alone says little; work spread over threads shows in the process figure.
struct Timing {
  double wall = 0;
  double cpu = 0;
  double processCpu = 0;
};

inline double CpuSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

inline double ThreadCpuSeconds() { return CpuSeconds(CLOCK_THREAD_CPUTIME_ID); }

// Accumulates the timing of the work between Start and Stop over a benchmark's iterations.
class Stopwatch {
 public:
  void Start() {
    m_wallStart = std::chrono::steady_clock::now();
    m_cpuStart = ThreadCpuSeconds();
    m_processStart = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  }
  void Stop() {
    m_total.wall += SecondsSince(m_wallStart);
    m_total.cpu += ThreadCpuSeconds() - m_cpuStart;
    m_total.processCpu += CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - m_processStart;
  }
  Timing PerIteration(const benchmark::State& state) const {
    const auto n = static_cast<double>(state.iterations());
    return {m_total.wall / n, m_total.cpu / n, m_total.processCpu / n};
  }

 private:
  std::chrono::steady_clock::time_point m_wallStart;
  double m_cpuStart = 0;
  double m_processStart = 0;
  Timing m_total;
};
