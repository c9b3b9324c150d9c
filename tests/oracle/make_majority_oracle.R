# Majority-rule oracle: clade counts that R's ape computes for sets of trees. Writes, for every
# random set k, majority_<k>.tre (the trees, Newick) and majority_<k>.dat (a matrix of the
# set's taxa for ZEM), and for every set, random or found by searches
# (search_consensus_<case>.tre, see make_search_consensus_oracle.R), majority_<name>.exp:
#   trees N
#   clade COUNT TAXA...          every clade of every tree (prop.part, rooted) and the number
#                                of trees holding it
#   ref COUNT_ALL COUNT_OTHERS TAXA...
#                                every clade of the first tree: prop.clades among all trees
#                                and among the others
#   ape50 TAXA...                every clade of consensus(p = 0.5, rooted = TRUE)
# TAXA are ZEM's taxon numbers (t<k> is k, a search tree's taxon k is k - 1).
# The random sets are made so that clades sit exactly at the cuts: each keeps a base tree's
# clades in a chosen number of its trees (N/2, N/2 + 1, 60%, 60% + 1, all, or any), and some
# sets also swap nearby taxa in some trees, so that clades contradict each other.
# Run from the repository's top folder:  Rscript tests/oracle/make_majority_oracle.R
suppressMessages(library(ape))
# swap_tips: oracle_common.R, in this script's own folder.
script_dir <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1]))
source(file.path(script_dir, "oracle_common.R"))
set.seed(20260134)
out_dir <- "tests/oracle"

# Trees that keep each internal edge of the base in a chosen number of them.
make_set <- function(ntax, ntrees, swaps) {
  labels <- paste0("t", seq_len(ntax) - 1)
  base <- root(rtree(ntax, tip.label = labels), "t0", resolve.root = TRUE)
  base$edge.length <- NULL
  inner <- which(base$edge[, 2] > ntax)
  choices <- unique(c(ntrees %/% 2, ntrees %/% 2 + 1, floor(0.6 * ntrees),
                      floor(0.6 * ntrees) + 1, ntrees))
  keep_in <- sapply(inner, function(e) {
    k <- if (runif(1) < 0.8) sample(choices, 1) else sample(0:ntrees, 1)
    sample(seq_len(ntrees), min(k, ntrees))
  }, simplify = FALSE)
  trees <- vector("list", ntrees)
  for (i in seq_len(ntrees)) {
    tr <- base
    tr$edge.length <- rep(1, nrow(tr$edge))
    for (j in seq_along(inner))
      if (!(i %in% keep_in[[j]])) tr$edge.length[inner[j]] <- 0
    tr <- di2multi(tr, tol = 1e-8)
    tr$edge.length <- NULL
    if (swaps > 0 && runif(1) < 0.5)
      for (m in seq_len(swaps)) tr <- swap_tips(tr)
    trees[[i]] <- root(tr, "t0", resolve.root = TRUE)
  }
  class(trees) <- "multiPhylo"
  trees
}

# The ZEM taxon numbers of a set of tip labels.
zem_numbers <- function(labels) {
  n <- if (all(grepl("^t[0-9]+$", labels))) as.integer(sub("^t", "", labels))
       else as.integer(labels) - 1L
  sort(n)
}

clade_lines <- function(parts, counts, word) {
  labels <- attr(parts, "labels")
  out <- character(0)
  for (k in seq_along(parts)) {
    taxa <- zem_numbers(labels[parts[[k]]])
    if (length(taxa) < 2 || length(taxa) == length(labels)) next
    out <- c(out, paste(word, counts[k], paste(taxa, collapse = " ")))
  }
  out
}

write_expected <- function(trees, name) {
  labels <- trees[[1]]$tip.label
  parts <- prop.part(trees)
  lines <- c(paste("trees", length(trees)), clade_lines(parts, attr(parts, "number"), "clade"))
  ref <- trees[[1]]
  all <- prop.clades(ref, trees, rooted = TRUE)
  others <- prop.clades(ref, trees[-1], rooted = TRUE)
  all[is.na(all)] <- 0
  others[is.na(others)] <- 0
  ref_parts <- prop.part(ref)
  for (k in seq_along(ref_parts)) {
    taxa <- zem_numbers(attr(ref_parts, "labels")[ref_parts[[k]]])
    if (length(taxa) < 2 || length(taxa) == length(labels)) next
    lines <- c(lines, paste("ref", all[k], others[k], paste(taxa, collapse = " ")))
  }
  con <- consensus(trees, p = 0.5, rooted = TRUE)
  con_parts <- prop.part(con)
  for (k in seq_along(con_parts)) {
    taxa <- zem_numbers(attr(con_parts, "labels")[con_parts[[k]]])
    if (length(taxa) < 2 || length(taxa) == length(labels)) next
    lines <- c(lines, paste("ape50", paste(taxa, collapse = " ")))
  }
  writeLines(lines, file.path(out_dir, sprintf("majority_%s.exp", name)))
}

sets <- list(
  list(ntax = 6, ntrees = 10, swaps = 0),
  list(ntax = 9, ntrees = 9, swaps = 1),
  list(ntax = 12, ntrees = 10, swaps = 1),
  list(ntax = 20, ntrees = 25, swaps = 2),
  list(ntax = 33, ntrees = 20, swaps = 0),
  list(ntax = 45, ntrees = 40, swaps = 2),
  list(ntax = 64, ntrees = 15, swaps = 1),
  list(ntax = 64, ntrees = 7, swaps = 3)
)
for (k in seq_along(sets)) {
  s <- sets[[k]]
  trees <- make_set(s$ntax, s$ntrees, s$swaps)
  labels <- paste0("t", seq_len(s$ntax) - 1)
  dat <- c(sprintf("xread 'majority oracle set %d'", k), sprintf("1 %d", s$ntax),
           paste(labels, "0"), ";")
  writeLines(dat, file.path(out_dir, sprintf("majority_%d.dat", k)))
  write.tree(trees, file.path(out_dir, sprintf("majority_%d.tre", k)))
  write_expected(trees, as.character(k))
}
for (cs in c("asher_nonadditive", "zilla_nonadditive", "dikow_cstree", "oleary_sankoff",
             "dikow_asymmetric")) {
  trees <- read.tree(file.path(out_dir, sprintf("search_consensus_%s.tre", cs)))
  write_expected(trees, cs)
}
