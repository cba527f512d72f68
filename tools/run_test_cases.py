#!/usr/bin/env python3
"""Runs a GoogleTest program once and files the verdict of each of its cases.

Usage: run_test_cases.py PROGRAM VERDICTS_DIR

The sanitizer build runs each test program in one process (a process per case would cost more
than most cases) and registers every case as a CTest test of its own that reads its verdict from
VERDICTS_DIR (tools/case_verdict.sh), so that a skipped case shows as skipped.

VERDICTS_DIR is emptied first, then holds report.json (the program's JSON report) and one file per
case, named after the case with "/" as "~": its first line "passed", "skipped" or "failed", then
the failure messages.

Exit status: 0 when the program passed, or when it failed only through failed cases (those fail as
their own tests); otherwise the program's status (a crash, a sanitizer report, leaks at exit, a
run that wrote no report), or 1.
"""

import json
import os
import shutil
import subprocess
import sys


def verdict_file(directory, name):
    return os.path.join(directory, name.replace("/", "~"))


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    program, directory = sys.argv[1], sys.argv[2]
    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(directory)
    report = os.path.join(directory, "report.json")
    status = subprocess.call([program, "--gtest_output=json:" + report])
    try:
        with open(report, encoding="utf-8") as f:
            data = json.load(f)
    except (OSError, ValueError) as e:
        print("run_test_cases: %s wrote no report (%s), status %d" % (program, e, status), file=sys.stderr)
        return status or 1
    failed = 0
    for suite in data.get("testsuites", []):
        for case in suite.get("testsuite", []):
            if case.get("status") == "NOTRUN":
                continue
            name = suite["name"] + "." + case["name"]
            failures = [f.get("failure", "") for f in case.get("failures", [])]
            if failures:
                verdict = "failed"
                failed += 1
            elif case.get("result") == "SKIPPED":
                verdict = "skipped"
            else:
                verdict = "passed"
            with open(verdict_file(directory, name), "w", encoding="utf-8") as f:
                f.write(verdict + "\n")
                for message in failures:
                    f.write(message + "\n")
    if status == 0:
        return 0
    if status == 1 and failed > 0:
        print("run_test_cases: %d failed case(s), each reported by its own test" % failed, file=sys.stderr)
        return 0
    return status


if __name__ == "__main__":
    sys.exit(main())
