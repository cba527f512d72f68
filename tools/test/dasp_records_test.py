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


if __name__ == "__main__":
    unittest.main()
