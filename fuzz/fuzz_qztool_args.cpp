#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/qztool_run.h"

// Runs qztool on a command line made of the input's lines, the first being the command. The commands
// run for real on two small recordings in a scratch folder that is the working directory; anything
// they write there is removed after each input.
namespace {

namespace fs = std::filesystem;

const char* const kFixtures[] = {"a.qsn", "b.xtf"};

// Arguments holding a '/' could name files outside the scratch folder, and synth, render, print or
// mosaic with large numbers legitimately take seconds and hundreds of megabytes; those inputs are not run.
// The parsing of large numbers is still reached through every other command.
bool Runnable(const std::vector<std::string>& args) {
  const bool costly = !args.empty() && (args[0] == "synth" || args[0] == "render" || args[0] == "print" ||
                                        args[0] == "mosaic");
  for (const std::string& arg : args) {
    if (arg.find('/') != std::string::npos) return false;
    // A synthesised survey writes several full-size recordings and a GeoPackage: seconds per input.
    if (args[0] == "synth" && arg == "--survey") return false;
    // A fine mosaic resolution is a decimal fraction the digit count below would not see.
    if (costly && arg.find("--resolution") != std::string::npos) return false;
    if (args[0] == "synth")
      for (const char* fixture : kFixtures)
        if (arg == fixture) return false;
    if (!costly) continue;
    long long value = 0;
    for (char c : arg) {
      if (c >= '0' && c <= '9') {
        value = value * 10 + (c - '0');
        if (value > 512) return false;
      } else {
        value = 0;
      }
    }
  }
  return true;
}

void RemoveOutputs() {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(".", ec)) {
    const std::string name = entry.path().filename().string();
    if (name != kFixtures[0] && name != kFixtures[1]) fs::remove_all(entry.path(), ec);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const fs::path scratch = fs::path(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") /
                           ("qz_fuzz_qztool_" + std::to_string(::getpid()));
  fs::create_directories(scratch);
  fs::current_path(scratch);
  static const fs::path removed = scratch;
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(removed, ec);
  });
  RunQztool({"synth", kFixtures[0], "--lines", "30", "--samples", "40", "--seed", "3"});
  RunQztool(
      {"synth", kFixtures[1], "--lines", "30", "--samples", "40", "--frequencies", "2", "--bits", "16"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n')
      args.emplace_back();
    else
      args.back().push_back(static_cast<char>(data[i]));
  }
  if (!Runnable(args)) return 0;
  const int status = RunQztool(args);
  RemoveOutputs();
  // Every command line ends in one of the three documented exit statuses.
  if (status < 0 || status > 2) __builtin_trap();
  return 0;
}
