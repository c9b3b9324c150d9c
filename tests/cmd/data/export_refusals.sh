# Each refusal ends its own run; the file named is never created by a refused command.
for cmds in 'export x.nex;' \
            'proc _discrete.dat; export ;' \
            'proc _discrete.dat; export | ! x.nex;' \
            'proc _discrete.dat; export | * x.nex;' \
            'proc _export_dna.dat; export | x.nex;' \
            'proc _discrete.dat; export < x.nex;' \
            'proc _discrete.dat; export ! * x.nex;' \
            'proc _discrete.dat; export - x.nex;' \
            'proc _export_dna.dat; nstates 16; proc _discrete.dat; export [ x.nex;' \
            'proc _discrete.dat; export x/y/z.nex;' \
            'proc _discrete.dat; export | x.nex;' \
            'proc _discrete.dat; export | x.nex 9;' \
            'proc _discrete.dat; export | x.nex 2;' \
            'proc _continuous.dat; export x.nex;'; do
    echo "== $cmds"
    "$ZEM" bground "log stdout; $cmds zzz;" </dev/null | grep -v "^Reading\|^Again\|^Matri\|^'\|^ $\|^\.\.\. SOME\|^Error reading\|\^"
    [ -f x.nex ] && echo "x.nex left:" && cat x.nex && rm -f x.nex
done
true
