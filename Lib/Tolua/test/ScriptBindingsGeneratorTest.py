#!/usr/bin/env python3
"""The binding generator refuses descriptions whose bindings could not be made safe or are unknown."""
import importlib.util
import os
import sys
import tempfile
import unittest

spec = importlib.util.spec_from_file_location("script_bindings", sys.argv[1])
generator = importlib.util.module_from_spec(spec)
spec.loader.exec_module(generator)


def parse(body):
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "Refused.bnd")
        with open(path, "w", encoding="utf-8") as f:
            f.write("package Refused level 1\n" + body + "\n")
        return generator.parse(path)


class Refusals(unittest.TestCase):
    CASES = [
        ("function void Fill(char* buffer)", "a writable 'char*' is not supported"),
        ("function void Fill(int n nonnull)", "only an object pointer or a text can be nonnull"),
        ("function void Fill(WChar* text nonnull)", "only an object pointer or a text can be nonnull"),
        ("class A\n  var const WChar* name readonly set Put\nend", "only a plain read-write field"),
        ("class A\n  var int slots[2] set Put\nend", "only a plain read-write field"),
        ("class A\n  static var int n set Put\nend", "only a plain read-write field"),
        ("class A\n  var const WChar* name\nend", "a text variable must be readonly"),
        ("class A : B\nend", "unknown base 'B' of A"),
        ("class A\n  var const char* names[2] readonly\nend", "arrays hold numbers"),
        ("class A\n  method const StringId& name()\nend", "a StringId result is returned by value"),
        ("class A\n  var Name label\nend", "unsupported variable type"),
        ("class A\n  var int n = A::count()\n  var int m[0]\nend", "at least one element"),
        ("usertype = X", "expected 'usertype NAME [= CPPTYPE] [cell] [: BASE ...]'"),
        ("function void Fill(outtext b[n])", "the length of output text 'b' must be a 32-bit integer parameter"),
        ("function void Fill(outtext b[n], double n)", "the length of output text 'b'"),
        ("function void Tag(int file filetag)", "only a 'const char*' can be a filetag"),
        ("function void Title(int n strict)", "only a required text argument can be strict"),
        ("function void Title(const WChar* t = nullptr strict)", "only a required text argument can be strict"),
        ("function void Keep(ScriptValue v = 3)", "a ScriptValue parameter defaults only to nil"),
        ("function const ScriptValue& Kept()", "a ScriptValue result is returned by value"),
        ("function void Keep(ScriptValue& v)", "unknown type"),
        ("class A\n  var ScriptValue kept[2]\nend", "a ScriptValue field is a plain field"),
        ("class A\n  static var ScriptValue kept\nend", "a ScriptValue field is a plain field"),
        ("class A\n  var const ScriptValue& kept\nend", "unsupported variable type"),
        ("function void Name(StringId& n)", "a 'StringId&' is a trampoline parameter only"),
        ("class A\n  var StringId names[2]\nend", "arrays hold numbers"),
        ("class A\n  static var StringId name\nend", "unsupported variable type"),
        ("extend A\n  method int n()\nend", "only a package of level 3 extends a class"),
        ("class A\n  method int go() waits\nend", "only a method returning WaitResult waits"),
        ("class A\n  static WaitResult go() waits\nend", "only a method returning WaitResult waits"),
        ("function WaitResult go() waits", "only a method returning WaitResult waits"),
        ("class A\n  raw 5go = F\nend", "expected 'raw NAME = FUNCTION'"),
        ("raw go F", "expected 'raw NAME = FUNCTION'"),
        ("struct S\n  raw go = F\nend", "a structure has only fields"),
        ("struct A nocast\nend", "a structure has no cast anyway"),
        ("function void Sum(int data bytes(n), int n)", "only a 'void*' without a default can be bytes"),
        ("function void Sum(void* data bytes(n), double n)", "the length of bytes 'data' must be an integer parameter"),
        ("function void Sum(void* data bytes(data))", "the length of bytes 'data'"),
        ("function void Count(const char* t, double n lengthof(t))", "only an integer parameter can be a lengthof"),
        ("function void Count(void* t, int n lengthof(t))", "'n' is the length of a text parameter"),
        ("function void* Get(double n) bytes(n)", "a bytes result is a 'void*' sized by an integer parameter"),
        ("function int Get(int n) bytes(n)", "a bytes result is a 'void*'"),
        ("function WChar* Get()", "a writable 'WChar*' is a parameter only"),
        ("class A\n  var WChar* name\nend", "unsupported variable type"),
        ("function void Get() sometimes", "bad signature"),
        ("function void Get() = Adapt check Fits", "bad signature"),
        ("usertype C\nfunction C* Make() owned", "only a pointer to a cell type can be owned"),
        ("class A\n  var const WChar* name owned\nend", "only a writable 'WChar*' field can be owned"),
        ("class A\n  var int n owned\nend", "only a writable 'WChar*' field can be owned"),
        ("class A\n  static var WChar* name owned\nend", "only a writable 'WChar*' field can be owned"),
        ("class A\n  var int n loose\nend", "only an array can be loose"),
        ("class A\n  var WChar* names[2]\nend", "arrays hold numbers"),
        ("struct A\n  var const WChar* name owned\nend", "only a writable 'WChar*' field can be owned"),
        ("struct A\n  var WChar* name readonly owned\nend", "only a writable 'WChar*' field can be owned"),
        ("struct A\n  new() owned\nend", "a structure has only fields"),
        ("class A\n  new() kept\nend", "bad constructor"),
        ("function void Put(int i) check Fits \"unclosed", "bad signature"),
        ("function void Put(int i) check Fits systemonly", "bad signature"),
        ("function void Put(int i) systemonly systemonly", "bad signature"),
    ]

    def test_refused(self):
        for body, message in self.CASES:
            with self.subTest(body=body):
                with self.assertRaises(generator.DescriptionError) as caught:
                    parse(body)
                self.assertIn(message, str(caught.exception))

    def test_accepted_forms(self):
        pkg = parse("usertype Ori = FastOri\nusertype Cell cell\nusertype Both : Left Right\n"
                    "class A : unregistered Base\n"
                    "  method int twice(int n) const = AdaptTwice\n"
                    "  method void fill(Ori* o nonnull)\n"
                    "  static var const Ori shared_ = A::shared()\n"
                    "  var int slots[4]\nend")
        self.assertEqual(pkg.cpp_names, {"Ori": "FastOri"})
        self.assertEqual(pkg.cells, ["Cell"])
        self.assertEqual(pkg.conversions, [("Both", "Left"), ("Both", "Right")])
        a = pkg.classes[0]
        self.assertFalse(a.registered_base)
        self.assertEqual(a.members[0].adapter, "AdaptTwice")
        self.assertTrue(a.members[1].params[0].nonnull)
        self.assertEqual(a.variables[0].expr, "A::shared()")
        self.assertTrue(a.variables[0].readonly)
        self.assertEqual(a.variables[1].size, 4)
        self.assertFalse(a.nocast)

    def test_byte_and_length_annotations(self):
        pkg = parse("class A\n  method void* data(u32 offset, u32& length) const bytes(length) dropsbytes = Adapt\n"
                    "  method int copy(u32 n, void* to bytes(n))\nend\n"
                    "function void Clean(WChar* text, int n lengthof(text))")
        data, copy = pkg.classes[0].members
        self.assertEqual((data.result_bytes, data.drops, data.const, data.adapter), ("length", True, True, "Adapt"))
        self.assertEqual(copy.params[1].bytes_len, "n")
        clean = pkg.functions[0]
        self.assertEqual(clean.params[0].type.kind, "widecopy")
        self.assertEqual(clean.params[1].length_of, "text")
        text = generator.Writer(pkg).generate()
        self.assertIn("!tolua_isbytes(tolua_S, 3, static_cast<long long>(ToluaInteger32<u32>(tolua_getnumber(tolua_S, 2, 0))))", text)
        self.assertIn("tolua_recordbytes(tolua_S, tolua_ret, static_cast<long long>(tolua_arg_length));", text)
        self.assertLess(text.index("tolua_dropbytes(tolua_S);"), text.index("Adapt(self"))

    def test_preconditions(self):
        pkg = parse("usertype B\nclass A\n  method B* at(int i) const check InRange\n"
                    "  method void* grow(u32 n) bytes(n) dropsbytes check Room = Grow\nend\n"
                    "function void Put(int i) check Fits")
        at, grow = pkg.classes[0].members
        self.assertEqual((at.check, at.adapter), ("InRange", None))
        self.assertEqual((grow.check, grow.adapter, grow.drops, grow.result_bytes), ("Room", "Grow", True, "n"))
        text = generator.Writer(pkg).generate()
        self.assertIn("    if (!InRange(self, tolua_arg_i))\n"
                      "        tolua_error(tolua_S, \"#ferror in function 'at'. in func toluaI_Refused_A_at00\");", text)
        self.assertIn("    if (!Fits(tolua_arg_i))", text)
        # The precondition holds before spans are dropped and the operation runs.
        self.assertLess(text.index("if (!Room(self"), text.index("tolua_dropbytes(tolua_S);"))
        self.assertLess(text.index("if (!InRange(self"), text.index("self->at("))

    def test_owned_cells(self):
        pkg = parse("usertype Bytes cell\nclass A\n  method Bytes* take(u32* n) const bytes(n) owned = Take\nend")
        take = pkg.classes[0].members[0]
        self.assertTrue(take.owned)
        text = generator.Writer(pkg).generate()
        self.assertIn("tolua_ret ? tolua_doclone(tolua_S, tolua_ret, tolua_cell) : nullptr", text)
        self.assertIn("tolua_recordbytes(tolua_S, tolua_ret, static_cast<long long>(tolua_arg_n));", text)
        self.assertIn('tolua_cellcollector(tolua_S, "Bytes");', text)

    def test_texts_that_refuse_nil_and_fields_assigned_through_a_function(self):
        pkg = parse("class A\n  var const WChar* title set PutTitle\n  var int n\nend\n"
                    "function void Say(const WChar* text nonnull, const char* tag nonnull, const WChar* note)")
        title, n = pkg.classes[0].variables
        self.assertEqual((title.setter, title.readonly, n.setter), ("PutTitle", False, None))
        self.assertEqual([p.nonnull for p in pkg.functions[0].params], [True, True, False])
        text = generator.Writer(pkg).generate()
        self.assertIn("[&] { PutTitle(self, tolua_arg_value); });", text)
        self.assertIn("[&] { self->n = tolua_arg_value; });", text)
        self.assertIn("ToluaPushWide(tolua_S, tolua_ret);", text)
        for name in ("text", "tag"):
            self.assertIn("    if (!tolua_arg_%s)\n        tolua_error(tolua_S, \"invalid '%s' in function 'Say' in func "
                          "toluaI_Refused_Say00\");" % (name, name), text)
        self.assertNotIn("if (!tolua_arg_note)", text)
        # The call is made only after the refusal.
        self.assertLess(text.index("if (!tolua_arg_text)"), text.index("Say(tolua_arg_text"))

    def test_a_parameter_named_strict_is_a_name(self):
        pkg = parse("function bool Accepts(double weight, bool strict)")
        params = pkg.functions[0].params
        self.assertEqual([p.name for p in params], ["weight", "strict"])
        self.assertEqual([p.strict for p in params], [False, False])

    def test_a_strict_text_refuses_a_number_so_the_overload_falls_through(self):
        pkg = parse("function void Show(int n)\nfunction void Show(int n, const WChar* title strict nonnull)")
        self.assertEqual([p.strict for p in pkg.functions[1].params], [False, True])
        text = generator.Writer(pkg).generate()
        second = text[text.index("static int toluaI_Refused_Show01"):]
        self.assertIn("!tolua_istype(tolua_S, 2, TOLUA_TSTRING, 0) ||\n"
                      "        lua_type(tolua_S, 2) != LUA_TSTRING ||\n"
                      "        !tolua_isnoobj(tolua_S, 3))\n"
                      "        return toluaI_Refused_Show00(tolua_S);", second)
        self.assertNotIn("lua_type(tolua_S, 2) != LUA_TSTRING", text[:text.index("static int toluaI_Refused_Show01")])

    def test_records_in_the_structure_form(self):
        pkg = parse("usertype B\nclass R nocast : B\n  method int n() const\n  var int k\nend")
        r = pkg.classes[0]
        self.assertTrue(r.nocast)
        self.assertEqual(r.base, "B")
        text = generator.Writer(pkg).generate()
        self.assertNotIn("castToR", text)
        for name in ("newR", "deleteR"):
            self.assertIn('tolua_function(tolua_S, nullptr, "%s", toluaI_Refused_%s00);' % (name, name), text)
            self.assertIn('lua_setglobal(tolua_S, "%s");' % name, text)
        self.assertEqual(text.count('tolua_tablevar(tolua_S, "R", "k"'), 1)

    def test_owned_texts_and_loose_arrays(self):
        pkg = parse("enum Kind\nclass R nocast\n  var WChar* text owned\n  var WChar* answers[3] owned loose\n"
                    "  var Kind kinds[3] loose\n  var int strict[2]\nend")
        text_var, answers, kinds, strict = pkg.classes[0].variables
        self.assertTrue(text_var.owned and not text_var.loose)
        self.assertTrue(answers.owned and answers.loose and answers.size == 3)
        self.assertTrue(kinds.loose and not kinds.owned)
        text = generator.Writer(pkg).generate()
        # A text reads as UTF-8 and is stored as a copy of the record's own, made under the guard.
        self.assertIn("ToluaPushWide(tolua_S, tolua_ret);", text)
        self.assertIn("[&] { ToluaStoreOwnedText(self->text, tolua_arg_value); }", text)
        self.assertIn("    if (!tolua_istype(tolua_S, 2, TOLUA_TSTRING, 0))\n"
                      "        tolua_error(tolua_S, \"#vinvalid type in variable assignment. in func "
                      "toluaI_set_Refused_R_text\");", text)
        # Loose element setters take any value; the others keep their check.
        self.assertIn("const char* tolua_arg_value = ToluaTextOrNull(tolua_S, 3);", text)
        self.assertIn("[&] { ToluaStoreOwnedText(self->answers[tolua_i], tolua_arg_value); }", text)
        self.assertIn("const Kind tolua_arg_value = ToluaInteger32<Kind>(tolua_getnumber(tolua_S, 3, 0));", text)
        self.assertNotIn("in variable assignment. in func toluaI_set_Refused_R_kinds", text)
        self.assertNotIn("in variable assignment. in func toluaI_set_Refused_R_answers", text)
        self.assertIn("in variable assignment. in func toluaI_set_Refused_R_strict", text)

    def test_a_package_function_replaces_a_records_generated_maker(self):
        pkg = parse("class R nocast\n  var int k\nend\nfunction void deleteR(R* r) = Release")
        text = generator.Writer(pkg).generate()
        self.assertIn("Release(tolua_arg_r);", text)
        self.assertEqual(text.count('"deleteR"'), 2)  # its registration and its removal
        self.assertIn("toluaI_Refused_newR00(lua_State* tolua_S)", text)
        self.assertNotIn("invalid 'self' in function 'deleteR'", text)
    def test_owned_objects_texts_and_reasons(self):
        pkg = parse("class W\n  new(int id) owned\n  new()\nend\n"
                    "struct N\n  var WChar* key owned\n  var N* next\nend\n"
                    "function void Put(int i) check Fits \"too big\"")
        owned, plain = pkg.classes[0].members
        self.assertTrue(owned.owned)
        self.assertFalse(plain.owned)
        self.assertTrue(pkg.classes[1].variables[0].owned)
        self.assertEqual((pkg.functions[0].check, pkg.functions[0].check_text), ("Fits", "too big"))
        text = generator.Writer(pkg).generate()
        self.assertEqual(text.count("tolua_doclone(tolua_S, tolua_ret, tolua_own)"), 1)
        self.assertIn('tolua_adddestructor("W", ToluaDestroy<W>)', text)
        self.assertIn("ToluaStoreOwnedText(self->key, tolua_arg_value);", text)
        self.assertIn("ToluaPushWide(tolua_S, tolua_ret);", text)
        self.assertIn('"too big in function \'Put\' in func toluaI_Refused_Put00"', text)
        # Descriptions without the new words generate as before.
        plain_text = generator.Writer(parse("class W\n  new()\nend")).generate()
        self.assertNotIn("tolua_adddestructor", plain_text)
        self.assertNotIn("tolua_doclone", plain_text)


class SamplePackages(unittest.TestCase):
    """The sample packages of the later forms against their reviewed generated text."""
    DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data")
    SAMPLES = [("SampleFeatures", "SampleFeaturesBindings"), ("SampleFeaturesExtension", "SampleFeaturesExtensionBindings"),
               ("LuaTrampForSampleNamer", "LuaTrampForSampleNamer")]

    def test_generated_text_matches_the_reviewed_text(self):
        for name, unit in self.SAMPLES:
            with self.subTest(package=name):
                pkg = generator.parse(os.path.join(self.DATA, name + ".bnd"))
                text = (generator.TrampolineWriter(pkg) if pkg.interface is not None else generator.Writer(pkg)).generate()
                with open(os.path.join(self.DATA, unit + ".expected"), encoding="utf-8") as f:
                    self.assertEqual(text, f.read())

    def test_the_forms_in_the_samples(self):
        pkg = generator.parse(os.path.join(self.DATA, "SampleFeatures.bnd"))
        label, story, _ = pkg.classes
        rename = label.members[0]
        # An interned text by value is read only; the const reference comes back.
        self.assertEqual([p.type.kind for p in rename.params], ["stringid", "stringid"])
        self.assertEqual([p.type.ref for p in rename.params], [False, True])
        self.assertIn("ScriptValue", pkg.usertypes)
        self.assertTrue(story.members[0].waits)
        self.assertEqual(story.members[2].raw, "SampleReversed")
        ext = generator.parse(os.path.join(self.DATA, "SampleFeaturesExtension.bnd"))
        self.assertTrue(ext.classes[0].extend)
        text = generator.Writer(ext).generate()
        self.assertNotIn("tolua_cclass", text)
        self.assertNotIn("castTo", text)
        self.assertIn("(void)tolua_S;  // a package that registers nothing", text)

    def test_plain_packages_do_not_include_the_wait_header(self):
        pkg = parse("class A\n  method int n()\nend")
        self.assertNotIn("ScriptWait.h", generator.Writer(pkg).generate())
        self.assertNotIn("ScriptCaller.h", generator.Writer(pkg).generate())

    def test_members_for_installed_scripts_check_the_caller_before_reading_anything(self):
        pkg = parse("class A\n  method int n(int k) systemonly check Fits\nend\nfunction int m() const systemonly")
        self.assertEqual([f.system_only for f in pkg.classes[0].members + pkg.functions], [True, True])
        text = generator.Writer(pkg).generate()
        self.assertIn('#include "Script/ScriptCaller.h"', text)
        method = text[text.index("static int toluaI_Refused_A_n00"):]
        caller = method.index("if (!ScriptCallerIsSystem(tolua_S))")
        self.assertLess(method.index("tolua_isnoobj"), caller)
        self.assertLess(caller, method.index("A* self ="))
        self.assertLess(caller, method.index("if (!Fits("))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
