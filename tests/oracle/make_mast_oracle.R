# Maximum agreement subtree oracle: pairs of rooted binary trees and the number of taxa of
# their largest agreement subtree as R's phangorn computes it (mast(x, y, rooted = TRUE)).
# Writes:
#   mast_pairs.dat   a matrix of 40 taxa t0..t39 (one uninformative character), for ZEM
#   mast_pairs.tre   the trees, Newick, two per pair, one per line (a pair of k taxa uses
#                    t0..t(k-1); the other taxa are absent from both trees)
#   mast_pairs.exp   per pair, one line: the number of taxa, the size of the agreement subtree
# Half of the pairs are two random trees; in the others the second tree is the first with a
# few pairs of taxa of small clades swapped, so that the agreement subtrees are large.
# Run from the repository's top folder:  Rscript tests/oracle/make_mast_oracle.R
suppressMessages(library(phangorn))
# swap_tips: oracle_common.R, in this script's own folder.
script_dir <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1]))
source(file.path(script_dir, "oracle_common.R"))
set.seed(20260101)
out_dir <- "tests/oracle"
max_taxa <- 40

sizes <- c(5, 6, 8, 10, 12, 15, 20, 25, 30, 40)
trees <- list()
expected <- character()
for (k in seq_along(sizes)) {
  for (related in c(FALSE, TRUE)) {
    n <- sizes[k]
    labels <- paste0("t", seq_len(n) - 1)
    x <- rtree(n, tip.label = labels)
    y <- rtree(n, tip.label = labels)
    if (related) {
      y <- x
      for (i in seq_len(1 + k %% 4)) y <- swap_tips(y)
    }
    x$edge.length <- NULL
    y$edge.length <- NULL
    m <- length(mast(x, y, tree = FALSE, rooted = TRUE))
    trees[[length(trees) + 1]] <- x
    trees[[length(trees) + 1]] <- y
    expected <- c(expected, sprintf("%d %d", n, m))
  }
}
lines <- vapply(trees, write.tree, character(1))
writeLines(lines, file.path(out_dir, "mast_pairs.tre"))
writeLines(expected, file.path(out_dir, "mast_pairs.exp"))
dat <- c("xread 'maximum agreement subtree oracle'", sprintf("1 %d", max_taxa),
         sprintf("t%d 0", seq_len(max_taxa) - 1), ";")
writeLines(dat, file.path(out_dir, "mast_pairs.dat"))
