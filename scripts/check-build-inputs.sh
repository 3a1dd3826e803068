#!/usr/bin/env bash
# check-build-inputs.sh BUILD_DIR [CHECKOUT]
#
# Lists every input of a finished Ninja build and fails, naming each one, when an input lies
# outside the checkout, the build folder and the system's own folders. A header left in the
# temporary folder or a tool in someone's home passes on the machine that has it and breaks every
# fresh clone; this makes such a build fail where it was made.
#
# The inputs are the files the compiler read (Ninja's recorded dependencies, `ninja -t deps`), the
# explicit inputs of every build statement (`ninja -t inputs`), and the files the CMake
# configuration read (the inputs of the build.ninja regeneration rule). CHECKOUT defaults to the
# checkout this script belongs to.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 BUILD_DIR [CHECKOUT]" >&2
  exit 2
fi
build_dir=$(realpath -e "$1")
checkout=$(realpath -e "${2:-$(dirname "$0")/..}")
if [ ! -f "$build_dir/build.ninja" ]; then
  echo "$0: $build_dir holds no Ninja build (no build.ninja)" >&2
  exit 2
fi

# Folders that belong to the system's packages. /usr/local and /opt hold what was installed by
# hand, so they count as outside.
system_dirs=(/usr /lib /lib32 /lib64 /libx32 /bin /sbin /etc /proc /dev)

list_inputs() {
  # Compiler dependencies: indented paths under each "target: #deps N" line.
  ninja -C "$build_dir" -t deps | sed -n 's/^    //p'
  # Explicit and implicit inputs of every target, and of the configuration step (CMakeLists.txt,
  # the toolchain's and the packages' CMake files).
  ninja -C "$build_dir" -t inputs
  ninja -C "$build_dir" -t query build.ninja | sed -n '/^  input:/,/^  outputs:/{s/^    \(|| \||\s\)\?//p}'
}

is_inside() {
  local path=$1 dir
  for dir in "$checkout" "$build_dir" "${system_dirs[@]}"; do
    case "$path" in "$dir" | "$dir"/*) return 0 ;; esac
  done
  return 1
}

outside=()
while IFS= read -r input; do
  [ -n "$input" ] || continue
  # Ninja prints phony names and relative paths; the latter are relative to the build folder.
  case "$input" in
    /*) path=$input ;;
    *) path=$build_dir/$input ;;
  esac
  path=$(realpath -m "$path")
  if ! is_inside "$path"; then outside+=("$path"); fi
done < <(list_inputs | sort -u)

if [ ${#outside[@]} -gt 0 ]; then
  echo "The build in $build_dir read files from outside the checkout and the system:" >&2
  printf '  %s\n' "${outside[@]}" | sort -u >&2
  exit 1
fi
echo "Every input of the build in $build_dir is in the checkout, the build folder or the system."
