#!/usr/bin/env bash
# Compiles each script of this folder as C with gcc and stores its output as NAME.out; the
# test cmd.cscript.oracle runs the same scripts with "runc" and compares. The scripts mean the
# same in both: no side effects in the branches of "?:" or in decided operands, no
# parameterised macros used as values, no round(), no float, no signed overflow.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for src in *.c; do
    name=${src%.c}
    gcc -O0 -w -include stdio.h -include stdlib.h -include string.h -include math.h \
        -o "$tmp/$name" "$src" -lm
    "$tmp/$name" >"$name.out"
done
