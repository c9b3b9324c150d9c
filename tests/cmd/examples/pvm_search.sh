# The parallel search of examples/pvm_search.run, run as that file says: a PVM daemon started
# with the console (one of this test's own, in its scratch folder) and halted at the end. The
# tasks' texts come back in the order they finish: they are shown in task order.
cp "$CMD_TESTS"/../../examples/pvm_search.run "$CMD_TESTS"/../../examples/mites.nex .
export PVM_ROOT=/usr/lib/pvm3 PVM_ALLOW_ROOT=1
export HOME=$PWD PVM_TMP=$PWD/pvm
mkdir -p "$PVM_TMP"
trap '{ echo halt | timeout 10 pvm; } >/dev/null 2>&1' EXIT
{ echo quit | timeout 10 pvm; } >/dev/null 2>&1
timeout 60 "$ZEM" bground 'log stdout; proc pvm_search.run; zzz;' </dev/null >run.txt
echo "exit status $?" >>run.txt
# A task's block runs from the rule above its "TEXT-BUFFER FROM TASK N" line to the next rule or
# to "Got results"; the blocks are printed in task order, a blank line between two.
/usr/bin/python3 -c '
import re, sys
lines = open("run.txt").read().split("\n")
starts = [i - 1 for i, l in enumerate(lines) if "TEXT-BUFFER FROM TASK" in l]
if not starts:
    sys.stdout.write("\n".join(lines))
    sys.exit()
end = next(i for i, l in enumerate(lines) if l.startswith("Got results"))
bounds = starts + [end]
blocks = sorted((int(re.search(r"TASK (\d+)", lines[a + 1]).group(1)), lines[a:b])
                for a, b in zip(bounds, bounds[1:]))
body = []
for _, b in blocks:
    while b and not b[-1]:
        b = b[:-1]
    body += ([""] if body else []) + b
out = lines[:starts[0]] + body + lines[end:]
sys.stdout.write("\n".join(out))
'
