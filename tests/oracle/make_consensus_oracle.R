# Strict consensus oracle: sets of random trees, all rooted on taxon t0, and the strict
# consensus R's ape computes for each (consensus(), p = 1, rooted). Writes, for every set k:
#   consensus_k.dat   a matrix of the set's taxa (one uninformative character), for ZEM
#   consensus_k.tre   the trees, Newick, one per line
#   consensus_k.exp   the expected strict consensus, Newick
# Trees of a set share structure: each is a common base tree with a few pairs of nearby taxa
# swapped and some branches collapsed (polytomies), rooted on t0 again.
# Run from the repository's top folder:  Rscript tests/oracle/make_consensus_oracle.R
suppressMessages(library(ape))
# swap_tips: oracle_common.R, in this script's own folder.
script_dir <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1]))
source(file.path(script_dir, "oracle_common.R"))
set.seed(20261213)
out_dir <- "tests/oracle"

collapse_some <- function(tree, prob) {
  tree$edge.length <- rep(1, nrow(tree$edge))
  internal <- tree$edge[, 2] > Ntip(tree)
  zero <- internal & runif(nrow(tree$edge)) < prob
  tree$edge.length[zero] <- 0
  di2multi(tree, tol = 1e-8)
}

make_set <- function(ntax, ntrees, moves, collapse_prob) {
  labels <- paste0("t", seq_len(ntax) - 1)
  base <- rtree(ntax, tip.label = labels)
  trees <- vector("list", ntrees)
  for (i in seq_len(ntrees)) {
    tr <- base
    for (m in seq_len(moves)) tr <- swap_tips(tr)
    tr <- collapse_some(tr, collapse_prob)
    tr <- root(tr, "t0", resolve.root = TRUE)
    tr$edge.length <- NULL
    trees[[i]] <- tr
  }
  class(trees) <- "multiPhylo"
  trees
}

sets <- list(
  list(ntax = 4, ntrees = 2, moves = 0, collapse = 0.0),
  list(ntax = 8, ntrees = 5, moves = 1, collapse = 0.2),
  list(ntax = 12, ntrees = 10, moves = 1, collapse = 0.1),
  list(ntax = 20, ntrees = 3, moves = 2, collapse = 0.3),
  list(ntax = 30, ntrees = 25, moves = 1, collapse = 0.0),
  list(ntax = 45, ntrees = 50, moves = 2, collapse = 0.2),
  list(ntax = 60, ntrees = 12, moves = 3, collapse = 0.1),
  list(ntax = 60, ntrees = 2, moves = 0, collapse = 0.5)
)

for (k in seq_along(sets)) {
  s <- sets[[k]]
  trees <- make_set(s$ntax, s$ntrees, s$moves, s$collapse)
  labels <- paste0("t", seq_len(s$ntax) - 1)
  con <- consensus(trees, p = 1, rooted = TRUE)
  dat <- c(sprintf("xread 'consensus oracle set %d'", k), sprintf("1 %d", s$ntax),
           paste(labels, "0"), ";")
  writeLines(dat, file.path(out_dir, sprintf("consensus_%d.dat", k)))
  write.tree(trees, file.path(out_dir, sprintf("consensus_%d.tre", k)))
  write.tree(con, file.path(out_dir, sprintf("consensus_%d.exp", k)))
}
