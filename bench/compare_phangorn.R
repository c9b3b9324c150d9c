# phangorn's RF.dist over all pairs of the trees bench_compare wrote (one Newick tree a line):
# seconds per pair, wall (elapsed) and CPU (user + system), median of 5 runs.
# Usage: Rscript bench/compare_phangorn.R <newick file>
suppressPackageStartupMessages(library(phangorn))
args <- commandArgs(trailingOnly = TRUE)
trees <- read.tree(args[1])
n <- length(trees)
pairs <- n * (n - 1) / 2
runs <- lapply(1:5, function(i) system.time(RF.dist(trees)))
wall <- median(sapply(runs, function(r) r[["elapsed"]]))
cpu <- median(sapply(runs, function(r) r[["user.self"]] + r[["sys.self"]]))
cat(sprintf("phangorn RF.dist (unrooted, %d trees)      %5d pairs: %8.3f s wall, %8.3f s CPU; %.6f s wall, %.6f s CPU per pair\n",
            n, pairs, wall, cpu, wall / pairs, cpu / pairs))
