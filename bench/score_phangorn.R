# phangorn's parsimony score of the same matrix and tree as bench_score, timed two ways:
# fitch() as a user calls it (it subsets and packs the data, puts the tree in postorder, then
# runs the down-pass), and the prepared down-pass alone (the data packed once by init_fitch,
# the tree put in postorder once, then pscore() on its edges), the counterpart of bench_score's
# packed score. For each: the score, the median wall milliseconds per call, the mean CPU
# milliseconds (user + system) per call, and calls per CPU second.
# Usage: Rscript bench/score_phangorn.R <matrix in the native format> <newick tree>
suppressPackageStartupMessages(library(phangorn))
args <- commandArgs(trailingOnly = TRUE)
lines <- readLines(args[1])
start <- grep("^[0-9]+ +[0-9]+", lines)[1] + 1
stop <- which(lines == ";")[1] - 1
rows <- strsplit(trimws(lines[start:stop]), " +")
seqs <- lapply(rows, function(r) strsplit(tolower(r[2]), "")[[1]])
names(seqs) <- sapply(rows, `[`, 1)
data <- phyDat(seqs, type = "DNA")
tree <- read.tree(args[2])
# Calls f n times: the median wall and the mean CPU milliseconds per call.
time_calls <- function(n, f) {
  wall <- numeric(n)
  cpu0 <- proc.time()
  for (i in seq_len(n)) {
    a <- Sys.time()
    f()
    wall[i] <- as.numeric(Sys.time() - a, units = "secs")
  }
  used <- proc.time() - cpu0
  c(wall = median(wall) * 1000, cpu = (used[["user.self"]] + used[["sys.self"]]) * 1000 / n)
}
report <- function(what, score, n, t) {
  cat(sprintf("%s score %d, %.3f ms per call (median of %d), CPU %.3f ms per call, %.0f calls per CPU second\n",
              what, as.integer(score), t[["wall"]], n, t[["cpu"]],
              if (t[["cpu"]] > 0) 1000 / t[["cpu"]] else 0))
}
score <- fitch(tree, data)
report("phangorn fitch():             ", score, 30, time_calls(30, function() fitch(tree, data)))
prepared <- phangorn:::init_fitch(subset(data, tree$tip.label), FALSE, FALSE, m = 2L)
edges <- reorder(tree, "postorder")$edge
score <- prepared$pscore(edges)
report("phangorn prepared down-pass:  ", score, 300,
       time_calls(300, function() prepared$pscore(edges)))
