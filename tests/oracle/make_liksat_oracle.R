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
suppressMessages(library(phangorn))
out <- "tests/oracle"

cases <- list(list(name = "k2n20", k = 2, n = 20, m = 150, seed = 11),
              list(name = "k3n30", k = 3, n = 30, m = 120, seed = 12),
              list(name = "k4n40", k = 4, n = 40, m = 120, seed = 13),
              list(name = "k4n45", k = 4, n = 45, m = 150, seed = 14),
              list(name = "k5n50", k = 5, n = 50, m = 120, seed = 15),
              list(name = "k6n60", k = 6, n = 60, m = 150, seed = 16))

# A matrix of "0".."9" and "?" as phyDat with the levels 0..k-1; other states are missing.
as_levels <- function(m, k) {
    m[!(m %in% as.character(0:(k - 1)))] <- "?"
    contrast <- rbind(diag(k), rep(1, k))
    dimnames(contrast) <- list(c(as.character(0:(k - 1)), "?"), as.character(0:(k - 1)))
    phyDat(m, type = "USER", contrast = contrast)
}

best_fit <- function(tree, x) {
    tree <- unroot(tree)
    starts <- list(0.01, 0.1, 0.5, 2, 5)
    pars <- acctran(tree, x)
    starts[[length(starts) + 1]] <- pmax(pars$edge.length / sum(attr(x, "weight")), 0.01)
    for (i in 1:3) starts[[length(starts) + 1]] <- runif(nrow(tree$edge), 0.01, 2)
    fit_from <- function(lengths) {
        tree$edge.length <- rep_len(lengths, nrow(tree$edge))
        optim.pml(pml(tree, x, model = "ER"), optEdge = TRUE,
                  control = pml.control(eps = 1e-10, maxit = 200, trace = 0))
    }
    best <- NULL
    for (s in starts) {
        fit <- fit_from(s)
        if (is.null(best) || fit$logLik > best$logLik) best <- fit
    }
    # then hops from the best: every length moved by a random factor and a fifth of them made
    # short, optimised again and kept when better
    for (i in 1:hops) {
        el <- best$tree$edge.length * exp(rnorm(nrow(tree$edge)))
        el[runif(length(el)) < 0.2] <- 0.01
        fit <- fit_from(pmin(pmax(el, 1e-4), 5))
        if (fit$logLik > best$logLik) best <- fit
    }
    best
}
hops <- 15

numbered <- function(tree, labels) {
    tree$tip.label <- as.character(match(tree$tip.label, labels) - 1)
    stopifnot(!anyNA(tree$tip.label))
    tree
}

jobs <- list()
for (cs in cases) {
    set.seed(cs$seed)
    labels <- paste0("T", 0:(cs$n - 1))
    model <- rtree(cs$n, rooted = FALSE, tip.label = labels, br = function(n) rexp(n, 1 / 0.5))
    model$edge.length[sample(nrow(model$edge), nrow(model$edge) %/% 10)] <- 0
    levels <- as.character(0:(cs$k - 1))
    sim <- as.character(simSeq(model, l = 8 * cs$m, type = "USER", levels = levels))[labels, ]
    full <- apply(sim, 2, function(col) all(levels %in% col))
    sim <- sim[, full][, 1:cs$m]
    sim[matrix(runif(length(sim)) < 0.05, nrow(sim))] <- "?"
    sim <- sim[, apply(sim, 2, function(col) all(levels %in% col))]
    writeLines(c("xread",
                 sprintf("'Simulated: %d states, %d taxa, %d characters, long branches'", cs$k,
                         cs$n, ncol(sim)),
                 paste(ncol(sim), nrow(sim)),
                 paste(labels, apply(sim, 1, paste, collapse = "")), ";", "proc/;"),
               file.path(out, paste0("liksat_", cs$name, ".dat")))
    xk <- as_levels(sim, cs$k)
    x4 <- as_levels(sim, 4)
    set.seed(cs$seed + 100)
    random <- rtree(cs$n, rooted = FALSE, tip.label = labels)
    trees <- list(model = model, nj = NJ(dist.hamming(xk)), random = random)
    for (kind in names(trees)) {
        set.seed(1)
        rooted <- multi2di(root(trees[[kind]], labels[1], resolve.root = TRUE))
        rooted$edge.length <- NULL
        for (what in c("lik", "mk"))
            jobs[[length(jobs) + 1]] <- list(cs = cs, kind = kind, what = what, tree = rooted,
                                             x = if (what == "lik") x4 else xk, labels = labels)
    }
}
# the fits run three at a time, each with a seed of its own
rows <- parallel::mclapply(seq_along(jobs), function(j) {
    job <- jobs[[j]]
    set.seed(1000 + j)
    fit <- best_fit(job$tree, job$x)
    cat(job$cs$name, job$kind, job$what, sprintf("%.6f", -fit$logLik), "\n")
    sprintf("%s\t%d\t%s\t%s\t%.10f\t%s\t%s", job$cs$name, job$cs$k, job$kind, job$what,
            -fit$logLik, write.tree(numbered(job$tree, job$labels)),
            write.tree(numbered(fit$tree, job$labels), digits = 17))
}, mc.cores = 3)
writeLines(unlist(rows), file.path(out, "liksat.tsv"))
