#!/usr/bin/env bash
# Installs what is needed, builds Kelvo and its tests, and runs them with CTest.
# A temporary PostgreSQL cluster is started for the tests that reach a database server.
# The one argument names the CMake preset: default (the plain build, when none is given) or asan
# (the same suite under AddressSanitizer and UndefinedBehaviorSanitizer, in build-asan).
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
bash scripts/install-deps.sh
cmake --preset "$preset"
cmake --build --preset "$preset"
# Nothing of the build may come from outside the checkout and the system's packages.
build_dir=build
if [ "$preset" != default ]; then build_dir=build-$preset; fi
bash scripts/check-build-inputs.sh "$build_dir"
source scripts/pg-test-cluster.sh
pg_test_cluster_start
trap pg_test_cluster_stop EXIT
ctest --preset "$preset"
