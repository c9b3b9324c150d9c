# phangorn's fitch() score of every tree of a Newick file on a matrix in the native format
# (one score a line), an independent check of the scores of bench/xmult.sh.
# Usage: Rscript bench/xmult_fitch.R <matrix> <newick trees>
suppressPackageStartupMessages(library(phangorn))
args <- commandArgs(trailingOnly = TRUE)
lines <- readLines(args[1])
start <- grep("^[0-9]+ +[0-9]+", lines)[1] + 1
stop <- which(lines == ";")[1] - 1
rows <- strsplit(trimws(lines[start:stop]), " +")
seqs <- lapply(rows, function(r) strsplit(tolower(r[2]), "")[[1]])
names(seqs) <- sapply(rows, `[`, 1)
data <- phyDat(seqs, type = "DNA")
trees <- read.tree(args[2])
if (inherits(trees, "phylo")) trees <- list(trees)
for (t in trees) cat(fitch(t, data), "\n")
