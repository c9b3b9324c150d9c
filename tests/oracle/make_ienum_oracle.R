# Makes every shortest binary tree of the six matrices of search_lengths.tsv, as phangorn's
# branch and bound (bab, with the exact lower bound of oracle_common.R) finds them, for the test
# ExactSearchOracle (unit_search): "ienum" must find exactly these trees.
# Run only when regenerating, from the repository's top folder:
#   Rscript tests/oracle/make_ienum_oracle.R
# Needs R and phangorn (Debian: r-base-core r-cran-phangorn); the tests themselves do not.
#
# The matrices are read back from search_<name>.dat (written by make_search_oracle.R); the
# length and the number of trees must be those of search_lengths.tsv.
# Writes ienum_trees.tsv: per matrix N lines "tree NAME CLADES", the clades of a shortest tree
# rooted on the first taxon (see clade_keys in oracle_common.R).
script_dir <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1]))
source(file.path(script_dir, "oracle_common.R"))
out <- "tests/oracle"
assignInNamespace("lowerBound", exact_lower_bound, "phangorn")

expected <- read.delim(file.path(out, "search_lengths.tsv"), stringsAsFactors = FALSE)
dna <- c(mites = FALSE, asher12 = FALSE, primates = TRUE, cytb10 = TRUE, replicase = TRUE,
         zakon11 = TRUE)
lines <- character(0)
for (i in seq_len(nrow(expected))) {
    name <- expected$name[i]
    m <- read_native_phydat(file.path(out, paste0("search_", name, ".dat")), dna[[name]])
    best <- bab(m$data, trace = 0)
    if (inherits(best, "phylo")) best <- c(best)
    lengths <- vapply(best, parsimony, 0, data = m$data)
    stopifnot(all(lengths == expected$length[i]), length(best) == expected$trees[i])
    keys <- unique(vapply(best, clade_keys, "", names = m$names))
    stopifnot(length(keys) == length(best))
    lines <- c(lines, sprintf("tree\t%s\t%s", name, sort(keys)))
    cat(sprintf("%-10s length %i, %i trees\n", name, expected$length[i], length(best)))
}
writeLines(lines, file.path(out, "ienum_trees.tsv"))
