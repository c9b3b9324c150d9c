# Exported NEXUS, Newick and FASTA files read by R's ape (read.nexus.data, read.nexus,
# read.tree, read.FASTA) and phangorn (read.phyDat): DNA with polymorphisms (IUPAC letters),
# gaps and missing cells, also every site of it read by phangorn; corpus files (DNA, protein as
# state numbers, morphology with polymorphisms, morphology as FASTA read by phangorn) read the
# same as the files ZEM read; trees with the same splits, by name and by number (with their
# translation table, or named from the data); tags as labels, comments and branch lengths
# with the names kept; the lengths and supports of a RAxML tree and the supports of a MrBayes
# consensus the same in every form. ape keeps quotes in tree labels, so the small case has
# names that need none. Skipped when Rscript or ape is missing.
oracle_script=$(cd "$(dirname "$ZEM")/../tests/oracle" 2>/dev/null && pwd)/roundtrip_ape.R
corpus=$(cd "$(dirname "$ZEM")/../tests/data/corpus" 2>/dev/null && pwd)
if ! command -v Rscript >/dev/null || ! Rscript -e 'library(ape)' >/dev/null 2>&1; then
    echo "Rscript with ape is not installed"
    exit 77
fi
if [ ! -f "$oracle_script" ] || [ ! -f "$corpus/MANIFEST.tsv" ]; then
    echo "oracle script or corpus not found next to the build folder"
    exit 77
fi
oracle="Rscript $oracle_script"
sites=yes
. ./_roundtrip_oracle.sh
run_cases _roundtrip_plain.dat _roundtrip_plain.tre
