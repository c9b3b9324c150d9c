# Strict consensus oracle on trees found by searches: Wagner trees that ZEM's "mult=wagner"
# finds on matrices of tests/oracle, and the strict consensus R's ape computes of them.
# Writes, for every case:
#   search_consensus_<case>.tre   the trees as ZEM exports them (parenthetical, taxa numbered
#                                 from 1, every tree rooted on the outgroup, taxon 1)
#   search_consensus_<case>.exp   ape's consensus(p = 1, rooted = TRUE) of those trees
# The trees are kept in the files, so the test needs neither a search nor R.
# Run from the repository's top folder, with a built ZEM:
#   Rscript tests/oracle/make_search_consensus_oracle.R build/zem
suppressMessages(library(ape))
args <- commandArgs(trailingOnly = TRUE)
if (length(args) < 1) stop("usage: make_search_consensus_oracle.R path/to/zem")
zem <- normalizePath(args[1])
out_dir <- normalizePath("tests/oracle")

cases <- list(
  list(name = "asher_nonadditive", seed = 1, reps = 12),
  list(name = "zilla_nonadditive", seed = 3, reps = 10),
  list(name = "dikow_cstree", seed = 5, reps = 25),
  list(name = "oleary_sankoff", seed = 7, reps = 6),
  list(name = "dikow_asymmetric", seed = 9, reps = 25)
)

for (cs in cases) {
  dat <- file.path(out_dir, sprintf("fullopt_%s.dat", cs$name))
  tre <- file.path(out_dir, sprintf("search_consensus_%s.tre", cs$name))
  exp <- file.path(out_dir, sprintf("search_consensus_%s.exp", cs$name))
  script <- sprintf(paste("proc %s; collapse none; hold 1000; rseed %d;",
                          "mult = wagner replications %d keepall; export -= %s; zzz;"),
                    dat, cs$seed, cs$reps, tre)
  status <- system2(zem, c("bground", shQuote(script)), stdin = "/dev/null",
                    stdout = FALSE, stderr = FALSE)
  if (status != 0 || !file.exists(tre)) stop("ZEM failed on ", cs$name)
  trees <- read.tree(tre)
  if (!inherits(trees, "multiPhylo") || length(trees) < 2)
    stop("fewer than two trees found for ", cs$name)
  for (tr in trees)
    if (!is.rooted(tr) || !("1" %in% tr$tip.label)) stop("tree not rooted on taxon 1")
  con <- consensus(trees, p = 1, rooted = TRUE)
  write.tree(con, exp)
  cat(sprintf("%s: %d trees, %d internal nodes in the consensus\n", cs$name, length(trees),
              con$Nnode))
}
