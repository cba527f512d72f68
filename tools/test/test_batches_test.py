#!/usr/bin/env python3
"""Tests of tools/test_batches.py on small fixture trees, with the compiler as the judge."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import test_batches  # noqa: E402

COMPILER = shutil.which("c++") or shutil.which("g++")


class Tree:
    def __init__(self, files):
        self.root = tempfile.mkdtemp(prefix="batches")
        for name, text in files.items():
            path = os.path.join(self.root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)

    def path(self, name):
        return os.path.join(self.root, name)

    def groups(self, names, size=8, library=False):
        scanner = test_batches.Scanner(self.root, library)
        found = test_batches.batches(scanner, [self.path(n) for n in names], size)
        return [sorted(os.path.relpath(p, self.root) for p, _ in g) for g in found]

    def renamed(self, names, size=8):
        """The library batches' members with the names their batch renames in each."""
        scanner = test_batches.Scanner(self.root, True)
        found = test_batches.batches(scanner, [self.path(n) for n in names], size)
        return [sorted((os.path.relpath(p, self.root), sorted(r)) for p, r in g) for g in found]

    @staticmethod
    def batch_text(members):
        """A batch as the build writes it: members are names or (name, names renamed in it)."""
        text = ""
        for member in members:
            name, renamed = (member, []) if isinstance(member, str) else member
            stem = os.path.splitext(os.path.basename(name))[0]
            text += "".join("#define %s %s_%s\n" % (r, r, stem) for r in renamed)
            text += '#include "%s"\n' % name
            text += "".join("#undef %s\n" % r for r in renamed)
        return text

    def compiles_together(self, names):
        batch = self.batch_text(names)
        result = subprocess.run([COMPILER, "-std=c++20", "-fsyntax-only", "-I", self.root, "-x", "c++", "-"],
                                input=batch, capture_output=True, text=True, cwd=self.root)
        return result.returncode == 0

    def result_of(self, batches, call):
        """What a program made of the given batches (each compiled as one source) prints for call."""
        objects = []
        for k, names in enumerate(batches):
            source = os.path.join(self.root, "batch%d.cpp" % k)
            with open(source, "w", encoding="utf-8") as f:
                f.write(self.batch_text(names))
            objects.append(source)
        main = os.path.join(self.root, "main.cpp")
        with open(main, "w", encoding="utf-8") as f:
            f.write("#include <cstdio>\nlong %s();\nint main() { std::printf(\"%%ld\", (long)%s()); }\n"
                    % (call, call))
        program = os.path.join(self.root, "program")
        subprocess.run([COMPILER, "-std=c++20", "-I", self.root, "-o", program, main] + objects,
                       check=True, capture_output=True, cwd=self.root)
        return subprocess.run([program], check=True, capture_output=True, text=True).stdout

    def remove(self):
        shutil.rmtree(self.root)


# Each case: two sources and whether they may share a batch.
PAIRS = [
    ("distinct helpers",
     "namespace { int Twice(int x) { return 2 * x; } }\nint A() { return Twice(1); }\n",
     "namespace { int Thrice(int x) { return 3 * x; } }\nint B() { return Thrice(1); }\n", True),
    ("the same anonymous helper",
     "namespace { int Twice(int x) { return 2 * x; } }\nint A() { return Twice(1); }\n",
     "namespace { int Twice(int x) { return x + x; } }\nint B() { return Twice(1); }\n", False),
    ("the same constant",
     "namespace {\nconstexpr int kJoints = 4;\n}\nint A() { return kJoints; }\n",
     "namespace {\nconstexpr int kJoints = 5;\n}\nint B() { return kJoints; }\n", False),
    ("the same recording struct",
     "namespace {\nstruct Recording { int calls = 0; };\n}\nint A() { return Recording{}.calls; }\n",
     "namespace {\nstruct Recording { int seen = 0; };\n}\nint B() { return Recording{}.seen; }\n", False),
    ("a static function",
     "static int Helper() { return 1; }\nint A() { return Helper(); }\n",
     "static int Helper() { return 2; }\nint B() { return Helper(); }\n", False),
    ("a template helper",
     "namespace {\ntemplate <typename T>\nT Id(T t) { return t; }\n}\nint A() { return Id(1); }\n",
     "namespace {\ntemplate <typename T>\nT Id(T t) { return t; }\n}\nint B() { return Id(2); }\n", False),
    ("a macro the other uses",
     "#define LIMIT 4\nint A() { return LIMIT; }\n",
     "int B() { int LIMIT = 3; return LIMIT; }\n", False),
    ("a lambda variable",
     "namespace {\nconst auto Square = [](int x) { return x * x; };\n}\nint A() { return Square(2); }\n",
     "namespace {\nconst auto Square = [](int x) { return x * x; };\n}\nint B() { return Square(3); }\n", False),
    ("a constant with braces",
     "namespace {\nstruct Codec { int n; };\nconst Codec kDeve{1};\n}\nint A() { return kDeve.n; }\n",
     "namespace {\nstruct Other { int n; };\nconst Other kDeve{2};\n}\nint B() { return kDeve.n; }\n", False),
    ("a constant after another in one declaration",
     "namespace {\nconstexpr int kUp = 1, kDown = 2;\n}\nint A() { return kUp + kDown; }\n",
     "namespace {\nconstexpr int kDown = 3;\n}\nint B() { return kDown; }\n", False),
    ("a type alias",
     "namespace {\nusing Bytes = int;\n}\nBytes A() { return 1; }\n",
     "namespace {\nusing Bytes = long;\n}\nBytes B() { return 1; }\n", False),
    ("names in comments and strings only",
     "// Twice is documented here\nconst char* A() { return \"Twice\"; }\n",
     "namespace { int Twice(int x) { return 2 * x; } }\nint B() { return Twice(1); }\n", True),
]


@unittest.skipUnless(COMPILER, "no C++ compiler")
class PairTest(unittest.TestCase):
    def test_pairs(self):
        for name, a, b, together in PAIRS:
            with self.subTest(name):
                tree = Tree({"t/a.cpp": a, "t/b.cpp": b})
                try:
                    groups = tree.groups(["t/a.cpp", "t/b.cpp"])
                    self.assertEqual(groups, [["t/a.cpp", "t/b.cpp"]] if together else [])
                    # The compiler agrees where the pair clashes; where batched, they compile.
                    self.assertEqual(tree.compiles_together(["t/a.cpp", "t/b.cpp"]), together)
                finally:
                    tree.remove()


@unittest.skipUnless(COMPILER, "no C++ compiler")
class BatchTest(unittest.TestCase):
    def test_a_support_header_name_keeps_the_sources_apart(self):
        # b's header defines Wide; a's own Wide would make b's calls ambiguous after a.
        tree = Tree({
            "TestSupport/Text.h": "#pragma once\n#include <string>\n"
                                  "inline std::string Wide(const char* s) { return s; }\n",
            "t/a.cpp": "#include <string>\nnamespace { std::string Wide(const char* s) { return s; } }\n"
                       "std::string A() { return Wide(\"a\"); }\n",
            "t/b.cpp": "#include \"TestSupport/Text.h\"\nstd::string B() { return Wide(\"b\"); }\n",
            "t/c.cpp": "#include \"TestSupport/Text.h\"\nstd::string C() { return Wide(\"c\"); }\n",
        })
        try:
            self.assertFalse(tree.compiles_together(["t/a.cpp", "t/b.cpp"]))
            groups = tree.groups(["t/a.cpp", "t/b.cpp", "t/c.cpp"])
            self.assertEqual(groups, [["t/b.cpp", "t/c.cpp"]])
            self.assertTrue(tree.compiles_together(groups[0]))
        finally:
            tree.remove()

    def test_a_helper_named_like_a_library_function_the_other_calls_keeps_them_apart(self):
        tree = Tree({
            "Lib/Text/Text.h": "#pragma once\n#include <string>\n"
                               "inline std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }\n",
            "t/a.cpp": "#include <string>\nnamespace { std::string Narrow(const std::u16string&) { return {}; } }\n"
                       "std::string A() { return Narrow(u\"a\"); }\n",
            "t/b.cpp": "#include \"Lib/Text/Text.h\"\nstd::string B() { return Narrow(u\"b\"); }\n",
        })
        try:
            self.assertFalse(tree.compiles_together(["t/a.cpp", "t/b.cpp"]))
            self.assertEqual(tree.groups(["t/a.cpp", "t/b.cpp"]), [])
        finally:
            tree.remove()

    def test_two_support_headers_defining_one_name_keep_their_users_apart(self):
        tree = Tree({
            "Lib/X/test/One.h": "#pragma once\n#include <string>\ninline std::string Narrow(int) { return \"1\"; }\n",
            "Lib/X/test/Two.h": "#pragma once\n#include <string>\ninline std::string Narrow(int) { return \"2\"; }\n",
            "Lib/X/test/a.cpp": "#include \"One.h\"\nstd::string A() { return Narrow(1); }\n",
            "Lib/X/test/b.cpp": "#include \"Two.h\"\nstd::string B() { return Narrow(2); }\n",
            "Lib/X/test/c.cpp": "#include \"One.h\"\nstd::string C() { return Narrow(3); }\n",
        })
        try:
            self.assertFalse(tree.compiles_together(["Lib/X/test/a.cpp", "Lib/X/test/b.cpp"]))
            groups = tree.groups(["Lib/X/test/a.cpp", "Lib/X/test/b.cpp", "Lib/X/test/c.cpp"])
            self.assertEqual(groups, [["Lib/X/test/a.cpp", "Lib/X/test/c.cpp"]])
            self.assertTrue(tree.compiles_together(groups[0]))
        finally:
            tree.remove()

    def test_a_macro_defined_before_an_include_stays_alone(self):
        tree = Tree({
            "TestSupport/Mode.h": "#pragma once\n#ifdef FAST\nint Mode() { return 1; }\n#else\n"
                                  "int Mode() { return 0; }\n#endif\n",
            "t/a.cpp": "#define FAST\n#include \"TestSupport/Mode.h\"\nint A() { return Mode(); }\n",
            "t/b.cpp": "#include \"TestSupport/Mode.h\"\nint B() { return Mode(); }\n",
            "t/c.cpp": "int C() { return 3; }\n",
        })
        try:
            self.assertEqual(tree.groups(["t/a.cpp", "t/b.cpp", "t/c.cpp"]), [["t/b.cpp", "t/c.cpp"]])
        finally:
            tree.remove()

    def test_batches_hold_at_most_the_size_and_every_source_once(self):
        files = {"t/s%02d.cpp" % i: "namespace { int Local() { return %d; } }\nint S%d() { return Local(); }\n"
                 % (i, i) for i in range(6)}
        files.update({"t/u%02d.cpp" % i: "int U%d() { return %d; }\n" % (i, i) for i in range(7)})
        tree = Tree(files)
        try:
            groups = tree.groups(sorted(files), size=3)
            members = [m for g in groups for m in g]
            self.assertEqual(len(members), len(set(members)))
            self.assertTrue(all(2 <= len(g) <= 3 for g in groups))
            for g in groups:
                self.assertLessEqual(sum(m.startswith("t/s") for m in g), 1)
                self.assertTrue(tree.compiles_together(g), g)
            # Every source whose names meet no other's is batched.
            self.assertTrue(all(("t/u%02d.cpp" % i) in members for i in range(7)))
        finally:
            tree.remove()

    def test_a_source_not_made_yet_stays_alone(self):
        tree = Tree({"t/a.cpp": "int A() { return 1; }\n", "t/b.cpp": "int B() { return 2; }\n"})
        try:
            self.assertEqual(tree.groups(["t/a.cpp", "t/b.cpp", "t/generated.cpp"]), [["t/a.cpp", "t/b.cpp"]])
        finally:
            tree.remove()

    def test_gtest_cases_do_not_count_as_names(self):
        tree = Tree({
            "t/a.cpp": "#define TEST(s, n) void s##_##n()\nTEST(Suite, One) {}\n",
            "t/b.cpp": "int Two() { return 2; }\n",
        })
        try:
            # a defines a macro: b does not use it, and the TEST line itself declares nothing shared.
            self.assertEqual(tree.groups(["t/a.cpp", "t/b.cpp"]), [["t/a.cpp", "t/b.cpp"]])
        finally:
            tree.remove()


@unittest.skipUnless(COMPILER, "no C++ compiler")
class LibraryBatchTest(unittest.TestCase):
    def test_a_name_of_the_modules_own_header_keeps_the_sources_apart(self):
        # b's module header declares Scale, which a defines as its own helper.
        tree = Tree({
            "Lib/M/Scale.h": "#pragma once\nint Scale(int x);\ninline long Twice(int x) { return Scale(x) * 2; }\n",
            "Lib/M/a.cpp": "static int Scale(int x) { return x + 1; }\nint A() { return Scale(1); }\n",
            "Lib/M/b.cpp": "#include \"Scale.h\"\nlong B() { return Twice(2); }\n",
            "Lib/M/c.cpp": "#include \"Scale.h\"\nint Scale(int x) { return 3 * x; }\n",
        })
        try:
            names = ["Lib/M/a.cpp", "Lib/M/b.cpp", "Lib/M/c.cpp"]
            # Batched after a, b's Twice calls a's helper (silently: it compiles).
            self.assertEqual(tree.result_of([["Lib/M/a.cpp"], ["Lib/M/b.cpp"], ["Lib/M/c.cpp"]], "B"), "12")
            self.assertEqual(tree.result_of([["Lib/M/a.cpp", "Lib/M/b.cpp"], ["Lib/M/c.cpp"]], "B"), "6")
            # a's helper is renamed in the batch, so that b's Twice finds c's Scale again.
            groups = tree.renamed(names)
            self.assertEqual(groups, [[("Lib/M/a.cpp", ["Scale"]), ("Lib/M/b.cpp", []), ("Lib/M/c.cpp", [])]])
            self.assertEqual(tree.result_of(groups, "B"), "12")
            self.assertEqual(tree.result_of(groups, "A"), "2")
            # A test program's headers beside its sources are not read: there the pair would meet.
            self.assertEqual(tree.groups(names[:2]), [names[:2]])
        finally:
            tree.remove()

    def test_a_using_directive_at_file_scope_stays_alone(self):
        tree = Tree({
            "Lib/M/a.cpp": "#include <string>\nusing namespace std;\nint A() { return 1; }\n",
            "Lib/M/b.cpp": "namespace { struct string { int n = 2; }; }\nint B() { return string{}.n; }\n",
            "Lib/M/c.cpp": "namespace M { using namespace std; }\nint C() { return 3; }\n",
            "Lib/M/d.cpp": "int D() { using namespace std; return 4; }\n",
        })
        try:
            self.assertFalse(tree.compiles_together(["Lib/M/a.cpp", "Lib/M/b.cpp"]))
            names = ["Lib/M/a.cpp", "Lib/M/b.cpp", "Lib/M/c.cpp", "Lib/M/d.cpp"]
            # A directive inside a function reaches no other source.
            self.assertEqual(tree.groups(names, library=True), [["Lib/M/b.cpp", "Lib/M/d.cpp"]])
        finally:
            tree.remove()

    def test_a_pragma_stays_alone(self):
        tree = Tree({
            "Lib/M/a.cpp": "#pragma pack(push, 1)\nstruct PackedA { char c; int i; };\nint A() { return sizeof(PackedA); }\n",
            "Lib/M/b.cpp": "struct PlainB { char c; int i; };\nstatic_assert(sizeof(PlainB) == 2 * sizeof(int));\n",
            "Lib/M/c.cpp": "#pragma once\nint C() { return 3; }\n",
        })
        try:
            self.assertFalse(tree.compiles_together(["Lib/M/a.cpp", "Lib/M/b.cpp"]))
            names = ["Lib/M/a.cpp", "Lib/M/b.cpp", "Lib/M/c.cpp"]
            self.assertEqual(tree.groups(names, library=True), [["Lib/M/b.cpp", "Lib/M/c.cpp"]])
        finally:
            tree.remove()

    def test_a_library_source_defining_a_macro_stays_alone(self):
        tree = Tree({
            "Lib/M/a.cpp": "struct State { int current; };\n#define next(s) ((s)->current += 1)\n"
                           "int A() { State s{1}; return next(&s); }\n",
            "Lib/M/b.cpp": "#include <algorithm>\n#include <vector>\n"
                           "int B() { std::vector<int> v{3, 1}; std::ranges::sort(v); return v[0]; }\n",
            "Lib/M/c.cpp": "int C() { return 3; }\n",
        })
        try:
            # The macro breaks the library header b includes after it.
            self.assertFalse(tree.compiles_together(["Lib/M/a.cpp", "Lib/M/b.cpp"]))
            names = ["Lib/M/a.cpp", "Lib/M/b.cpp", "Lib/M/c.cpp"]
            self.assertEqual(tree.groups(names, library=True), [["Lib/M/b.cpp", "Lib/M/c.cpp"]])
        finally:
            tree.remove()

    def test_a_function_its_module_header_declares_meets_its_callers_and_an_undeclared_one_does_not(self):
        tree = Tree({
            "Lib/M/Scale.h": "#pragma once\nint Scale(int x);\n",
            "Lib/M/Offset.h": "#pragma once\nlong Offset(long x);\n",
            "Lib/M/a.cpp": "#include \"Scale.h\"\nint Scale(int x) { return 3 * x; }\n",
            "Lib/M/b.cpp": "#include \"Scale.h\"\nlong B() { return Scale(2); }\n",
            # d's Offset is declared by no header: after d, e's call would find it.
            "Lib/M/d.cpp": "int Offset(int x) { return x + 1; }\nint D() { return Offset(1); }\n",
            "Lib/M/e.cpp": "#include \"Offset.h\"\nlong E() { return Offset(1); }\n",
            "Lib/M/f.cpp": "#include \"Offset.h\"\nlong Offset(long x) { return x + 100; }\n",
        })
        try:
            m = "Lib/M/%s.cpp"
            self.assertEqual(tree.result_of([[m % "a", m % "b"]], "B"), "6")
            self.assertEqual(tree.result_of([[m % "d"], [m % "e"], [m % "f"]], "E"), "101")
            self.assertEqual(tree.result_of([[m % "d", m % "e"], [m % "f"]], "E"), "2")
            groups = tree.groups([m % n for n in "abdef"], library=True)
            self.assertEqual(groups, [[m % "a", m % "b", m % "d"], [m % "e", m % "f"]])
            self.assertEqual(tree.result_of(groups, "E"), "101")
            self.assertEqual(tree.result_of(groups, "B"), "6")
        finally:
            tree.remove()

    def test_each_sources_own_log_handle_is_renamed_in_its_batch(self):
        tree = Tree({
            "Lib/M/Shared.h": "#pragma once\nextern int sLog;\n",
            "Lib/M/a.cpp": "namespace {\nint sLog = 1;\n}\nint A() { return sLog; }\n",
            "Lib/M/b.cpp": "static int sLog = 2;\nint B() { return sLog; }\n",
            # c uses the module's shared handle: nothing of it is renamed.
            "Lib/M/c.cpp": "#include \"Shared.h\"\nint sLog = 3;\nint C() { return sLog; }\n",
            "Lib/M/d.cpp": "#include \"Shared.h\"\nint D() { return sLog + 10; }\n",
        })
        try:
            m = "Lib/M/%s.cpp"
            self.assertFalse(tree.compiles_together([m % "a", m % "b"]))
            groups = tree.renamed([m % n for n in "abcd"])
            self.assertEqual(groups, [[(m % "a", ["sLog"]), (m % "b", ["sLog"]), (m % "c", []), (m % "d", [])]])
            for call, value in (("A", "1"), ("B", "2"), ("C", "3"), ("D", "13")):
                self.assertEqual(tree.result_of(groups, call), value, call)
            # A test program's sources are not renamed: there the two stay apart.
            self.assertEqual(tree.groups([m % "a", m % "b"]), [])
        finally:
            tree.remove()

    def test_forward_declarations_and_export_macros_in_two_headers_do_not_keep_their_users_apart(self):
        tree = Tree({
            "Lib/M/Api.h": "#pragma once\n#define M_API\nclass Env;\n",
            "Lib/M/One.h": "#pragma once\n#include \"Api.h\"\nclass Env;\nclass M_API One { public: int n = 1; };\n",
            "Lib/M/Two.h": "#pragma once\n#include \"Api.h\"\nclass Env;\nclass M_API Two { public: int n = 2; };\n",
            "Lib/M/Three.h": "#pragma once\nclass One { public: int n = 3; };\n",
            "Lib/M/a.cpp": "#include \"One.h\"\nint A(Env*) { return One{}.n; }\n",
            "Lib/M/b.cpp": "#include \"Two.h\"\nint B(Env*) { return Two{}.n; }\n",
            "Lib/M/c.cpp": "#include \"Three.h\"\nint C() { return One{}.n; }\n",
        })
        try:
            m = "Lib/M/%s.cpp"
            # Three.h defines the class One.h defines: c stays apart from a.
            self.assertFalse(tree.compiles_together([m % "a", m % "c"]))
            groups = tree.groups([m % n for n in "abc"], library=True)
            self.assertEqual(groups, [[m % "a", m % "b"]])
            self.assertTrue(tree.compiles_together(groups[0]))
        finally:
            tree.remove()

    def test_a_prefixed_character_literal_does_not_end_a_function_early(self):
        tree = Tree({
            "Lib/M/a.cpp": "int Underscores(const char16_t* p)\n{\n    int n = 0;\n"
                           "    if (*p != u'_') {\n        n = 1'000;\n    }\n    if (n) return 2;\n    return n;\n}\n",
            "Lib/M/b.cpp": "namespace {\nint Twice(int x) { if (x) return 2 * x; return 0; }\n}\n"
                           "int B() { return Twice(1); }\n",
        })
        try:
            names = ["Lib/M/a.cpp", "Lib/M/b.cpp"]
            self.assertEqual(test_batches.declared(test_batches.TOKEN.findall(
                test_batches.strip(open(tree.path(names[0])).read())[0])), {"Underscores"})
            self.assertEqual(tree.groups(names, library=True), [names])
            self.assertTrue(tree.compiles_together(names))
        finally:
            tree.remove()
    def test_file_local_helpers_that_meet_are_renamed_in_their_batch(self):
        tree = Tree({
            "Lib/M/Tag.h": "#pragma once\n#define TAG(x) #x\n",
            "Lib/M/a.cpp": "namespace {\nlong Wide(int x) { return x + 1; }\n}\nlong A() { return Wide(1); }\n",
            "Lib/M/b.cpp": "static long Wide(int x) { return x + 2; }\nstatic const long kStep = 5;\n"
                           "long B() { return Wide(1) + kStep; }\n",
            "Lib/M/c.cpp": "namespace {\nconst long kStep = 7;\n}\nlong C() { return kStep; }\n",
            # Asks its function's name: nothing of it is renamed.
            "Lib/M/d.cpp": "static long Wide(int) { return sizeof(__func__); }\nlong D() { return Wide(1); }\n",
            # Its constant stands in a macro that makes text of it.
            "Lib/M/e.cpp": "#include \"Tag.h\"\nstatic const long kStep = 3;\n"
                           "long E() { return kStep + sizeof(TAG(kStep)); }\n",
            # A class of its own with a member of the name: not renamed.
            "Lib/M/f.cpp": "namespace {\nstruct S { long Wide() { return 4; } };\nlong Wide(int) { return 6; }\n}\n"
                           "long F() { return S{}.Wide() + Wide(0); }\n",
        })
        try:
            m = "Lib/M/%s.cpp"
            self.assertFalse(tree.compiles_together([m % "a", m % "b"]))
            groups = tree.renamed([m % n for n in "abcdef"])
            # d and f keep their Wide: f stays apart from d.
            self.assertEqual(groups, [[(m % "a", ["Wide"]), (m % "b", ["Wide", "kStep"]), (m % "c", ["kStep"]),
                                       (m % "d", []), (m % "e", [])]])
            groups.append([m % "f"])
            for call, value in (("A", "2"), ("B", "8"), ("C", "7"), ("D", "5"), ("E", "9"), ("F", "10")):
                self.assertEqual(tree.result_of(groups, call), value, call)
        finally:
            tree.remove()

    def test_members_defined_out_of_line_and_attributes_do_not_keep_sources_apart(self):
        tree = Tree({
            "Lib/M/Box.h": "#pragma once\nstruct Box { int n; bool operator==(const Box& o) const; void operator()(); };\n",
            "Lib/M/a.cpp": "#include \"Box.h\"\nbool Box::operator==(const Box& o) const { return n == o.n; }\n",
            "Lib/M/b.cpp": "#include \"Box.h\"\nvoid Box::operator()() { ++n; }\n"
                           "__attribute__((noinline)) int B() { Box b{1}; b(); return b == Box{2}; }\n",
        })
        try:
            m = "Lib/M/%s.cpp"
            groups = tree.groups([m % "a", m % "b"], library=True)
            self.assertEqual(groups, [[m % "a", m % "b"]])
            self.assertEqual(tree.result_of(groups, "B"), "1")
        finally:
            tree.remove()
    def test_headers_of_modules_without_sources_that_define_one_name_keep_their_users_apart(self):
        tree = Tree({
            "Lib/A/A.h": "#pragma once\nconstexpr long kNone = 0;\n",
            "Lib/B/B.h": "#pragma once\nconstexpr long kNone = 0;\n",
            "Lib/M/a.cpp": "#include \"A/A.h\"\nlong A() { return kNone + 1; }\n",
            "Lib/M/b.cpp": "#include \"B/B.h\"\nlong B() { return kNone + 2; }\n",
            "Lib/M/c.cpp": "long C() { return 3; }\n",
        })
        try:
            m = "Lib/M/%s.cpp"
            self.assertFalse(tree.compiles_together([m % "a", m % "b"]))
            scanner = test_batches.Scanner(tree.root, True)
            found = test_batches.batches(scanner, [tree.path(m % n) for n in "abc"], 8)
            groups = [sorted(os.path.relpath(p, tree.root) for p, _ in g) for g in found]
            self.assertEqual(groups, [[m % "a", m % "c"]])
        finally:
            tree.remove()

if __name__ == "__main__":
    unittest.main()
