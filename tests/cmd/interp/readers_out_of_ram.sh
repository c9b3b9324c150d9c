# Plan: with the arena's size fixed ("mxram ]") and small, every reader of outside input
# refuses cleanly in its own terms: the data readers (native, NEXUS) with the out-of-ram
# message naming the command, the FASTA reader with its own message, the tree readers ("tread"
# text, compact and Newick files) when their buffer cannot grow. The tree files are written
# first, in a run with room enough.
set -u
data=$CMD_TESTS/../data
cp "$data/minmax_zilla_slice.dat" zilla.dat
"$ZEM" bground "rseed 1; proc zilla.dat; hold 1000; randtrees 1000; tsave *many.tre; save; tsave/;
  tsave many.ctf; save; tsave/; export = many.nwk; zzz;" </dev/null >/dev/null 2>&1
for c in "proc $data/corpus/morpho/Dikow2009.nex" "proc & $data/corpus/fasta/Laurasiatherian.fasta" \
         "proc zilla.dat"; do
    "$ZEM" bground "log stdout; mxram ]; mxram 0.2; $c; zzz;" </dev/null 2>/dev/null |
        grep -E "out of ram|Not enough memory|Matrix|QUITTING" | sed "s|$data|DATA|g"
done
for c in "proc many.tre" "shortread many.ctf" "proc [ many.nwk"; do
    "$ZEM" bground "log stdout; mxram ]; mxram 0.5; proc zilla.dat; $c; zzz;" </dev/null 2>/dev/null |
        grep -E "full|No space|out of ram|QUITTING"
done
