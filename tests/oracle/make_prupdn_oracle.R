# Pruning-score oracle: the score "prupdn" reports for its initial set ("Initial set, ..."),
# from the clade counts that R's ape computes (prop.part on the rooted trees, after drop.tip
# of the pruned and ignored taxa). Uses the random sets majority_<k>.tre of
# make_majority_oracle.R. Writes prupdn_scores.tsv, one row per case:
#   set  direction(down|up)  cut  factor  candidates  ignored  score
# candidates and ignored are comma-separated taxon numbers (t<k> is k), "-" for none. Down:
# nothing pruned, the ignored taxa left out; up: the candidates pruned as well. The score:
#   ( floor((T - C) x 100 x (1 - F^2)) + sum of the percents p = count x 100 / N of the
#     majority-rule clades (count > cut x N / 100) whose whole part reaches the cut ) / (T - 2)
# with T the taxa not ignored, C those not pruned, N the trees, clades of 2 or more taxa and
# fewer than all taxa left.
# Run from the repository's top folder:  Rscript tests/oracle/make_prupdn_oracle.R
suppressMessages(library(ape))
set.seed(20261213)
out_dir <- "tests/oracle"

score_of <- function(trees, drop, ignored, cut, factor) {
  labels <- trees[[1]]$tip.label
  total <- length(labels) - length(ignored)
  left <- setdiff(labels, drop)
  kept <- lapply(trees, function(tr) drop.tip(tr, drop))
  class(kept) <- "multiPhylo"
  n <- length(kept)
  sum <- 0
  if (length(left) >= 3) {
    parts <- prop.part(kept)
    counts <- attr(parts, "number")
    lab <- attr(parts, "labels")
    for (k in seq_along(parts)) {
      size <- length(parts[[k]])
      if (size < 2 || size >= length(left)) next
      if (counts[k] <= floor(cut * n / 100)) next
      p <- counts[k] * 100 / n
      if (floor(p) >= cut) sum <- sum + p
    }
  }
  bonus <- floor((total - length(left)) * 100 * (1 - factor^2))
  (bonus + sum) / (total - 2)
}

rows <- character(0)
for (set in 1:8) {
  trees <- read.tree(file.path(out_dir, sprintf("majority_%d.tre", set)))
  labels <- trees[[1]]$tip.label
  taxa <- sort(as.integer(sub("^t", "", labels)))
  for (case in 1:4) {
    others <- setdiff(taxa, 0)
    ncand <- sample(1:min(3, length(others) - 3), 1)
    cand <- sort(sample(others, ncand))
    rest <- setdiff(others, cand)
    ign <- if (case %% 2 == 0 && length(rest) > 4) sort(sample(rest, 1)) else integer(0)
    cut <- sample(c(50, 50, 60, 75), 1)
    factor <- sample(c(0.5, 0.5, 0, 0.8), 1)
    for (dir in c("down", "up")) {
      # (paste0 of an empty vector would give "t", not nothing)
      tips <- function(v) if (length(v)) paste0("t", v) else character(0)
      drop <- tips(if (dir == "up") c(cand, ign) else ign)
      s <- score_of(trees, drop, tips(ign), cut, factor)
      rows <- c(rows, sprintf("%d\t%s\t%d\t%s\t%s\t%s\t%.10f", set, dir, cut, format(factor),
                              paste(cand, collapse = ","),
                              if (length(ign)) paste(ign, collapse = ",") else "-", s))
    }
  }
}
writeLines(c("set\tdirection\tcut\tfactor\tcandidates\tignored\tscore", rows),
           file.path(out_dir, "prupdn_scores.tsv"))
