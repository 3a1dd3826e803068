#!/bin/sh
# Runs one test program with a settings folder of its own, so that a test writing the settings
# profile never races with a test reading it while ctest runs them side by side, and a socket
# folder of its own.
home=$(mktemp -d "${TMPDIR:-/tmp}/kelvo-test-home.XXXXXX") || exit 1
HOME="$home"
XDG_CONFIG_HOME="$home/.config"
# The shell channel's socket too: a test program never hands its files to another one.
XDG_RUNTIME_DIR="$home/run"
mkdir -m 700 "$XDG_RUNTIME_DIR" || exit 1
# And temporary files: tests that name a fixed folder under the temporary directory do not meet
# the same test running beside them.
TMPDIR="$home/tmp"
mkdir -m 700 "$TMPDIR" || exit 1
export HOME XDG_CONFIG_HOME XDG_RUNTIME_DIR TMPDIR
"$@"
rc=$?
rm -rf "$home"
exit $rc
