# Makes the expected optima of the test LikelihoodOracle.SaturatedOptima
# (tests/unit/likelihood/liksat_oracle_test.cpp) with phangorn (2.11): "lik" (four equal-rate
# states) and "mklik" (the Mk model) on simulated saturated matrices of 2 to 6 states and 20 to
# 60 taxa, where the likelihood of the branch lengths has several peaks and the optimisers are
# easily caught short of the best.
# Each matrix (liksat_<case>.dat) is simulated with simSeq (ER, equal frequencies) on a random
# unrooted tree with long branches (exponential, mean 0.5; a tenth of the edges of length 0),
# keeping only characters in which every state occurs (so that each character's own state space
# is the common one, as phangorn sees it), then 5 % of the cells made "?" (characters that lose a
# state by it are dropped). Its trees are the model tree, the neighbour-joining tree of the data
# and a random tree; each is made binary (multi2di, seed 1) and rooted at the first taxon.
# The optimum of each tree is the best -lnL of optim.pml(optEdge = TRUE) from every edge at 0.01,
# 0.1, 0.5, 2 and 5, from the parsimony lengths (acctran) and from three random starts, then
# 15 hops from the best (every length moved by a random factor, a fifth of them made short):
# - "lik": pml(model "ER") on the states 0-3 ("lik" reads the four base bits: states 4 and 5 are
#   missing to it);
# - "mk": pml(model "ER") on the states 0..k-1.
# Each row of liksat.tsv: case, states, tree kind, model (lik or mk), -lnL (10 decimals), the
# rooted binary tree without lengths, the unrooted tree with phangorn's best lengths (tips are
# taxon numbers from 0; phangorn's time scale, so that "lik" lengths are 4/3 of them).
# Run from the repository's top folder (about ten minutes on three cores):
#     Rscript tests/oracle/make_liksat_oracle.R
script_dir <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1]))
source(file.path(script_dir, "lik_sim_common.R"))
out <- "tests/oracle"

cases <- list(list(name = "k2n20", k = 2, n = 20, m = 150, seed = 11),
              list(name = "k3n30", k = 3, n = 30, m = 120, seed = 12),
              list(name = "k4n40", k = 4, n = 40, m = 120, seed = 13),
              list(name = "k4n45", k = 4, n = 45, m = 150, seed = 14),
              list(name = "k5n50", k = 5, n = 50, m = 120, seed = 15),
              list(name = "k6n60", k = 6, n = 60, m = 150, seed = 16))

jobs <- list()
for (cs in cases) {
    sm <- simulate_case(cs, 1, "long branches", file.path(out, paste0("liksat_", cs$name, ".dat")))
    random <- random_tree(cs, sm$labels)
    trees <- list(model = sm$model, nj = NJ(dist.hamming(sm$xk)), random = random)
    jobs <- c(jobs, case_jobs(cs, sm, trees))
}
# the fits run three at a time, each with a seed of its own
writeLines(fit_rows(jobs, 15, 1000, 3, FALSE), file.path(out, "liksat.tsv"))
