#!/usr/bin/env python3
"""Independent checksum of a pob cache file: zlib.crc32 chained over UTF-16LE pieces in element
order (tag, attribute names and values, then the children; element text is held as a "cdata"
child, which gives the pieces "cdata" and the text), skipping "txmlChecksum"."""
import sys
import xml.etree.ElementTree as ET
import zlib


def checksum(root):
    pieces = []

    def walk(e):
        if e.tag == 'txmlChecksum':
            return
        pieces.append(e.tag)
        for k, v in e.attrib.items():
            pieces.extend([k, v])
        if e.text:
            pieces.extend(['cdata', e.text])
        for c in e:
            walk(c)

    walk(root)
    crc = 0
    for s in pieces:
        crc = zlib.crc32(s.encode('utf-16-le'), crc)
    return crc


if __name__ == '__main__':
    print(checksum(ET.parse(sys.argv[1]).getroot()))
