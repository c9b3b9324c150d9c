# Makes the expected optima and optimal trees of constrained searches on two 8-taxon matrices
# of the corpus (bremer_asher8.dat, bremer_primates8.dat, written by make_bremer_oracle.R), for
# the test ConstrainedSearchOracle (unit_search).
# Run only when regenerating, from the repository's top folder:
#   Rscript tests/oracle/make_constraint_search_oracle.R
# Needs R and phangorn (Debian: r-base-core r-cran-phangorn); the tests themselves do not.
#
# Every unrooted binary tree of the eight taxa (phangorn's allTrees) is scored by Fitch
# parsimony (unordered characters, "?" and "-" missing, sets as polymorphisms), then kept or
# dropped by ape's is.monophyletic on the tree rooted on the first taxon (the outgroup):
#   pos    the group [2 4] is monophyletic;
#   neg    the group [3 4] is not;
#   tree   the groups (1 7) and (2 3 4 5 6) both are;
#   float  the groups (1 7) and (2 3 4 5) both are once taxon 6 (floating) is pruned.
# Writes constraint_search.tsv: per matrix and case a line "case MATRIX CASE OPTIMUM N", then N
# lines "tree MATRIX CASE CLADES", the clades of an optimal tree of the case rooted on the first
# taxon (those of two taxa up to all but two), each as its taxon numbers (from 0) joined by
# ",", the clades sorted and joined by " ".
script_dir <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1]))
source(file.path(script_dir, "oracle_common.R"))
out <- "tests/oracle"

lines <- character(0)
for (case_def in list(list("asher8", FALSE), list("primates8", TRUE))) {
    name <- case_def[[1]]
    m <- read_native_phydat(file.path(out, paste0("bremer_", name, ".dat")), case_def[[2]])
    nm <- m$names
    trees <- allTrees(length(nm), rooted = FALSE, tip.label = nm)
    len <- vapply(trees, function(tr) parsimony(tr, m$data), 0)
    rooted <- lapply(trees, function(tr) root(tr, outgroup = nm[1], resolve.root = TRUE))
    mono <- function(tr, taxa) is.monophyletic(tr, nm[taxa + 1])
    keep <- list(
        pos = vapply(rooted, mono, TRUE, taxa = c(2, 4)),
        neg = !vapply(rooted, mono, TRUE, taxa = c(3, 4)),
        tree = vapply(rooted, function(tr) mono(tr, c(1, 7)) && mono(tr, 2:6), TRUE),
        float = vapply(rooted, function(tr) {
            p <- drop.tip(tr, nm[7])
            mono(p, c(1, 7)) && mono(p, 2:5)
        }, TRUE))
    for (case in names(keep)) {
        ok <- which(keep[[case]])
        opt <- min(len[ok])
        best <- ok[len[ok] == opt]
        lines <- c(lines, sprintf("case\t%s\t%s\t%d\t%d", name, case, as.integer(opt), length(best)))
        for (b in best) lines <- c(lines, sprintf("tree\t%s\t%s\t%s", name, case,
                                                  clade_keys(trees[[b]], nm)))
    }
}
writeLines(lines, file.path(out, "constraint_search.tsv"))
