# phangorn's bab() on one matrix of the exact-search oracle, as phangorn ships it: the CPU time
# (user + system) in seconds, median of 3 runs.
# Usage: Rscript bench/ienum_bab.R <tests/oracle folder> <name>
suppressPackageStartupMessages(library(phangorn))
args <- commandArgs(trailingOnly = TRUE)
source(file.path(args[1], "oracle_common.R"))
dna <- args[2] %in% c("primates", "cytb10", "replicase", "zakon11")
m <- read_native_phydat(file.path(args[1], paste0("search_", args[2], ".dat")), dna)
runs <- lapply(1:3, function(i) system.time(bab(m$data, trace = 0)))
cpu <- median(sapply(runs, function(r) r[["user.self"]] + r[["sys.self"]]))
cat(sprintf("%.3f\n", cpu))
