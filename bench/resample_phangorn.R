# phangorn's standard bootstrap on a native DNA matrix: 10 replicates of bootstrap.phyDat, each a
# random-addition tree improved by optim.parsimony (SPR). Prints the CPU time (user + system) of
# the replicates in seconds, reading left out.
# Usage: Rscript bench/resample_phangorn.R <tests/oracle folder> <matrix file>
suppressPackageStartupMessages(library(phangorn))
args <- commandArgs(trailingOnly = TRUE)
source(file.path(args[1], "oracle_common.R"))
m <- read_native_rows(args[2])
seqs <- lapply(seq_len(nrow(m$cells)), function(i) tolower(m$cells[i, ]))
names(seqs) <- m$names
data <- phyDat(seqs, type = "DNA")
set.seed(1)
fun <- function(x) optim.parsimony(random.addition(x), x, trace = 0)
t <- system.time(bootstrap.phyDat(data, fun, bs = 10))
cat(sprintf("%.2f\n", t[["user.self"]] + t[["sys.self"]]))
