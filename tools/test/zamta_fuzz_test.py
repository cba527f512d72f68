#!/usr/bin/env python3
"""The fuzz pass of tools/zamta on a small tree: a target without seeds fails it; and every
target of the real tree has seeds."""

import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def write(path, text, executable=False):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    if executable:
        os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)


class FuzzPass(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="zamta-fuzz-pass-")
        os.makedirs(os.path.join(self.root, "tools"))
        shutil.copy(os.path.join(TOP, "tools", "zamta"), os.path.join(self.root, "tools", "zamta"))
        # Stand-ins for the build and the package check: nothing to build, everything installed.
        self.bin = os.path.join(self.root, "fakebin")
        write(os.path.join(self.bin, "cmake"), "#!/bin/sh\nexit 0\n", executable=True)
        write(os.path.join(self.bin, "dpkg-query"), "#!/bin/sh\necho 'install ok installed'\n", executable=True)
        self.runs = os.path.join(self.root, "runs")
        os.makedirs(self.runs)

    def tearDown(self):
        shutil.rmtree(self.root)

    def target(self, name, seeds, build="fuzz"):
        """A target that notes its arguments and passes; seeds: None for no folder, else files."""
        write(os.path.join(self.root, "build", build, "fuzz", name),
              f'#!/bin/sh\necho "$@" > "{self.runs}/{name}"\nexit 0\n', executable=True)
        if seeds is not None:
            folder = os.path.join(self.root, "fuzz", "corpus", name)
            os.makedirs(folder, exist_ok=True)
            for i, data in enumerate(seeds):
                write(os.path.join(folder, f"seed{i}"), data)

    def run_pass(self, command="fuzz"):
        env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ.get("PATH", ""), ZAMTA_JOBS="2")
        for name in ("ZAMTA_FUZZ_TARGETS", "ZAMTA_FUZZ_SECONDS", "ZAMTA_FUZZ_RUNS"):
            env.pop(name, None)
        return subprocess.run([os.path.join(self.root, "tools", "zamta"), command], cwd=self.root, env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=120)

    def test_a_target_without_seeds_fails_the_pass(self):
        self.target("FuzzSeeded", ["valid input"])
        self.target("FuzzMissing", None)
        self.target("FuzzEmpty", [])
        result = self.run_pass()
        self.assertNotEqual(result.returncode, 0, result.stdout)
        self.assertIn("fuzz target failed: FuzzMissing", result.stdout)
        self.assertIn("fuzz target failed: FuzzEmpty", result.stdout)
        self.assertIn("no seed corpus in fuzz/corpus/FuzzMissing", result.stdout)
        self.assertNotIn("fuzz target failed: FuzzSeeded", result.stdout)
        self.assertIn("fuzz: 1 passed, 2 failed", result.stdout)
        # The seeded one ran from its seeds; the others did not run, and no folder was made for them.
        with open(os.path.join(self.runs, "FuzzSeeded"), encoding="utf-8") as f:
            self.assertIn("fuzz/corpus/FuzzSeeded", f.read())
        self.assertFalse(os.path.exists(os.path.join(self.runs, "FuzzMissing")))
        self.assertFalse(os.path.exists(os.path.join(self.runs, "FuzzEmpty")))
        self.assertFalse(os.path.exists(os.path.join(self.root, "fuzz", "corpus", "FuzzMissing")))

    def test_targets_with_seeds_pass(self):
        self.target("FuzzOne", ["a"])
        self.target("FuzzTwo", ["b", "c"])
        result = self.run_pass()
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertIn("fuzz: 2 passed, 0 failed", result.stdout)

    def test_the_test_command_fuzzes_with_the_sanitizer_builds_targets(self):
        # cmake and ctest note their arguments; the Flash player's web build is in place.
        calls = os.path.join(self.root, "calls")
        for tool in ("cmake", "ctest"):
            write(os.path.join(self.bin, tool), f'#!/bin/sh\necho {tool} "$@" >> "{calls}"\nexit 0\n',
                  executable=True)
        write(os.path.join(self.root, "tools", "ruffle", "package-lock.json"), "{}\n")
        write(os.path.join(self.root, "build", "resources", "ruffle", "ruffle.js"), "\n")
        write(os.path.join(self.root, "build", "resources", "ruffle", ".package-lock.json"), "{}\n")
        self.target("FuzzOne", ["a"], build="asan")
        result = self.run_pass("test")
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertIn("fuzz: 1 passed, 0 failed", result.stdout)
        with open(os.path.join(self.runs, "FuzzOne"), encoding="utf-8") as f:
            arguments = f.read().split()
        self.assertIn("-runs=10000", arguments)
        self.assertIn("-seed=1", arguments)
        with open(calls, encoding="utf-8") as f:
            lines = f.read().splitlines()
        # The three test builds, each checked, with the library sources in batches and precompiled
        # standard headers; no build of its own for the fuzz pass.
        self.assertEqual([l for l in lines if l.startswith("cmake --preset")],
                         ["cmake --preset %s -DZAMTA_LIBRARY_BATCH_SIZE=8 -DZAMTA_LIBRARY_PCH=ON" % p
                          for p in ("plain", "asan", "tsan")])
        self.assertEqual([l.split()[2] for l in lines if l.startswith("ctest")], ["plain", "asan", "tsan"])
        self.assertFalse(os.path.exists(os.path.join(self.root, "build", "fuzz")))


class TreeCorpora(unittest.TestCase):
    def test_every_target_has_seeds(self):
        with open(os.path.join(TOP, "fuzz", "CMakeLists.txt"), encoding="utf-8") as f:
            targets = set(re.findall(r"^\s*zamta_fuzz_target\((Fuzz\w+)", f.read(), re.M))
        self.assertGreater(len(targets), 40)
        def seeded(target):
            folder = os.path.join(TOP, "fuzz", "corpus", target)
            return os.path.isdir(folder) and len(os.listdir(folder)) > 0

        missing = [t for t in sorted(targets) if not seeded(t)]
        self.assertEqual(missing, [])


if __name__ == "__main__":
    unittest.main()
