#!/usr/bin/env bash
# qztool's bash completion, run as bash runs it on a Tab, against the built qztool:
#   completion_test.sh QZTOOL COMPLETION_SCRIPT
# Each case is the words after "qztool" (the last one being completed) and the sorted completions.
set -uo pipefail
qztool=$1
script=$2
if [ ! -f /usr/share/bash-completion/bash_completion ]; then
  echo "bash-completion is not installed (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
# shellcheck disable=SC1091
source /usr/share/bash-completion/bash_completion
# shellcheck disable=SC1090
source "$script"

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
touch line.xtf scan.qsn log.sl2 notes.txt page.png grid.pgm old.gpkg table.csv report.pdf
mkdir folder

complete_words() {
  COMP_WORDS=("$qztool" "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _qztool
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

failures=0
check() {
  local expected=$1
  shift
  local got
  got=$(complete_words "$@")
  if [ "$got" != "$expected" ]; then
    echo "qztool $* <Tab>: expected \"$expected\", got \"$got\"" >&2
    failures=$((failures + 1))
  fi
}

# The commands come from the program's own help.
commands=$("$qztool" --help | sed -n '/^commands:/,/^$/s/^  \([a-z]*\) .*/\1/p' | sort | tr '\n' ' ')
check "--help --version ${commands% }" ""
check "strip survey synth" s
# A recording where the command reads one: the six kinds and folders, nothing else.
check "folder line.xtf log.sl2 scan.qsn" info ""
check "folder line.xtf log.sl2 scan.qsn" synth ""
check "" position line.xtf ""
check "" measure line.xtf 10 -50 ""
# Options from the command's usage line, and --frequency, which every reading command takes.
check "--frequency --help --json" info line.xtf --
check "--brightness --colormap --contrast --epsg --first --frequency --gamma --gray --help --hide-water-column --jobs --kml --last --merge --normalise --overlap --part --resolution --survey" mosaic line.xtf --
check "mean nadir newest" mosaic line.xtf --overlap ""
check "folder line.xtf log.sl2 scan.qsn" mosaic line.xtf ""
check "--bits --falloff --frequencies --help --lines --lines-per-recording --origin --recordings --samples --seed --sides --survey --track" synth x.xtf --
# Values the usage names; the output's kinds after -o; colour map names, quoted where they hold a space.
check "dd ddm dms utm" position line.xtf 10 -50 --coords ""
check "A4 Letter" print line.xtf --page ""
check "16 32 8" synth x.xtf --bits ""
check "" synth x.xtf --lines ""
check "folder grid.pgm page.png" render line.xtf -o ""
check 'Golden Golden\ Sepia' print line.xtf --colormap Go
check "high low" info line.xtf --frequency ""
# A survey: the action, the survey file, then recordings (list takes none).
check "add create list" survey ""
check "--frequency --help --jobs --json" survey add old.gpkg --
check "folder old.gpkg" survey create ""
check "folder line.xtf log.sl2 scan.qsn" survey add old.gpkg ""
check "" survey list old.gpkg ""
# Contacts: the action, the survey, a recording to mark on; the outputs of export and report.
check "add export list report" contacts ""
check "folder old.gpkg" contacts add ""
check "folder line.xtf log.sl2 scan.qsn" contacts add old.gpkg ""
check "" contacts add old.gpkg line.xtf ""
check "" contacts add old.gpkg line.xtf 10 --name ""
check "" contacts list old.gpkg ""
check "folder old.gpkg report.pdf table.csv" contacts export old.gpkg -o ""
check "--box --class --colormap --confidence --frequency --help --json --name --notes" contacts add old.gpkg x.xtf 1 2 --

if [ "$failures" -ne 0 ]; then
  echo "$failures completion cases failed" >&2
  exit 1
fi
