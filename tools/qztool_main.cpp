// qztool: look inside recordings, export waterfall images and synthesise recordings from the shell.
#include "tools/qztool_run.h"

int main(int argc, char** argv) { return RunQztool(std::vector<std::string>(argv + 1, argv + argc)); }
