#!/bin/sh
# Reports the verdict of one GoogleTest case of the sanitizer build, which tools/run_test_cases.py
# filed when the case's program ran (the case's CTest test; see cmake/ZamtaCaseTests.cmake).
# Usage: case_verdict.sh VERDICT_FILE CASE PROGRAM_TEST
if [ ! -f "$1" ]; then
  echo "[  FAILED  ] $2: no verdict, the run of $3 did not finish (see its output)"
  exit 1
fi
read -r verdict < "$1"
case "$verdict" in
  passed) echo "[       OK ] $2" ;;
  skipped) echo "[  SKIPPED ] $2" ;;
  *)
    echo "[  FAILED  ] $2"
    tail -n +2 "$1"
    exit 1
    ;;
esac
