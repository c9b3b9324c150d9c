# The unrooted binary trees of n taxa for the "bandb" oracle (tests/unit/macro/
# iterators_oracle_test.cpp): phangorn's allTrees(n) for n = 4 to 7, each tree written as its
# nontrivial splits. Taxa are numbered from 0 (phangorn's "t1" is taxon 0); each split is the
# side without taxon 0, its taxa in increasing order joined by ","; a tree's splits are sorted
# and joined by " ", and the trees are sorted. One file per n: bandb_alltrees_<n>.txt.
# Needs R and phangorn (Debian: r-base-core r-cran-phangorn); the tests themselves do not.
# Run from the repository's top folder: Rscript tests/oracle/make_bandb_oracle.R
suppressMessages(library(phangorn))

tree_line <- function(tree, n) {
    splits <- as.splits(tree)
    labels <- attr(splits, "labels")
    out <- character(0)
    for (s in unclass(splits)) {
        taxa <- as.integer(sub("^t", "", labels[s])) - 1
        if (0 %in% taxa) taxa <- setdiff(0:(n - 1), taxa)
        if (length(taxa) < 2 || length(taxa) > n - 2) next
        out <- c(out, paste(sort(taxa), collapse = ","))
    }
    paste(sort(unique(out)), collapse = " ")
}

for (n in 4:7) {
    trees <- allTrees(n, rooted = FALSE)
    lines <- sort(unique(vapply(trees, tree_line, character(1), n = n)))
    expected <- prod(seq(1, 2 * n - 5, by = 2))
    stopifnot(length(lines) == expected)
    writeLines(lines, file.path("tests", "oracle", sprintf("bandb_alltrees_%d.txt", n)))
}
