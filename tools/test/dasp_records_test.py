#!/usr/bin/env python3
"""Tests of tools/dasp_records.py: schema errors of the bit-stream statements, and classic records
that keep their exact output beside bit-stream ones."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import dasp_records  # noqa: E402

CLASSIC = """facility daspc
blocks 256 256
record Point
  x fixed 14 0 16383
  flag uint 1
end
record Message
  type uint 2 union 0 1
  version uint 32 when 0
end
"""

STREAM = """record Stream
  code daspcode union 1 2
  point record Point when 1
  big uint 40 when 2
end
"""


def schema_of(text, name="Sample"):
    folder = tempfile.mkdtemp()
    path = os.path.join(folder, name + ".dasp")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return dasp_records.parse_schema(path)


def function_text(source, signature):
    """The lines of the function that starts with signature."""
    lines = source.split("\n")
    start = lines.index(signature)
    end = lines.index("}", start)
    return "\n".join(lines[start:end + 1])


class Errors(unittest.TestCase):
    def test_bad_statements(self):
        cases = [
            ("when without selector", "record R\n  a uint 3 when 1\nend\n"),
            ("when value not selected", "record R\n  s uint 2 union 0 1\n  a uint 3 when 2\nend\n"),
            ("selector depending on one", "record R\n  s uint 2 union 0 1\n  t uint 2 union 0 when 0\nend\n"),
            ("uint beyond 64 bits", "record R\n  a uint 65\nend\n"),
            ("zero of no bits", "record R\n  zero 0\nend\n"),
            ("bytes count too narrow", "record R\n  k bytes 8 2\nend\n"),
            ("steps beyond the width", "record R\n  v fixed 4 0 1 steps 16\nend\n"),
            ("custom float mantissa", "record R\n  v cfloat 4 -20 23\nend\n"),
            ("utf8 byte cap", "record R\n  n utf8 10 bytes 256\nend\n"),
            ("daspcode array count", "record R\n  n uint 1\n  c array 2 n daspcode\nend\n"),
            ("unknown record option", "record R packed\nend\n"),
            ("scaled factor zero", "record R\n  v scaled 16 0\nend\n"),
            ("scaled beyond 64 bits", "record R\n  v scaled 65 1\nend\n"),
            ("scaled without offset keyword", "record R\n  v scaled 16 2 shift 1\nend\n"),
            ("union range reversed", "record R\n  c daspcode union 9..3\nend\n"),
            ("union range beyond the width", "record R\n  c uint 2 union 0..4\nend\n"),
            ("union value twice", "record R\n  c uint 4 union 1..3 2\nend\n"),
            ("strict string length too narrow", "record R\n  s string 64 lenbits 5 strict\nend\n"),
            ("string option", "record R\n  s string 64 lenbits 6 loose\nend\n"),
            ("classic record with a string in a stream",
             "record T\n  s string 8\nend\nrecord R\n  c daspcode\n  t record T\nend\n"),
            ("packed string length beyond 8 bits", "record R\n  s string 64 lenbits 9 packed\nend\n"),
            ("fixed array count too narrow", "record R\n  n uint 2\n  w array 7 n fixed 8 -2 2\nend\n"),
            ("when range on a narrow uint",
             "record R\n  c daspcode union 1..3\n  a uint 4 when 1..3\nend\n"),
            ("when range beyond the listed values",
             "record P part\n  a uint 4\nend\nrecord R\n  c daspcode union 1..3\n  p record P when 1..4\nend\n"),
            ("utf8 count narrower than its bytes", "record R\n  v utf8 31 bytes 200 countbits 7\nend\n"),
            ("table of a record without a union",
             "record R\n  a uint 4\nend\ntable T R\nend\n"),
            ("table option on no member",
             "record R\n  c daspcode union 1\n  a uint 4 when 1\nend\ntable T R\n  b nosend\nend\n"),
            ("table without end", "record R\n  c daspcode union 1\n  a uint 4 when 1\nend\ntable T R\n"),
            ("descriptor range on a file name", "type F filename A B desc 0 1 1\n"),
            ("integer type with an empty range", "type N integer 5 4\n"),
            ("edprops without end", "edprops E\n  a = Cat T\n"),
            ("edprops entry listed twice", "edprops E\n  a0 = Cat T\n  a0..1 = Cat T\nend\n"),
            ("edprops run with its own name", "edprops E\n  a0..3 shown Cat T\nend\n"),
            ("edprops run reversed", "edprops E\n  a3..0 = Cat T\nend\n"),
            ("edprops unknown option", "edprops E\n  a = Cat T sorted\nend\n"),
            ("edprops empty", "edprops E\nend\n"),
        ]
        for name, text in cases:
            with self.subTest(name):
                with self.assertRaises(dasp_records.SchemaError):
                    schema_of(text)

    def test_classic_records_stay_classic(self):
        schema = schema_of(CLASSIC)
        for record in schema.order:
            self.assertFalse(dasp_records.is_extended(schema, record), record.name)
        mixed = schema_of(CLASSIC + STREAM)
        self.assertTrue(dasp_records.is_extended(mixed, mixed.records["Stream"]))
        self.assertFalse(dasp_records.is_extended(mixed, mixed.records["Point"]))


class Output(unittest.TestCase):
    def test_classic_functions_unchanged_beside_bit_stream_records(self):
        alone = dasp_records.generate_source(schema_of(CLASSIC), "M")
        mixed = dasp_records.generate_source(schema_of(CLASSIC + STREAM), "M")
        for signature in ("unsigned PointMarshal(const Point& r, void* buffer, unsigned bufferLength)",
                          "unsigned MessageMarshal(const Message& r, void* buffer, unsigned bufferLength)",
                          "u32 wireSize(const Message& r)"):
            self.assertEqual(function_text(alone, signature), function_text(mixed, signature))
        self.assertNotIn("DaspcBitWriter", alone)
        self.assertIn("void putItems(DaspcBitWriter& w, const Stream& r)", mixed)

    def test_arrays_inside_array_elements_print_with_their_own_index(self):
        schema = schema_of("record Inner part\n  n uint 1\n  b array 1 n uint 8\nend\n"
                           "record Outer\n  m uint 1\n  e array 1 m record Inner\nend\n")
        source = dasp_records.generate_source(schema, "M")
        self.assertIn("for (u32 i1 = 0; i1 < r.e[i].n && i1 < 1u; ++i1)", source)
        self.assertIn("r.e[i].b[i1]", source)

    def test_part_records_have_no_functions_of_their_own(self):
        schema = schema_of("record Inner part\n  a uint 3\nend\nrecord Outer\n  i record Inner\nend\n")
        header = dasp_records.generate_header(schema)
        self.assertNotIn("InnerMarshal", header)
        self.assertIn("OuterMarshal", header)
        self.assertIn("struct Inner", header)

    def test_strict_writers_clamp_reals_and_check_strings(self):
        text = ("record Name part\n  n string 40\nend\n"
                "record Named\n  k uint 2\n  names array 2 k record Name\n  v fixed 8 0 1\nend\n")
        loose = dasp_records.generate_source(schema_of(text), "M")
        strict = dasp_records.generate_source(schema_of("strict\n" + text), "M")
        self.assertNotIn("stringsFit", loose)
        self.assertIn("if (!DaspcStringFits(r.n.chars(), 40u))", strict)
        self.assertIn("if (!stringsFit(r.names[i]))", strict)
        marshal = function_text(strict, "unsigned NamedMarshal(const Named& r, void* buffer, unsigned bufferLength)")
        self.assertIn("if (!stringsFit(r))", marshal)
        classic = dasp_records.generate_source(schema_of("strict\nrecord P\n  v fixed 8 0 1\nend\n"), "M")
        self.assertIn("DaspcClampedSteps(static_cast<double>(r.v), 0.0, 1.0, 255.0, 255u)", classic)
        self.assertNotIn("stringsFit", classic)

    def test_blocks_above_the_pools_come_from_the_heap(self):
        small = dasp_records.generate_source(schema_of("record P\n  a uint 3\nend\n"), "M")
        large = dasp_records.generate_source(schema_of("blocks 65535 65536\nrecord P\n  a uint 3\nend\n"), "M")
        self.assertIn("NewTbufBlock(BlockCapacity", small)
        self.assertIn("NewTbufBlockAnySize(BlockCapacity", large)



class AddedStatements(unittest.TestCase):
    SCHEMA = """api none
record Inner
  a uint 16
end
record Host part
  name string 64 lenbits 6 strict
end
record Rec
  code daspcode union 0x80..0xFF 5
  inner record Inner
  host record Host
  front scaled 16 32767.5 offset 1
  time scaled 42 1000
end
"""

    def setUp(self):
        self.schema = schema_of(self.SCHEMA)
        self.source = dasp_records.generate_source(self.schema, "M")
        self.header = dasp_records.generate_header(self.schema)

    def test_scaled_fields(self):
        self.assertIn("w.put64(DaspcScaledToWire(static_cast<double>(r.front), 1.0, 32767.5, 65535ull), 16);",
                      self.source)
        self.assertIn("r.front = static_cast<double>(rd.get64(16)) / 32767.5 - 1.0;", self.source)
        self.assertIn("w.put64(DaspcScaledToWire(static_cast<double>(r.time), 0.0, 1000.0, 4398046511103ull), 42);",
                      self.source)
        self.assertIn("r.time = static_cast<double>(rd.get64(42)) / 1000.0;", self.source)
        self.assertIn('DaspcPrint(out, room, u" front=%0.16le", static_cast<double>(r.front));', self.source)
        self.assertIn('DaspcParseDouble(t + pos, len - pos, "time=", &r->time)', self.source)
        self.assertIn("    double front;", self.header)

    def test_union_ranges(self):
        self.assertEqual(self.schema.records["Rec"].fields[0].selects, list(range(0x80, 0x100)) + [5])
        self.assertIn("if (!rd.failed && r.code != 5u && (r.code < 128u || r.code > 255u))", self.source)
        low = dasp_records.generate_source(schema_of("record R\n  c daspcode union 0..0x7F\nend\n"), "M")
        self.assertTrue("if (!rd.failed && r.c > 127u)" in low)

    def test_strict_strings_refuse_the_record(self):
        self.assertIn("DaspcPutString7Strict(&w, r.name.chars(), 6, 63u);", self.source)
        marshal = function_text(self.source, "unsigned RecMarshal(const Rec& r, void* buffer, unsigned bufferLength)")
        self.assertIn("if (w.refused)", marshal)
        self.assertIn('u"daspc: Rec holds a text its field cannot carry\\n"', marshal)
        inner = function_text(self.source,
                              "unsigned InnerMarshal(const Inner& r, void* buffer, unsigned bufferLength)")
        self.assertNotIn("refused", inner)

    def test_classic_records_embedded_in_a_stream_get_stream_functions(self):
        self.assertFalse(dasp_records.is_extended(self.schema, self.schema.records["Inner"]))
        self.assertIn("void putItems(DaspcBitWriter& w, const Inner& r)", self.source)
        self.assertIn("bool getItems(DaspcBitReader& rd, Inner& r)", self.source)
        self.assertIn("constexpr unsigned InnerWireSize = 2;", self.header)
        alone = dasp_records.generate_source(schema_of("record Inner\n  a uint 16\nend\n"), "M")
        self.assertNotIn("putItems", alone)

    def test_strict_utf8_fails_the_parse_on_a_long_text(self):
        loose = dasp_records.generate_source(schema_of("record R\n  n utf8 129 bytes 251\nend\n"), "M")
        strict = dasp_records.generate_source(schema_of("record R\n  n utf8 129 bytes 251 strict\nend\n"), "M")
        refusal = 'else if (DaspcParseNull(t + pos, len - pos, "n=") != 0)\n                return false;'
        self.assertIn(refusal, strict)
        self.assertNotIn("DaspcParseNull(t + pos, len - pos, \"n=\")", loose)
        # The writer and reader are the same either way.
        for signature in ("unsigned RMarshal(const R& r, void* buffer, unsigned bufferLength)",
                          "void putItems(DaspcBitWriter& w, const R& r)",
                          "bool getItems(DaspcBitReader& rd, R& r)"):
            if signature in loose.split("\n"):
                self.assertEqual(function_text(loose, signature), function_text(strict, signature))
        with self.assertRaises(dasp_records.SchemaError):
            schema_of("record R\n  n utf8 129 bytes 251 loose\nend\n")

    def test_strict_selectors_refuse_unlisted_values(self):
        text = ("record Value part\n  type uint 3 union 0..2 5 strict\n  small uint 5 when 2\n"
                "  bytes bytes 8 4 when 5\nend\nrecord State\n  value record Value\nend\n")
        source = dasp_records.generate_source(schema_of(text), "M")
        put = function_text(source, "void putItems(DaspcBitWriter& w, const Value& r)")
        self.assertIn("if (r.type > 2u && r.type != 5u)\n        w.refused = true;", put)
        marshal = function_text(source, "unsigned StateMarshal(const State& r, void* buffer, unsigned bufferLength)")
        self.assertIn("if (w.refused)", marshal)
        self.assertIn('u"daspc: State holds a value its field cannot carry\\n"', marshal)
        # The reader keeps refusing what the selector does not list.
        self.assertIn("if (!rd.failed && r.type > 2u && r.type != 5u)", source)
        # A strict selector at the front makes a bit-stream record; without the option nothing changes.
        front = schema_of("record R\n  type uint 2 union 0 1 strict\n  a uint 3 when 1\nend\n")
        self.assertTrue(dasp_records.is_extended(front, front.records["R"]))
        loose = schema_of("record R\n  type uint 2 union 0 1\n  a uint 3 when 1\nend\n")
        self.assertFalse(dasp_records.is_extended(loose, loose.records["R"]))
        self.assertNotIn("refused", dasp_records.generate_source(schema_of(text.replace(" strict", "")), "M"))
        with self.assertRaises(dasp_records.SchemaError):
            schema_of("record R\n  c daspcode union 1 2 strict\nend\n")

    def test_api_none_writes_no_macro(self):
        self.assertIn("\nunsigned RecMarshal(const Rec& record, void* buffer, unsigned bufferLength);", self.header)
        self.assertIn("    static unsigned daspPrettyParse(PoTbuf** out, const char* text, unsigned length);",
                      self.header)
        self.assertNotIn("ZAMTA_KERNEL_API", self.header)

    def test_edprop_table(self):
        schema = schema_of('api none\ntype N integer 0 9\n'
                           'edprops E\n  count shown "Two Words" N\n  c1..2 = Colors Color nocheck\n'
                           '  where = Spot PosOrDel flags 1\nend\n')
        header = dasp_records.generate_header(schema)
        source = dasp_records.generate_source(schema, "M")
        self.assertIn("constexpr u32 ECount = 4;", header)
        self.assertIn("\nconst EdpropTypeDesc* E();", header)
        self.assertIn("\nbool ECheck(u32 index, const EdpropValue& value);", header)
        self.assertIn('{InitNEdpropTypeDesc, u"count", u"shown", u"Two Words", 0},', source)
        self.assertIn('{InitColorEdpropTypeDesc, u"c1", u"c1", u"Colors", 0},', source)
        self.assertIn('{InitColorEdpropTypeDesc, u"c2", u"c2", u"Colors", 0},', source)
        self.assertIn('{InitPosOrDelEdpropTypeDesc, u"where", u"where", u"Spot", 1},', source)
        check = function_text(source, "bool ECheck(u32 index, const EdpropValue& value)")
        self.assertIn("CheckNEdpropValue,\n        nullptr,\n        nullptr,\n        CheckPosOrDelEdpropValue,", check)
        self.assertIn("if (index >= ECount || value.type != E()[index].type)", check)
        self.assertIn('#include "Edprop/EdpropTypeDesc.h"', source)

    def test_table_of_union_members(self):
        schema = schema_of("record P part\n  a uint 4\nend\n"
                           "record R\n  c daspcode union arm 1 2 5..6\n  p record P when 1\n  s uint 1 when 2\n"
                           "  q record P when 5..6\nend\ntable T R\n  s nosend\n  p nochange\nend\n")
        header = dasp_records.generate_header(schema)
        source = dasp_records.generate_source(schema, "M")
        self.assertIn("    P q[2];", header)
        self.assertIn("    u8 qToSend[2];", header)
        self.assertNotIn("pChanged", header)
        self.assertIn("    virtual bool maySendQ(u32 index) = 0;", header)
        post = function_text(source, "void T::postS(TUser* user, u8 flag)")
        self.assertNotIn("sToSend", post)
        self.assertNotIn("anyToSend", post)
        store = function_text(source, "void T::store(const R& record)")
        self.assertIn("record.c >= 5u && record.c <= 6u", store)

    def test_table_with_free_functions_and_a_state_sender(self):
        text = ("record P part\n  a uint 4\nend\n"
                "record R\n  c daspcode union 0 1 5..6\n  p record P when 1\n  n uint 1 when 0\n"
                "  q record P when 5..6\nend\ntable T R free\n  n nochange\nend\n")
        header = dasp_records.generate_header(schema_of(text))
        source = dasp_records.generate_source(schema_of(text), "M")
        self.assertIn("class TStateSender\n{\npublic:\n    virtual void prompt() = 0;", header)
        self.assertIn("    virtual bool mayMarshalP() = 0;", header)
        self.assertIn("    virtual bool mayMarshalQ(u32 index) = 0;", header)
        self.assertIn("    virtual TStateSender* stateSender() = 0;", header)
        self.assertNotIn("updateHostEntry", header)
        self.assertIn("    u8 anySendPending;", header)
        self.assertIn("    u8 qSendPending[2];", header)
        # The flags come together ahead of the values.
        table = header[header.index("struct T\n"):]
        self.assertLess(table.index("    u8 qPresent[2];"), table.index("    P p;"))
        self.assertIn("inline void TClear(T* table) { table->clear(); }", header)
        self.assertIn("inline void TApply(T* table, const R& record) { table->store(record); }", header)
        self.assertIn("inline void TSetQ(u32 index, T* table, TUser* user, u8 flag)", header)
        self.assertIn("inline void TSetN(T* table, TUser* user, u8 flag) { table->postN(user, flag); }", header)
        self.assertIn("inline void TFlush(T* table, PiTbufSink* sink, TUser* user, u32 codeBase)", header)
        post = function_text(source, "void T::postP(TUser* user, u8 flag)")
        self.assertIn("user->stateSender()->prompt();", post)
        self.assertIn("pSendPending = flag;", post)
        flush = function_text(source, "void T::flush(PiTbufSink* sink, TUser* user, u32 codeBase)")
        self.assertIn("if (!user->mayMarshalQ(i)) {", flush)
        self.assertNotIn("mayMarshalN", flush)
        self.assertIn("anySendPending = 0;", flush)
        notify = function_text(source, "void T::notify(TUser* user)")
        self.assertIn("std::memcpy(&word, &qChanged[w], 2u - w < 8u ? 2u - w : 8u);", notify)
        self.assertLess(notify.index("user->pChanged();"), notify.index("user->qChanged(i);"))
        self.assertNotIn("nChanged", notify)
        # Without the option the same schema keeps the landed spellings.
        plain = dasp_records.generate_header(schema_of(text.replace("table T R free", "table T R")))
        self.assertIn("    virtual bool maySendP() = 0;", plain)
        self.assertIn("    virtual void updateHostEntry() = 0;", plain)
        self.assertNotIn("StateSender", plain)
        self.assertNotIn("inline void TClear", plain)

    def test_landed_schemas_generate_what_they_generated_before_the_free_tables(self):
        # Digests of every landed schema's generated header and source, taken before the table
        # statement learnt its free form.
        root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
        digest_file = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "landed_dasp_digests.txt")
        import hashlib
        with open(digest_file, encoding="ascii") as f:
            expected = dict(line.split() for line in f if line.strip())
        for rel, want in expected.items():
            schema = dasp_records.parse_schema(os.path.join(root, rel))
            module = os.path.basename(os.path.dirname(rel))
            got = hashlib.sha256((dasp_records.generate_header(schema) +
                                  dasp_records.generate_source(schema, module)).encode()).hexdigest()
            self.assertEqual(got, want, rel)

    def test_quiet_member_post_only_marks_it_present(self):
        schema = schema_of("record R\n  c daspcode union arm 1 2\n  a uint 4 when 1\n  b uint 4 when 2\nend\n"
                           "table T R\n  a quiet\nend\n")
        source = dasp_records.generate_source(schema, "M")
        quiet = function_text(source, "void T::postA(TUser* user, u8 flag)")
        self.assertIn("aPresent = flag;", quiet)
        for absent in ("aToSend", "anyToSend", "aChanged", "runMode", "updateHostEntry"):
            self.assertNotIn(absent, quiet)
        loud = function_text(source, "void T::postB(TUser* user, u8 flag)")
        for present in ("bToSend = flag;", "user->bChanged();", "user->updateHostEntry();"):
            self.assertIn(present, loud)
        with self.assertRaises(dasp_records.SchemaError):
            schema_of("record R\n  c daspcode union arm 1\n  a uint 4 when 1\nend\ntable T R\n  a hush\nend\n")

    def test_table_skips_members_and_keeps_real_ones(self):
        schema = schema_of("record N part\n  a uint 4\nend\n"
                           "record R\n  c daspcode union arm 1 2 3\n  f fixed 7 0 1.27 when 1\n"
                           "  n record N when 2\n  h uint 4 when 3\nend\ntable T R\n  n skip\nend\n")
        header = dasp_records.generate_header(schema)
        source = dasp_records.generate_source(schema, "M")
        self.assertIn("    double f;\n    u8 fPresent;", header)
        self.assertIn("    u32 h;", header)
        table = header[header.index("struct T\n"):]
        self.assertNotIn(" n;", table)
        self.assertNotIn("nPresent", table)
        self.assertNotIn("postN", header)
        store = function_text(source, "void T::store(const R& record)")
        self.assertNotIn("record.n", store)
        self.assertIn("record.c == 3u", store)
        with self.assertRaises(dasp_records.SchemaError):
            schema_of("record R\n  c daspcode union 1\n  a uint 4 when 1\nend\ntable T R\n  b skip\nend\n")

    def test_table_keeps_a_wide_unsigned_member_whole(self):
        schema = schema_of("record R\n  c daspcode union arm 32 33\n  id uint 64 when 32\n  flag uint 1 when 33\nend\n"
                           "table T R\nend\n")
        header = dasp_records.generate_header(schema)
        table = header[header.index("struct T\n"):]
        self.assertIn("    u64 id;", table)
        self.assertIn("    u32 flag;", table)

    def test_table_passes_over_a_members_trailing_zero_bits(self):
        schema = schema_of("record R\n  c daspcode union arm 32 33\n  n uint 2 when 32\n  zero 6 when 32\n"
                           "  flag uint 1 when 33\nend\ntable T R\nend\n")
        header = dasp_records.generate_header(schema)
        table = header[header.index("struct T\n"):]
        self.assertIn("    u32 n;", table)
        self.assertIn("    u8 nPresent;", table)
        self.assertIn("    u32 flag;", table)
        self.assertIn("virtual void nChanged() = 0;", header)
        self.assertIn("virtual void flagChanged() = 0;", header)

    def test_whole_code_selector_reads_an_owners_code(self):
        text = "record R\n  c daspcode union arm whole 32..33\n  a uint 1 when 32\n  b uint 1 when 33\nend\n"
        source = dasp_records.generate_source(schema_of(text), "M")
        self.assertIn("r.c = rd.getCode();", source)
        self.assertIn("(r.c & 0xFFu) < 32u", source)
        plain = dasp_records.generate_source(schema_of(text.replace(" whole", "")), "M")
        self.assertNotIn("getCode", plain)

    def test_limit_caps_the_writers_room(self):
        text = "record R\n  code daspcode union 1\n  b bytes 255 8 when 1\nend\n"
        limited = dasp_records.generate_source(schema_of("limit 256\n" + text), "M")
        plain = dasp_records.generate_source(schema_of(text), "M")
        marshal = function_text(limited, "unsigned RMarshal(const R& r, void* buffer, unsigned bufferLength)")
        self.assertIn("if (bufferLength > 256u)\n        bufferLength = 256u;", marshal)
        self.assertNotIn("bufferLength = 256u", plain)
        demarshal = function_text(limited, "Result RDemarshal(const void* data, unsigned length, R* out, unsigned* consumed)")
        self.assertIn("if (length > 256u)\n        length = 256u;", demarshal)
        self.assertNotIn("length = 256u", plain)
        with self.assertRaises(dasp_records.SchemaError):
            schema_of("limit 0\n" + text)

    def test_utf8_keep_cuts_what_the_reader_keeps(self):
        text = "record R\n  code daspcode union 5\n  name utf8 129 bytes 251{} when 5\nend\n"
        kept = dasp_records.generate_source(schema_of(text.format(" keep")), "M")
        plain = dasp_records.generate_source(schema_of(text.format("")), "M")
        self.assertIn("GetStringId(r.name.chars(), 128)", kept)
        self.assertNotIn("GetStringId(r.name.chars()", plain)
        with self.assertRaises(dasp_records.SchemaError):
            schema_of(text.format(" cut"))

    def test_named_array_entries(self):
        text = "record R\n  count uint 14\n  zero 2\n  a array 100 count uint 5 entry index\nend\n"
        named = dasp_records.generate_source(schema_of(text), "M")
        bare = dasp_records.generate_source(schema_of(text.replace(" entry index", "")), "M")
        self.assertIn('u"index=%d"', named)
        self.assertIn('DaspcParseUint32(t + q, len - q, "index=", &v)', named)
        self.assertIn('u"=%d"', bare)
        self.assertIn('DaspcParseUint32(t + q, len - q, "=", &v)', bare)
        self.assertNotIn("index=", bare)
        with self.assertRaises(dasp_records.SchemaError):
            schema_of("record R\n  n uint 4\n  a array 10 n uint 5 entry 9x\nend\n")

    def test_ranged_when(self):
        text = ("record Block part\n  n uint 8\nend\n"
                "record R\n  code daspcode union arm 16..19 32\n  block record Block when 16..19\n"
                "  one uint 4 when 32\nend\n")
        source = dasp_records.generate_source(schema_of(text), "M")
        self.assertIn("if ((r.code & 0xFFu) >= 16u && (r.code & 0xFFu) <= 19u)", source)
        self.assertIn("if ((r.code & 0xFFu) == 32u)", source)
        with self.assertRaises(dasp_records.SchemaError):
            schema_of(text.replace("when 16..19", "when 16..20"))
        with self.assertRaises(dasp_records.SchemaError):
            schema_of(text.replace("when 16..19", "when 19..16"))

    def test_whole_records_embedded_with_their_name(self):
        text = ("record Inner\n  code daspcode union arm 0\n  v uint 8 when 0\nend\n"
                "record Outer\n  code daspcode union arm 128\n  inner dasp Inner when 128\nend\n")
        source = dasp_records.generate_source(schema_of(text), "M")
        self.assertIn('DaspcPrint(out, room, u" inner={Inner={");', source)
        self.assertIn('DaspcPrint(out, room, u"}\\n}");', source)
        self.assertIn('DaspcParseNull(t + inner, len - inner, "Inner={")', source)
        # On the wire the embedded record follows its own rules, its code first.
        self.assertIn("putItems(w, r.inner);", source)
        for bad in ("record Part part\n  v uint 8\nend\nrecord O\n  i dasp Part\nend\n",
                    "record O\n  i dasp Missing\nend\n"):
            with self.assertRaises(dasp_records.SchemaError):
                schema_of(bad)

    def test_both_spellings_of_a_whole_record(self):
        inner = "record Inner\n  code daspcode union arm 0\n  v uint 8 when 0\nend\n"
        outer = "record Outer\n  code daspcode union arm 128\n  inner {} {} when 128\nend\n"
        local = dasp_records.generate_source(schema_of(inner + outer.format("dasp", "Inner")), "M")
        self.assertEqual(local, dasp_records.generate_source(schema_of(inner + outer.format("nested", "Inner")), "M"))
        # A record of another codec goes through that codec's functions, from a byte boundary.
        other = dasp_records.generate_source(schema_of(outer.format("nested", "Elsewhere")), "M")
        put = function_text(other, "void putItems(DaspcBitWriter& w, const Outer& r)")
        self.assertIn("w.align();", put)
        self.assertIn("ElsewhereMarshal(r.inner, w.p + w.bit / 8u, w.capacity - w.bit / 8u)", put)
        self.assertIn("ElsewherePrettyParse(t + q, len - q, &r->inner)", other)
        self.assertNotIn("ElsewhereMarshal", local)
        for bad in (outer.format("dasp", "Elsewhere"),
                    "record Part part\n  v uint 8\nend\n" + outer.format("nested", "Part"),
                    "record Plain\n  v uint 8\nend\n" + outer.format("nested", "Plain")):
            with self.subTest(bad):
                with self.assertRaises(dasp_records.SchemaError):
                    schema_of(bad)

    def test_hook_fields(self):
        text = ("record R\n  code daspcode union arm 144..254\n  data hook Held HeldCodec when 144..254\nend\n")
        schema = schema_of(text)
        self.assertTrue(dasp_records.is_extended(schema, schema.records["R"]))
        source = dasp_records.generate_source(schema, "M")
        header = dasp_records.generate_header(schema)
        self.assertIn("    Held data;", header)
        self.assertIn("HeldCodecPut(&w, r.data);", source)
        self.assertIn("if (!HeldCodecGet(&rd, &r.data, (r.code & 0xFFu)))", source)
        self.assertIn("HeldCodecPrint(out, room, r.data);", source)
        self.assertIn("if ((n = HeldCodecParse(t + inner, len - inner, &r->data)) == 0)", source)
        marshal = function_text(source, "unsigned RMarshal(const R& r, void* buffer, unsigned bufferLength)")
        self.assertIn("if (w.refused)", marshal)

    def test_fixed_arrays_strict_counts_and_ascii_texts(self):
        text = ("record R\n  n uint 6\n  zero 2\n  ys array 32 n fixed 21 -1024 1024\n  align\n"
                "  m uint 8\n  bs array 252 m uint 8 strict\n  name string 16 lenbits 5 ascii\nend\n")
        schema = schema_of(text)
        source = dasp_records.generate_source(schema, "M")
        header = dasp_records.generate_header(schema)
        self.assertIn("    double ys[32];", header)
        self.assertIn("w.put(DaspcClampedSteps(static_cast<double>(r.ys[i]), -1024.0, 1024.0, ", source)
        self.assertIn("r.ys[i] = static_cast<double>(static_cast<double>(rd.get(21)) * ", source)
        self.assertIn('DaspcPrint(out, room, u"=%0.16le", static_cast<double>(r.ys[i]));', source)
        self.assertIn('DaspcParseDouble(t + q, len - q, "=", &r->ys[i])', source)
        self.assertIn("if (r.n > 32u)", source)
        put = function_text(source, "void putItems(DaspcBitWriter& w, const R& r)")
        self.assertIn("if (r.m > 252u)\n        w.refused = true;", put)
        self.assertIn("DaspcPutString7Ascii(&w, r.name.chars(), 5);", put)
        loose = dasp_records.generate_source(schema_of(text.replace(" strict", "")), "M")
        self.assertNotIn("refused", loose)

    def test_strict_packed_strings_and_fixed_arrays_refuse_the_record(self):
        text = ("record File part\n  filename string 32 lenbits 5 packed strict\nend\n"
                "record R\n  step uint 12\n  name record File\n  n uint 4\n  zero 4\n"
                "  ws array 15 n fixed 8 -2 1.984375 float strict\nend\n")
        schema = schema_of(text)
        self.assertTrue(dasp_records.is_extended(schema, schema.records["R"]))
        source = dasp_records.generate_source(schema, "M")
        header = dasp_records.generate_header(schema)
        self.assertIn("    float ws[15];", header)
        name = function_text(source, "void putItems(DaspcBitWriter& w, const File& r)")
        # The length follows the field before it: no alignment before the string.
        self.assertLess(name.index("w.put(n, 5);"), name.index("w.align();"))
        self.assertEqual(name.count("w.align();"), 1)
        self.assertIn("if (s != nullptr && s[n] != 0)\n            w.refused = true;", name)
        self.assertIn("if (s[k] > 0x7Fu)\n                w.refused = true;", name)
        put = function_text(source, "void putItems(DaspcBitWriter& w, const R& r)")
        self.assertIn("if (!DaspcFixedFits(static_cast<double>(r.ws[i]), -2.0, 64.0, 255u))\n"
                      "            w.refused = true;", put)
        self.assertIn("w.put(DaspcClampedSteps(static_cast<double>(r.ws[i]), -2.0, 1.984375, 64.0, 255u), 8);", put)
        marshal = function_text(source, "unsigned RMarshal(const R& r, void* buffer, unsigned bufferLength)")
        self.assertIn('u"daspc: R holds a text or a value its field cannot carry\\n"', marshal)
        # Without the option the same schema clamps and cuts, as before.
        loose = dasp_records.generate_source(schema_of(text.replace(" strict", "")), "M")
        self.assertNotIn("refused", loose)
        self.assertNotIn("DaspcFixedFits", loose)
        with self.assertRaises(dasp_records.SchemaError):
            schema_of("record R\n  s string 32 lenbits 5 packed ascii\nend\n")

    def test_cut_strings_log_a_text_they_cut(self):
        text = ("record R part\n  a uint 3\n  name string 17 lenbits 5 packed cut\n"
                "  file string 193 lenbits 8 cut\nend\n")
        source = dasp_records.generate_source(schema_of(text), "M")
        put = function_text(source, "void putItems(DaspcBitWriter& w, const R& r)")
        # The packed text follows the field before it; the other starts at the next byte.
        self.assertLess(put.index("w.put(n, 5);"), put.index("w.align();"))
        self.assertIn("while (s != nullptr && n < 16u && s[n] != 0)", put)
        self.assertIn("while (s != nullptr && n < 192u && s[n] != 0)", put)
        self.assertIn('if (s != nullptr && s[n] != 0)\n            ZLOG(sLog, 4, u"daspc: R.name longer than '
                      '%d characters: cut\\n", 16);', put)
        self.assertIn('u"daspc: R.file longer than %d characters: cut\\n", 192);', put)
        self.assertNotIn("refused", put)
        self.assertNotIn("DaspcPutString7(", put)
        # Without the option the aligned text is written whole, up to what its length holds.
        loose = dasp_records.generate_source(schema_of(text.replace(" cut", "")), "M")
        self.assertIn("DaspcPutString7(&w, r.file.chars(), 8);", loose)
        self.assertNotIn("cut", loose)
        for bad in ("s string 300 lenbits 8 cut", "s string 17 lenbits 5 packed strict cut"):
            with self.assertRaises(dasp_records.SchemaError):
                schema_of(f"record R\n  {bad}\nend\n")

    def test_noline_records_end_their_text_without_a_line_end(self):
        text = "record R{}\n  code daspcode union arm 3\n  t uint 64 when 3\nend\n"
        plain = dasp_records.generate_source(schema_of(text.format("")), "M")
        noline = dasp_records.generate_source(schema_of(text.format(" noline")), "M")
        for sig in ("int RPrettyPrintToBuffer(char* buffer, unsigned length, const R* record)",
                    "int RPrettyPrint(PoPrintableTbufChain* chain, unsigned room, const R* record)"):
            self.assertIn('u"}\\n"', function_text(plain, sig))
            self.assertNotIn('u"}\\n"', function_text(noline, sig))
            self.assertIn('u"}");', function_text(noline, sig))


class Import(unittest.TestCase):
    """Records of another module's schema embedded as parts."""

    def lib_with(self, files):
        lib = tempfile.mkdtemp()
        for rel, text in files.items():
            os.makedirs(os.path.join(lib, os.path.dirname(rel)), exist_ok=True)
            with open(os.path.join(lib, rel), "w", encoding="utf-8") as f:
                f.write(text)
        return lib

    OTHER = ("record Pos\n  x fixed 8 0 1\nend\n"
             "record Inner part\n  n uint 3\n  pos record Pos\nend\n"
             "record Outer part\n  inner record Inner\n  flag uint 1\nend\n"
             "record Unused part\n  u uint 2\nend\n"
             "record Whole\n  code daspcode union 1\n  outer record Outer when 1\nend\n")

    def test_imported_records_keep_their_structs_and_get_field_functions(self):
        lib = self.lib_with({"Base/BaseDasp.dasp": self.OTHER,
                             "User/UserDasp.dasp": "import Base/BaseDasp.dasp Outer\n"
                                                   "record U\n  code daspcode union 0\n  o record Outer when 0\nend\n"})
        schema = dasp_records.parse_schema(os.path.join(lib, "User/UserDasp.dasp"))
        # What Outer embeds comes along, in the other schema's order; what it does not, stays.
        self.assertEqual([r.name for r in schema.order], ["Pos", "Inner", "Outer", "U"])
        self.assertEqual(schema.includes, ["Base/BaseDasp.h"])
        header = dasp_records.generate_header(schema)
        source = dasp_records.generate_source(schema, "User")
        self.assertIn('#include "Base/BaseDasp.h"', header)
        for name in ("Pos", "Inner", "Outer"):
            self.assertNotIn(f"struct {name}\n", header)
            self.assertNotIn(f"{name}Marshal", header)
            self.assertNotIn(f"{name}Marshal", source)
            self.assertIn(f"void putItems(DaspcBitWriter& w, const {name}& r)", source)
        self.assertIn("struct U\n", header)
        # The field functions are those the other schema generates for the same records.
        base = dasp_records.generate_source(
            dasp_records.parse_schema(os.path.join(lib, "Base/BaseDasp.dasp")), "Base")
        for sig in ("void putItems(DaspcBitWriter& w, const Inner& r)", "bool getItems(DaspcBitReader& rd, Outer& r)"):
            self.assertEqual(function_text(source, sig), function_text(base, sig))

    def test_bad_imports(self):
        cases = [
            ("unknown record", "import Base/BaseDasp.dasp Nothing\n"),
            ("union record", "import Base/BaseDasp.dasp Whole\n"),
            ("not Module/Schema.dasp", "import ../Base/BaseDasp.dasp Outer\n"),
            ("declared twice", "record Outer part\n  a uint 1\nend\nimport Base/BaseDasp.dasp Outer\n"),
        ]
        for what, text in cases:
            with self.subTest(what):
                lib = self.lib_with({"Base/BaseDasp.dasp": self.OTHER, "User/UserDasp.dasp": text})
                with self.assertRaises(dasp_records.SchemaError):
                    dasp_records.parse_schema(os.path.join(lib, "User/UserDasp.dasp"))
        with self.assertRaises(OSError):
            lib = self.lib_with({"User/UserDasp.dasp": "import Base/Missing.dasp Outer\n"})
            dasp_records.parse_schema(os.path.join(lib, "User/UserDasp.dasp"))


if __name__ == "__main__":
    unittest.main()
