#!/usr/bin/env bash
# Builds every libFuzzer target with clang and AddressSanitizer and runs each for a short fixed
# number of runs (at most a fixed number of seconds) from its seed folder fuzz/corpus/<name>/
# (when there is one).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${KELVO_FUZZ_RUNS:-20000}
# Large inputs run slowly under the sanitizer, so every target also stops after this many seconds.
seconds=${KELVO_FUZZ_SECONDS:-60}
cmake --preset fuzz
cmake --build --preset fuzz --target fuzz_all
bash scripts/check-build-inputs.sh build-fuzz
# Inputs up to 4 KiB, except where a reader's limits lie above that: the package targets (blocks
# of up to 65000 bytes, members of many blocks) and the binary-safe text decoder (a 64 KiB cap)
# take up to 1 MiB, with seeds near those limits.
max_len_of() {
  case "$1" in
    package_*|binary_text) echo 1048576 ;;
    *) echo 4096 ;;
  esac
}
shopt -s nullglob
for target in build-fuzz/bin/fuzz_*; do
  name=${target##*/fuzz_}
  seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  work=$(mktemp -d)
  max_len=$(max_len_of "$name")
  echo "fuzz $name: $runs runs or $seconds s, inputs up to $max_len bytes"
  "$target" -runs="$runs" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 "$work" \
    "${seeds[@]}" >"$work.log" 2>&1 || {
    tail -n 60 "$work.log"; echo "fuzz $name failed"; exit 1; }
  rm -rf "$work" "$work.log"
done
