#!/usr/bin/env bash
# The example of "How to add a screen" in CONTRIBUTING.md is an excerpt of a real screen: its first
# line names the file ("// account/OncekiSiparisler.cpp (excerpt)"); every other line, but blank lines
# and "// …", must stand in that file in the same order.
# Usage: contributing_example_check.sh SOURCE_DIR
set -uo pipefail
src="${1:?source folder}"
python3 - "$src" <<'PY'
import re, sys, pathlib
src = pathlib.Path(sys.argv[1])
text = (src / "CONTRIBUTING.md").read_text(encoding="utf-8")
section = text.split("## How to add a screen", 1)
if len(section) < 2:
    sys.exit("contributing example: no section 'How to add a screen'")
block = re.search(r"```cpp\n(.*?)```", section[1], re.S)
if not block:
    sys.exit("contributing example: no cpp block")
lines = block.group(1).splitlines()
head = re.match(r"// (\S+) \(excerpt\)$", lines[0])
if not head:
    sys.exit("contributing example: the first line does not name its file")
source = src / head.group(1)
if not source.exists():
    sys.exit(f"contributing example: {head.group(1)} does not exist")
code = [l.strip() for l in source.read_text(encoding="utf-8").splitlines()]
at = 0
for line in lines[1:]:
    want = line.strip()
    if not want or want == "// …":
        continue
    try:
        at = code.index(want, at) + 1
    except ValueError:
        sys.exit(f"contributing example: not in {head.group(1)} (in this order): {want}")
print(f"contributing example: ok ({head.group(1)})")
PY
