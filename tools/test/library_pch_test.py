#!/usr/bin/env python3
"""Which library sources compile without the precompiled standard headers (cmake/ZamtaModule.cmake,
zamta_macro_before_include): the header comes before a source's first line, so a source that
defines, undefines or sets a pragma before one of its includes must compile without it."""
import os
import subprocess
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

SCRIPT = """include([==[%s]==])
zamta_macro_before_include(${CMAKE_ARGV3} early)
message("${early}")
""" % os.path.join(ROOT, "cmake", "ZamtaModule.cmake")


def macro_before_include(text):
    with tempfile.TemporaryDirectory() as folder:
        script = os.path.join(folder, "rule.cmake")
        with open(script, "w", encoding="utf-8") as f:
            f.write(SCRIPT)
        source = os.path.join(folder, "a.cpp")
        if text is not None:
            with open(source, "w", encoding="utf-8") as f:
                f.write(text)
        result = subprocess.run(["cmake", "-P", script, source], capture_output=True, text=True, check=True)
        return result.stderr.strip()


class MacroBeforeInclude(unittest.TestCase):
    def test_cases(self):
        cases = [
            ("a definition before an include", "#define _GLIBCXX_USE_CXX11_ABI 0\n#include <string>\n", "TRUE"),
            ("an indented definition", "  #  define WANT 1\n#include \"A/A.h\"\n", "TRUE"),
            ("an undefinition", "#undef NDEBUG\n#include <cassert>\n", "TRUE"),
            ("a packing pragma", "#pragma pack(push, 1)\n#include \"A/A.h\"\n#pragma pack(pop)\n", "TRUE"),
            ("a definition between includes", "#include <vector>\n#define N 3\n#include <array>\n", "TRUE"),
            ("definitions after the last include", "#include <vector>\n#include \"A/A.h\"\n#define N 3\n#undef N\n",
             "FALSE"),
            ("pragma once", "#pragma once\n#include <vector>\n", "FALSE"),
            ("no preprocessor lines", "int f() { return 1; }\n", "FALSE"),
            ("a source not generated yet", None, "FALSE"),
        ]
        for name, text, expected in cases:
            with self.subTest(name):
                self.assertEqual(macro_before_include(text), expected)


if __name__ == "__main__":
    unittest.main()
