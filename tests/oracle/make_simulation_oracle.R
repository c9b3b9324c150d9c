# Makes the expectations of the test SimulationOracle (tests/unit/data/simulate_oracle_test.cpp):
# a balanced model tree of 64 taxa whose every branch has length 0.05 (simulation_model.tre,
# Newick, taxa named as "xread /" names them), every pair of taxa with its path length in
# branches (simulation_pairs.tsv, from ape's dist.nodes), and for each path length d the
# expected frequency with which two taxa differ in a character evolved on that tree
# (simulation_expected.tsv): (1 - 1/S)(1 - e^-D), with D = d t for "xread <" (one branch length
# t = a = b) and D = d t S / (S - 1) for "xread > !" (the branch lengths of the tag tree).
# Run only when regenerating, from the repository's top folder:
#   Rscript tests/oracle/make_simulation_oracle.R
# Needs R and ape (Debian: r-cran-ape, or r-cran-phangorn which brings it); the test does not.
suppressPackageStartupMessages(library(ape))

out <- "tests/oracle"
ntax <- 64
t <- 0.05
tree <- stree(ntax, type = "balanced", tip.label = paste0("TAX", 0:(ntax - 1)))
tree$edge.length <- rep(t, nrow(tree$edge))
write.tree(tree, file.path(out, "simulation_model.tre"))

steps <- tree
steps$edge.length <- rep(1, nrow(tree$edge))
d <- dist.nodes(steps)[1:ntax, 1:ntax]
pairs <- which(upper.tri(d), arr.ind = TRUE)
rows <- sprintf("%d\t%d\t%d", pairs[, 1] - 1, pairs[, 2] - 1, as.integer(d[pairs]))
writeLines(c("a\tb\tbranches", rows), file.path(out, "simulation_pairs.tsv"))

rows <- character(0)
for (form in c("lengths", "tags")) for (s in c(2, 4)) for (k in sort(unique(d[pairs]))) {
    D <- if (form == "lengths") k * t else k * t * s / (s - 1)
    rows <- c(rows, sprintf("%s\t%d\t%d\t%d\t%.10f", form, s, as.integer(k), sum(d[pairs] == k),
                            (1 - 1 / s) * (1 - exp(-D))))
}
writeLines(c("form\tstates\tbranches\tpairs\texpected", rows),
           file.path(out, "simulation_expected.tsv"))
