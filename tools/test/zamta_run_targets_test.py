#!/usr/bin/env python3
"""`tools/zamta run` builds the program and the local test world, and no test program, benchmark or
fuzz target: checked over the build's target graph (ninja's transitive inputs of its targets).
Arguments: the build folder and the ninja program."""
import os
import re
import subprocess
import sys
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "zamta")
BUILD, NINJA = sys.argv[1], sys.argv[2]
# Build products of a test, benchmark or fuzz program: the program, or an object of it.
TEST_PRODUCT = re.compile(r"(^|/)(Test|Bench|Fuzz)[A-Za-z0-9_]*(\.dir/|$)")


def run_targets():
    with open(SCRIPT, encoding="utf-8") as f:
        m = re.search(r"^run_targets=\(([^)]*)\)", f.read(), re.M)
    return m.group(1).split() if m else []


def inputs(targets):
    out = subprocess.run([NINJA, "-C", BUILD, "-t", "inputs", *targets], check=True, capture_output=True,
                         text=True, timeout=120).stdout
    return [line.strip("'") for line in out.split("\n") if line]


class RunTargets(unittest.TestCase):
    def test_the_run_builds_the_program_and_the_world(self):
        targets = run_targets()
        self.assertTrue(targets, "no run_targets in tools/zamta")
        built = inputs(targets)
        # Their objects: the program's and the world's.
        self.assertTrue(any("/ZamtaStation.dir/" in p for p in built))
        self.assertTrue(any("/LocalWorld.dir/" in p for p in built))

    def test_the_run_builds_no_test_program(self):
        built = inputs(run_targets())
        self.assertTrue(built)
        self.assertEqual([p for p in built if TEST_PRODUCT.search(p)], [])

    def test_the_check_sees_a_test_program_in_a_target_that_has_one(self):
        built = inputs(["TestZamtaStationLocalWorld"])
        self.assertNotEqual([p for p in built if TEST_PRODUCT.search(p)], [])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
