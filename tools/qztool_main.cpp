// qztool: look inside recordings, export waterfall images and synthesise recordings from the shell.
#include "base/open_files.h"
#include "tools/qztool_run.h"

int main(int argc, char** argv) {
  RaiseOpenFileLimit();  // a survey holds every recording open
  return RunQztool(std::vector<std::string>(argv + 1, argv + argc));
}
