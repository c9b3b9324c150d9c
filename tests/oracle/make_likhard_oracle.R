# Makes the expected optima of the tests Likhard* (tests/unit/likelihood/likhard_oracle_test.cpp)
# with phangorn: "lik" (four equal-rate states) and "mklik" (the Mk model) on simulated saturated
# matrices harder than those of make_liksat_oracle.R: every branch of the model tree is scaled by
# a rate of 1.2 to 2.0, so that many characters are close to random on it.
# Each matrix (likhard_<case>.dat) is simulated with simSeq (ER, equal frequencies) on a random
# unrooted tree (edge lengths exponential of mean 0.5 times the case's rate; a tenth of the edges
# of length 0), keeping only characters in which every state occurs (so that each character's
# own state space is the common one, as phangorn sees it), then 5 % of the cells made "?"
# (characters that lose a state by it are dropped). Two cases of each number of states, 2 to 6,
# 20 to 60 taxa. Its trees are the model tree and a random tree, each made binary (multi2di,
# seed 1) and rooted at the first taxon.
# The optimum of each tree is the best -lnL of optim.pml(optEdge = TRUE) from every edge at 0.01,
# 0.1, 0.5, 2 and 5, from the parsimony lengths (acctran), from three random starts, then from
# 8 hops from the best (every length moved by a random factor, a fifth of them made short):
# - "lik": pml(model "ER") on the states 0-3 ("lik" reads the four base bits: states 4 and 5 are
#   missing to it);
# - "mk": pml(model "ER") on the states 0..k-1.
# Each row of likhard.tsv: case, states, tree kind, model (lik or mk), phangorn's -lnL
# (10 decimals), the rooted binary tree without lengths, the unrooted tree with phangorn's best
# lengths (tips are taxon numbers from 0; phangorn's time scale, so that "lik" lengths are 4/3 of
# them), and the best optimum known: phangorn's value, lowered by hand where ZEM reached a
# lower one (the README says which).
# Run from the repository's top folder (about half an hour on two cores):
#     Rscript tests/oracle/make_likhard_oracle.R
script_dir <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1]))
source(file.path(script_dir, "lik_sim_common.R"))
args <- commandArgs(trailingOnly = TRUE)
out <- if (length(args)) args[1] else "tests/oracle"
cores <- 2

cases <- list(list(name = "h2n24", k = 2, n = 24, m = 150, rate = 1.2, seed = 21),
              list(name = "h2n40", k = 2, n = 40, m = 120, rate = 2.0, seed = 22),
              list(name = "h3n30", k = 3, n = 30, m = 140, rate = 1.6, seed = 23),
              list(name = "h3n52", k = 3, n = 52, m = 110, rate = 1.3, seed = 24),
              list(name = "h4n36", k = 4, n = 36, m = 150, rate = 1.45, seed = 25),
              list(name = "h4n45", k = 4, n = 45, m = 171, rate = 1.45, seed = 26),
              list(name = "h5n28", k = 5, n = 28, m = 130, rate = 1.2, seed = 27),
              list(name = "h5n50", k = 5, n = 50, m = 150, rate = 1.8, seed = 28),
              list(name = "h6n33", k = 6, n = 33, m = 150, rate = 2.0, seed = 29),
              list(name = "h6n60", k = 6, n = 60, m = 120, rate = 1.5, seed = 30))

jobs <- list()
for (cs in cases) {
    sm <- simulate_case(cs, cs$rate, sprintf("rate %.2f", cs$rate),
                        file.path(out, paste0("likhard_", cs$name, ".dat")))
    random <- random_tree(cs, sm$labels)
    jobs <- c(jobs, case_jobs(cs, sm, list(model = sm$model, random = random)))
}
writeLines(fit_rows(jobs, 8, 2000, cores, TRUE), file.path(out, "likhard.tsv"))
