# phangorn's fitch() on the same matrix and tree as bench_score: the median milliseconds per
# call (and per prepared down-pass), and the parsimony score it finds.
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
median_ms <- function(n, f) {
  t <- numeric(n)
  for (i in seq_len(n)) {
    a <- Sys.time()
    f()
    t[i] <- as.numeric(Sys.time() - a, units = "secs")
  }
  median(t) * 1000
}
score <- fitch(tree, data)
ms <- median_ms(30, function() fitch(tree, data))
cat(sprintf("phangorn fitch(): score %d, %.3f ms per call (median of 30)\n", score, ms))
