# Exported NEXUS matrices read back into the same data: exporting the data read from them
# writes the same file again (quoted names and polymorphic cells included).
for fixture in _discrete.dat _export_dna.dat; do
    "$ZEM" bground "proc $fixture; export first.nex; proc first.nex; export second.nex; zzz;" </dev/null >/dev/null 2>&1
    if cmp -s first.nex second.nex; then echo "$fixture: same file"; else echo "$fixture: differs"; diff first.nex second.nex; fi
done
