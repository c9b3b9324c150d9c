# Exported NEXUS, Newick and FASTA files read by DendroPy: names that need quotes, DNA with
# polymorphisms (IUPAC letters), gaps and missing cells, and corpus files (DNA, protein as
# state numbers, morphology with polymorphisms, in NEXUS and FASTA) read the same as the files
# ZEM read; trees with the same splits, by name and by number (with their translation table,
# or named from the data); tags as labels, comments and branch lengths with the names kept;
# the lengths and supports of a RAxML tree and the supports of a MrBayes consensus the same in
# every form. Skipped when /usr/bin/python3 has no DendroPy.
oracle_script=$(cd "$(dirname "$ZEM")/../tests/oracle" 2>/dev/null && pwd)/roundtrip_dendropy.py
corpus=$(cd "$(dirname "$ZEM")/../tests/data/corpus" 2>/dev/null && pwd)
if [ ! -x /usr/bin/python3 ] || ! /usr/bin/python3 -c 'import dendropy' 2>/dev/null; then
    echo "DendroPy for /usr/bin/python3 is not installed"
    exit 77
fi
if [ ! -f "$oracle_script" ] || [ ! -f "$corpus/MANIFEST.tsv" ]; then
    echo "oracle script or corpus not found next to the build folder"
    exit 77
fi
oracle="/usr/bin/python3 $oracle_script"
. ./_roundtrip_oracle.sh
run_cases _roundtrip_names.dat _roundtrip_names.tre
