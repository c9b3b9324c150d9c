# phangorn's maximum agreement subtree, mast(x, y, rooted = TRUE), of the two trees
# bench_prune exported, in the same run as ZEM's: the best wall and CPU (user plus system)
# time of 100 runs (timed ten at a time), and the number of taxa.
# Usage: Rscript bench/prune_mast.R two.tre
suppressMessages(library(phangorn))
args <- commandArgs(trailingOnly = TRUE)
trees <- read.tree(args[1])
best <- c(Inf, Inf)
for (r in 1:10) {
  t <- system.time(for (i in 1:10) m <- mast(trees[[1]], trees[[2]], tree = FALSE, rooted = TRUE))
  best <- pmin(best, c(t[["elapsed"]], t[["user.self"]] + t[["sys.self"]]) / 10)
}
cat(sprintf("%-44s %9.3f ms wall, %9.3f ms CPU, %d taxa\n", "phangorn mast (trees 0 and 1):",
            best[1] * 1000, best[2] * 1000, length(m)))
