#!/usr/bin/python3
"""Reads a branded self-extractor back with pefile (an independent reader) and compares it with
the stub it was made from: the icon group and its images are those of ICO, the version strings
and fixed version numbers are the ones given (the stub's other strings kept), every other
resource is the stub's, and nothing outside the resources changed: the other sections' bytes,
the header fields apart from the image size, the initialised data size and the checksum, which
must be the whole file's.

usage: brand_check.py STUB OUTPUT ICO|- [KEY=VALUE ...]"""
import struct
import sys

import pefile

faults = []


def fault(text):
    faults.append(text)
    print('FAULT: ' + text, file=sys.stderr)


def resources(pe):
    found = {}
    for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for n in t.directory.entries:
            for lang in n.directory.entries:
                rva, size = lang.data.struct.OffsetToData, lang.data.struct.Size
                found[(t.id, n.id if n.id is not None else str(n.name), lang.id)] = pe.get_data(rva, size)
    return found


def ico_images(path):
    data = open(path, 'rb').read()
    count = struct.unpack_from('<H', data, 4)[0]
    images = []
    for i in range(count):
        w, h, colours, _, planes, bits, size, offset = struct.unpack_from('<BBBBHHII', data, 6 + 16 * i)
        images.append(((w, h, colours, planes, bits, size), data[offset:offset + size]))
    return images


def check_icon(out_res, stub_res, ico):
    groups = sorted(k for k in out_res if k[0] == 14)
    if not groups:
        return fault('no icon group')
    group = out_res[groups[0]]
    count = struct.unpack_from('<H', group, 4)[0]
    images = ico_images(ico)
    if count != len(images):
        return fault('the icon group has %d images, the file %d' % (count, len(images)))
    for i, (entry, data) in enumerate(images):
        w, h, colours, _, planes, bits, size, number = struct.unpack_from('<BBBBHHIH', group, 6 + 14 * i)
        if (w, h, colours, planes, bits, size) != entry:
            fault('group entry %d is %s, the file says %s' % (i, (w, h, colours, planes, bits, size), entry))
        icon = [v for k, v in out_res.items() if k[0] == 3 and k[1] == number]
        if icon != [data]:
            fault('icon image %d (resource %d) differs from the file' % (i, number))
    print('icon: %d images, PNG among them: %s' % (count, any(d[:4] == b'\x89PNG' for _, d in images)))


def check_version(pe, stub_pe, wanted):
    strings, stub_strings = {}, {}
    for p, target in ((pe, strings), (stub_pe, stub_strings)):
        for info in getattr(p, 'FileInfo', [[]])[0]:
            for table in getattr(info, 'StringTable', []):
                target.update({k.decode('utf-8'): v.decode('utf-8') for k, v in table.entries.items()})
    expected = dict(stub_strings, **wanted)
    if strings != expected:
        fault('version strings %s, expected %s' % (strings, expected))
    fixed = pe.VS_FIXEDFILEINFO[0]
    for key, high, low in (('FileVersion', 'FileVersionMS', 'FileVersionLS'),
                           ('ProductVersion', 'ProductVersionMS', 'ProductVersionLS')):
        value = wanted.get(key, '')
        if value and all(part.isdigit() for part in value.split('.')):
            parts = [int(x) for x in value.split('.')] + [0] * (4 - len(value.split('.')))
            got = [getattr(fixed, high) >> 16, getattr(fixed, high) & 0xFFFF, getattr(fixed, low) >> 16, getattr(fixed, low) & 0xFFFF]
            if got != parts:
                fault('fixed %s is %s, expected %s' % (key, got, parts))
    print('version strings: %d, as given' % len(strings))


def check_rest(pe, stub_pe, out_res, stub_res):
    for key, data in stub_res.items():
        if key[0] not in (3, 14, 16) and out_res.get(key) != data:
            fault('resource %s changed or lost' % (key,))
    moved = {'.rsrc', '.reloc', '.rsrc2'}
    out_sections = {s.Name.rstrip(b'\0').decode(): s for s in pe.sections}
    for s in stub_pe.sections:
        name = s.Name.rstrip(b'\0').decode()
        o = out_sections.get(name)
        if o is None:
            fault('section %s lost' % name)
        elif name == '.reloc' and o.get_data() != s.get_data():
            fault('the relocations changed')
        elif name not in moved and (o.get_data() != s.get_data() or o.VirtualAddress != s.VirtualAddress):
            fault('section %s changed' % name)
    for field in ('AddressOfEntryPoint', 'ImageBase', 'DllCharacteristics', 'Subsystem', 'SizeOfHeaders', 'SizeOfCode'):
        if getattr(pe.OPTIONAL_HEADER, field) != getattr(stub_pe.OPTIONAL_HEADER, field):
            fault('%s changed' % field)
    for i, (a, b) in enumerate(zip(pe.OPTIONAL_HEADER.DATA_DIRECTORY, stub_pe.OPTIONAL_HEADER.DATA_DIRECTORY)):
        if i not in (2, 4, 5) and (a.VirtualAddress, a.Size) != (b.VirtualAddress, b.Size):
            fault('data directory %d changed' % i)
    last = max(pe.sections, key=lambda s: s.VirtualAddress)
    align = pe.OPTIONAL_HEADER.SectionAlignment
    size = (last.VirtualAddress + max(last.Misc_VirtualSize, 1) + align - 1) // align * align
    if pe.OPTIONAL_HEADER.SizeOfImage != size:
        fault('SizeOfImage %#x, the sections end at %#x' % (pe.OPTIONAL_HEADER.SizeOfImage, size))
    if pe.OPTIONAL_HEADER.CheckSum != pe.generate_checksum():
        fault('checksum %#x, the file sums to %#x' % (pe.OPTIONAL_HEADER.CheckSum, pe.generate_checksum()))


def main():
    stub_path, out_path, ico = sys.argv[1:4]
    wanted = dict(arg.split('=', 1) for arg in sys.argv[4:])
    stub_pe, pe = pefile.PE(stub_path), pefile.PE(out_path)
    stub_res, out_res = resources(stub_pe), resources(pe)
    if ico != '-':
        check_icon(out_res, stub_res, ico)
    elif [k for k in out_res if k[0] in (3, 14)] != [k for k in stub_res if k[0] in (3, 14)]:
        fault('the icon changed although none was given')
    check_version(pe, stub_pe, wanted)
    check_rest(pe, stub_pe, out_res, stub_res)
    print('%d fault(s)' % len(faults))
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
