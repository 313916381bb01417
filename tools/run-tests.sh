#!/bin/sh
# Runs the tests of a build folder and shows what matters: failures with their
# output, and the summary. The lines of tests that start and pass are left out.
#
#   tools/run-tests.sh BUILD_DIR JOBS
set -eu
build="$1"
jobs="${2:-2}"
status=$(mktemp)
trap 'rm -f "$status"' EXIT
echo "Testing $build"
{
    rc=0
    (cd "$build" && ctest --output-on-failure -j "$jobs") || rc=$?
    echo "$rc" > "$status"
} 2>&1 | grep -Ev '^ *Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* +Passed +[0-9.]+ sec$|^Test project |^$' || true
exit "$(cat "$status")"
