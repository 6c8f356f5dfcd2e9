#!/usr/bin/env bash
# Trees of one kind of content each, for comparing the writer's output with zip's per kind:
# made in WORK from files this machine already has and from generated text, never kept.
#   words     generated text: words of the licence texts repeated in random lines, with
#             whole licence texts between them
#   phrases   generated text: 50 or 200 sentences of a dozen words repeated in random order
#             (highly repetitive: packs 1:10 to 1:17)
#   csv       generated comma-separated records (ids, dates, names, amounts)
#   log       generated log lines (timestamps, hosts, services, addresses, messages)
#   docs      the uncompressed documents of /usr/share/doc and /usr/share/common-licenses
#   source    C and C++ headers of /usr/include and Python modules of /usr/lib/python3*
#   binaries  shared libraries of /usr/lib and programs of /usr/bin
#   packed    .gz and .png files of /usr/share (already compressed)
#   mix       a share of each of the above, many small files, and a pseudo-random file
# Each kind holds about MB megabytes; the files taken from the machine are the first in
# name order, so a rerun on the same machine makes the same trees.
#
# usage: bench/make_kinds.sh WORK [MB (40)]
set -euo pipefail
work=$1
mb=${2:-40}
budget=$((mb << 20))
mkdir -p "$work"
echo "building the kinds of content in $work ($mb MB each) ..." >&2

# take DEST BYTES FIND-ARGS...: copies the first files in name order until BYTES are reached.
take() {
  local dest=$1 bytes=$2
  shift 2
  mkdir -p "$dest"
  find "$@" -type f -size +0 -readable -print0 2>/dev/null | sort -z |
    python3 -c '
import os, shutil, sys
dest, budget = sys.argv[1], int(sys.argv[2])
total = 0
# Names that differ only in letter case cannot both go into one archive for Windows.
seen = {os.path.relpath(os.path.join(r, f), dest).lower() for r, _, fs in os.walk(dest) for f in fs}
for path in sys.stdin.buffer.read().split(b"\0"):
    if not path or total >= budget: continue
    try: size = os.path.getsize(path)
    except OSError: continue
    if size > budget // 4: continue
    target = os.path.join(dest.encode(), path.lstrip(b"/"))
    key = path.lstrip(b"/").decode(errors="replace").lower()
    if key in seen: continue
    seen.add(key)
    os.makedirs(os.path.dirname(target), exist_ok=True)
    try: shutil.copyfile(path, target)
    except OSError: continue
    total += size
' "$dest" "$bytes"
}

python3 - "$work" "$budget" <<'PY'
import os, random, sys
work, budget = sys.argv[1], int(sys.argv[2])
rng = random.Random(38)
licences = []
base = '/usr/share/common-licenses'
for name in sorted(os.listdir(base)):
    path = os.path.join(base, name)
    if os.path.isfile(path) and not os.path.islink(path):
        licences.append(open(path, encoding='utf-8', errors='replace').read())
vocabulary = sorted({w for t in licences for w in t.split() if w.isalpha()})
# The words of repeated text come from a small vocabulary, as in generated filler text.
common = sorted(vocabulary, key=lambda w: (-sum(t.count(w) for t in licences[:3]), w))[:120]

def words(size, index):
    out, n = [], 0
    while n < size:
        if rng.random() < 0.02:
            part = rng.choice(licences)
        else:
            part = ' '.join(rng.choices(common, k=rng.randint(5, 16))) + '\n'
        out.append(part)
        n += len(part)
    return ''.join(out)[:size]

# Sentences of a dozen middling words, 50 or 200 of them: packs 1:10 to 1:17, where the depth
# of the search for earlier matches decides.
few = common[20:32]
sentence_sets = [[' '.join(rng.choices(few, k=rng.randint(6, 12))) + '.' for _ in range(count)]
                 for count in (50, 200)]
def phrases(size, index):
    sentences, out, n = sentence_sets[index % 2], [], 0
    while n < size:
        part = ' '.join(rng.choices(sentences, k=rng.randint(1, 5))) + '\n'
        out.append(part)
        n += len(part)
    return ''.join(out)[:size]

cities = ['Berlin', 'Hamburg', 'Munich', 'Cologne', 'Frankfurt', 'Stuttgart', 'Leipzig', 'Dresden']
names = [w.capitalize() for w in vocabulary[:400]]
def csv(size, index):
    out, n, i = ['id,date,name,city,amount,status\n'], 0, 0
    while n < size:
        i += 1
        line = '%d,2026-%02d-%02d,%s %s,%s,%d.%02d,%s\n' % (
            i, rng.randint(1, 12), rng.randint(1, 28), rng.choice(names), rng.choice(names),
            rng.choice(cities), rng.randint(0, 99999), rng.randint(0, 99), rng.choice(['open', 'paid', 'late']))
        out.append(line)
        n += len(line)
    return ''.join(out)[:size]

services = ['sshd', 'nginx', 'cron', 'kernel', 'systemd', 'postfix', 'dockerd']
messages = ['Accepted publickey from %s port %d', 'GET /api/v1/items/%s HTTP/1.1 200 %d',
            'connection from %s closed after %d ms', 'session opened for user %s by uid %d',
            'worker %s restarted, pid %d', 'disk usage on %s at %d%%']
def log(size, index):
    out, n, t = [], 0, 0
    while n < size:
        t += rng.randint(0, 3000)
        message = rng.choice(messages)
        first = rng.choice([rng.choice(names).lower(),
                            '10.%d.%d.%d' % (rng.randint(0, 255), rng.randint(0, 255), rng.randint(1, 254))])
        line = '2026-12-%02d %02d:%02d:%02d.%03d host%02d %s[%d]: %s\n' % (
            1 + t // 86400000 % 28, t // 3600000 % 24, t // 60000 % 60, t // 1000 % 60, t % 1000,
            rng.randint(1, 12), rng.choice(services), rng.randint(100, 32000),
            message % (first, rng.randint(1, 65535)))
        out.append(line)
        n += len(line)
    return ''.join(out)[:size]

for kind, make, files in (('words', words, 8), ('phrases', phrases, 8), ('csv', csv, 4), ('log', log, 4)):
    os.makedirs(os.path.join(work, kind), exist_ok=True)
    for i in range(files):
        with open(os.path.join(work, kind, '%s-%d.txt' % (kind, i)), 'w') as f:
            f.write(make(budget // files, i))
PY

take "$work/docs" "$budget" /usr/share/doc /usr/share/common-licenses -not -name '*.gz' -not -name '*.png' \
  -not -name '*.jpg' -not -name '*.svgz' -not -name '*.pdf'
take "$work/source" $((budget * 3 / 4)) /usr/include
take "$work/source" $((budget / 4)) /usr/lib/python3* -name '*.py'
take "$work/binaries" $((budget * 3 / 4)) /usr/lib/x86_64-linux-gnu -maxdepth 1 -name '*.so*'
take "$work/binaries" $((budget / 4)) /usr/bin
take "$work/packed" $((budget * 3 / 4)) /usr/share -name '*.gz'
take "$work/packed" $((budget / 4)) /usr/share -name '*.png'

mkdir -p "$work/mix"
for kind in words phrases csv log docs source binaries packed; do
  # About a seventh of the files of each kind, small and large alike.
  (cd "$work/$kind" && find . -type f | sort | awk 'NR % 7 == 1' |
    tar -cf - -T - 2>/dev/null) | (mkdir -p "$work/mix/$kind" && cd "$work/mix/$kind" && tar -xf -)
done
python3 -c 'import random, sys; sys.stdout.buffer.write(random.Random(38).randbytes(int(sys.argv[1])))' \
  $((budget / 8)) >"$work/mix/random.bin"
du -sm "$work"/* >&2
