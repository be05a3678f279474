#!/usr/bin/env bash
# Installs the Debian package as a user would, runs both programs from their installed place, and
# removes it again with whatever it brought in, so the machine is left as it was found.
#   scripts/package-check.sh quorvane-zt_VERSION_ARCH.deb
# Needs root (or sudo). Refuses to run when quorvane-zt is installed already: removing it afterwards
# would not leave the machine as it was.
set -euo pipefail
deb=$(realpath "$1")

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive

installed() { dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package}\n' 2>/dev/null | awk '$1 ~ /^.i/ {print $2}' | sort; }
if installed | grep -qx 'quorvane-zt\(:amd64\)\?'; then
  echo "package-check: quorvane-zt is installed already; remove it first" >&2
  exit 1
fi

before=$(mktemp)
work=$(mktemp -d)
installed >"$before"
cleanup() {
  "${sudo_cmd[@]}" apt-get remove --purge -y -q quorvane-zt >/dev/null || true
  # Whatever the install pulled in goes too, and nothing else.
  local added
  added=$(installed | comm -13 "$before" -)
  if [ -n "$added" ]; then
    # shellcheck disable=SC2086
    "${sudo_cmd[@]}" apt-get remove --purge -y -q $added >/dev/null
  fi
  if [ -n "$(installed | comm -3 "$before" -)" ]; then
    echo "package-check: the installed packages differ from before:" >&2
    installed | comm -3 "$before" - >&2
    exit 1
  fi
  rm -rf "$before" "$work"
}
trap cleanup EXIT

"${sudo_cmd[@]}" apt-get install -y -q "$deb" >/dev/null
echo "package-check: installed $(dpkg-query -W -f='${Package} ${Version}' quorvane-zt)"

# Both programs from where the package put them, not from a build tree.
/usr/bin/qztool --version
/usr/bin/quorvane-zt --version
/usr/bin/qztool synth "$work/check.xtf" --lines 300 --samples 200 --bits 16 >/dev/null
/usr/bin/qztool info "$work/check.xtf"
for f in /usr/share/man/man1/qztool.1.gz /usr/share/man/man1/quorvane-zt.1.gz \
  /usr/share/bash-completion/completions/qztool /usr/share/applications/quorvane-zt.desktop \
  /usr/share/icons/hicolor/scalable/apps/quorvane-zt.svg /usr/share/mime/packages/quorvane-zt.xml; do
  [ -f "$f" ] || { echo "package-check: $f is missing" >&2; exit 1; }
done
# `man qztool` shows a heading for every command the installed program lists.
manual=$(MANWIDTH=100 man -P cat qztool 2>/dev/null)
for command in $(/usr/bin/qztool --help | sed -n '/^commands:/,/^$/s/^  \([a-z]*\) .*/\1/p'); do
  grep -qx "   $command" <<<"$manual" || { echo "package-check: man qztool shows no $command" >&2; exit 1; }
done
echo "package-check: man qztool shows $(/usr/bin/qztool --help | sed -n '/^commands:/,/^$/p' | grep -c '^  ') commands"

# The viewer opens the recording offscreen and keeps running until it is stopped: it ran if it was
# still running after five seconds (status 124 from timeout), not if it ended on its own.
status=0
QT_QPA_PLATFORM=offscreen HOME=$work timeout 5 /usr/bin/quorvane-zt "$work/check.xtf" </dev/null || status=$?
if [ "$status" -ne 124 ]; then
  echo "package-check: the viewer ended with status $status instead of running" >&2
  exit 1
fi
echo "package-check: the viewer ran offscreen for 5 s"
