# ape's majority-rule consensus, consensus(p = 0.5), of the trees bench_consensus exported, in
# the same run as ZEM's: the best wall and CPU (user plus system) time of three, and the groups.
# Usage: Rscript bench/consensus_ape.R trees.tre
suppressMessages(library(ape))
args <- commandArgs(trailingOnly = TRUE)
trees <- read.tree(args[1])
best <- c(Inf, Inf)
for (r in 1:3) {
  t <- system.time(con <- consensus(trees, p = 0.5, rooted = TRUE))
  best <- pmin(best, c(t[["elapsed"]], t[["user.self"]] + t[["sys.self"]]))
}
cat(sprintf("%-34s %8.1f ms wall, %8.1f ms CPU, %d groups\n", "ape consensus(p = 0.5):",
            best[1] * 1000, best[2] * 1000, con$Nnode - 1))
