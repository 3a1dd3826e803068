#!/usr/bin/env bash
# Builds a one-object project twice and runs scripts/check-build-inputs.sh on each build: once
# with a source that includes a header by an absolute path outside the project (the check must
# fail and name that header), once with the header inside the project (the check must pass).
set -euo pipefail
check=$(realpath -e "$(dirname "$0")/../../scripts/check-build-inputs.sh")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

make_project() { # make_project DIR INCLUDE
  mkdir -p "$1"
  cat >"$1/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(one_object CXX)
add_library(one_object OBJECT one.cpp)
CMAKE
  printf '#include "%s"\nint one() { return ONE; }\n' "$2" >"$1/one.cpp"
}

fail() { echo "FAIL: $*" >&2; exit 1; }

# A header in the temporary folder, beside nothing of the project.
mkdir -p "$scratch/elsewhere"
echo '#define ONE 1' >"$scratch/elsewhere/timing.h"
make_project "$scratch/outside" "$scratch/elsewhere/timing.h"
cmake -S "$scratch/outside" -B "$scratch/outside/build" -G Ninja >/dev/null
ninja -C "$scratch/outside/build" >/dev/null
if output=$("$check" "$scratch/outside/build" "$scratch/outside" 2>&1); then
  fail "the check passed a build that read $scratch/elsewhere/timing.h: $output"
fi
grep -qF "$scratch/elsewhere/timing.h" <<<"$output" || fail "the check did not name the header: $output"
grep -qF "one.cpp" <<<"$output" && fail "the check named a file of the project: $output"

# The same header inside the project.
make_project "$scratch/inside" "timing.h"
cp "$scratch/elsewhere/timing.h" "$scratch/inside/"
cmake -S "$scratch/inside" -B "$scratch/inside/build" -G Ninja >/dev/null
ninja -C "$scratch/inside/build" >/dev/null
output=$("$check" "$scratch/inside/build" "$scratch/inside" 2>&1) || fail "the check refused a clean build: $output"

# A folder that holds no build is refused with a reason, not passed.
if "$check" "$scratch/elsewhere" >/dev/null 2>&1; then fail "the check passed a folder with no build"; fi
echo "check-build-inputs: the outside header was named, the clean build passed"
