#!/usr/bin/env python3
"""The engine's layout rules, checked over the sources: the folders of archive/ form layers
(a file includes only its own folder's headers and those of lower folders), and no function
of the engine (nor of the tool's program-image library, tools/pe) runs over 60 lines, so that
each one can be read at a glance. The component is the façade on top: the run of extraction
never reaches up to it (it borrows the archive source, the password prompt and the events
instead), nothing below it names the component's class, and its header stays the published
interface with few overrides of engine seams. The run's threads are made in one place. Nothing in the engine, the crypto primitives or
the self-extractor reads the environment (the platform layer may: a temporary folder and a
time zone are the system's to say).

usage: engine_layout_test.py SOURCE_ROOT"""
import os
import re
import sys

# Lowest first: the vocabulary every part speaks, the records, streams, encryption, the
# decompressors, the directory, the archive source, one run of extraction, the component, and the tool's writer
# above it all (nothing below may include it).
LAYERS = ['base', 'format', 'io', 'crypt', 'inflate', 'directory', 'source', 'extract', 'component', 'write']
MAX_FUNCTION_LINES = 60
INCLUDE = re.compile(r'^\s*#\s*include\s+"archive/([a-z_]+)/')
# Pairs (folder, folder it must never include), whatever the order of LAYERS says.
NEVER_INCLUDES = [('extract', 'component')]
# The component's class: only the component's own folder (and what is above it) may name it.
COMPONENT_CLASS = re.compile(r'\bTQPBaseArchiver\b')
FACADE = 'archive/component/archiver.h'
MAX_FACADE_OVERRIDES = 18


def strip(line):
    line = re.sub(r'//.*', '', line)
    line = re.sub(r'"(\\.|[^"\\])*"', '""', line)
    return re.sub(r"'(\\.|[^'\\])+'", "''", line)


def long_functions(path):
    """(first line, length) of every brace block at namespace level that is a function body."""
    lines = open(path, encoding='utf-8').read().split('\n')
    found, depth, scopes, start = [], 0, [], None
    for number, raw in enumerate(lines, 1):
        line = strip(raw)
        for ch in line:
            if ch == '{':
                if start is None and depth == len(scopes):
                    head = line.split('{')[0]
                    if re.search(r'\b(namespace|extern)\b', head) or re.search(r'\b(class|struct|union|enum)\b', head) and ')' not in head:
                        scopes.append(depth)
                    else:
                        start = number
                depth += 1
            elif ch == '}':
                depth -= 1
                if start is not None and depth == len(scopes):
                    if number - start + 1 > MAX_FUNCTION_LINES:
                        found.append((start, number - start + 1))
                    start = None
                elif scopes and depth == scopes[-1]:
                    scopes.pop()
    return found


def facade_faults(source_root):
    """The published component's header: few overrides, and no engine interface implemented
    beyond the events of a run."""
    text = open(os.path.join(source_root, FACADE), encoding='utf-8').read()
    code = '\n'.join(strip(line) for line in text.split('\n'))
    faults = []
    overrides = len(re.findall(r'\boverride\b', code))
    if overrides > MAX_FACADE_OVERRIDES:
        faults.append('%s: %d overrides (at most %d)' % (FACADE, overrides, MAX_FACADE_OVERRIDES))
    for seam in ('IQPBlockSource', 'IQPItemSource', 'IQPVolumeHost', 'IQPPasswordPrompt'):
        if re.search(r'class\s+TQPBaseArchiver\b[^{]*\b%s\b' % seam, code):
            faults.append('%s: the component implements %s' % (FACADE, seam))
    return faults


# A member or value that owns a thread (a pointer or reference to one only borrows it).
THREAD_OWNER = re.compile(r'\b(std::j?thread|qp::platform::(Worker|Thread))(\s+\w+|>)')


def thread_owners(source_root):
    """The run of extraction keeps its threads in one place: the files (by stem, a header and
    its source being one place) of archive/extract that own one."""
    folder = os.path.join(source_root, 'archive', 'extract')
    stems = set()
    for name in sorted(os.listdir(folder)):
        if name.endswith(('.h', '.cpp')):
            text = '\n'.join(strip(line) for line in open(os.path.join(folder, name), encoding='utf-8'))
            if THREAD_OWNER.search(text):
                stems.add(os.path.splitext(name)[0])
    if len(stems) > 1:
        return ['archive/extract: %d places own threads (%s), at most one' % (len(stems), ', '.join(sorted(stems)))]
    return []


ENVIRONMENT = re.compile(r'\b(_?w?getenv(_s)?|secure_getenv|GetEnvironmentVariable[AW]?|environ)\b')


def environment_readers(source_root):
    """Every line of archive/, crypto/ and app/ that reads the environment."""
    faults = []
    for top in ('archive', 'crypto', 'app'):
        for folder, _, names in os.walk(os.path.join(source_root, top)):
            for name in sorted(n for n in names if n.endswith(('.h', '.cpp'))):
                path = os.path.join(folder, name)
                for number, line in enumerate(open(path, encoding='utf-8'), 1):
                    if ENVIRONMENT.search(strip(line)):
                        faults.append('%s:%d reads the environment' % (os.path.relpath(path, source_root), number))
    return faults


def main():
    root = os.path.join(sys.argv[1], 'archive')
    faults = environment_readers(sys.argv[1])
    for folder in sorted(os.listdir(root)):
        here = os.path.join(root, folder)
        if not os.path.isdir(here):
            continue
        if folder not in LAYERS:
            faults.append('archive/%s: a folder outside the layers %s' % (folder, LAYERS))
            continue
        for name in sorted(os.listdir(here)):
            if not name.endswith(('.h', '.cpp')):
                continue
            path = os.path.join(here, name)
            shown = 'archive/%s/%s' % (folder, name)
            for number, line in enumerate(open(path, encoding='utf-8'), 1):
                m = INCLUDE.match(line)
                if m and m.group(1) in LAYERS and LAYERS.index(m.group(1)) > LAYERS.index(folder):
                    faults.append('%s:%d includes the higher folder %s/' % (shown, number, m.group(1)))
                if m and (folder, m.group(1)) in NEVER_INCLUDES:
                    faults.append('%s:%d: %s/ must not include %s/' % (shown, number, folder, m.group(1)))
                if LAYERS.index(folder) < LAYERS.index('component') and COMPONENT_CLASS.search(line):
                    faults.append('%s:%d names TQPBaseArchiver below archive/component' % (shown, number))
            if name.endswith('.cpp'):
                for first, length in long_functions(path):
                    faults.append('%s:%d: a function of %d lines (at most %d)' % (shown, first, length, MAX_FUNCTION_LINES))
    # The tool's program-image library reads hostile input too: its functions are held to the
    # same length.
    pe = os.path.join(sys.argv[1], 'tools', 'pe')
    for name in sorted(os.listdir(pe)) if os.path.isdir(pe) else []:
        if name.endswith('.cpp'):
            for first, length in long_functions(os.path.join(pe, name)):
                faults.append('tools/pe/%s:%d: a function of %d lines (at most %d)' % (name, first, length, MAX_FUNCTION_LINES))
    faults += facade_faults(sys.argv[1])
    faults += thread_owners(sys.argv[1])
    for fault in faults:
        print(fault)
    print('%d fault(s)' % len(faults))
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
