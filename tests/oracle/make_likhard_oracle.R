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
suppressMessages(library(phangorn))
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

# A matrix of "0".."9" and "?" as phyDat with the levels 0..k-1; other states are missing.
as_levels <- function(m, k) {
    m[!(m %in% as.character(0:(k - 1)))] <- "?"
    contrast <- rbind(diag(k), rep(1, k))
    dimnames(contrast) <- list(c(as.character(0:(k - 1)), "?"), as.character(0:(k - 1)))
    phyDat(m, type = "USER", contrast = contrast)
}

hops <- 8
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
    for (i in 1:hops) {
        el <- best$tree$edge.length * exp(rnorm(nrow(tree$edge)))
        el[runif(length(el)) < 0.2] <- 0.01
        fit <- fit_from(pmin(pmax(el, 1e-4), 5))
        if (fit$logLik > best$logLik) best <- fit
    }
    best
}

numbered <- function(tree, labels) {
    tree$tip.label <- as.character(match(tree$tip.label, labels) - 1)
    stopifnot(!anyNA(tree$tip.label))
    tree
}

jobs <- list()
for (cs in cases) {
    set.seed(cs$seed)
    labels <- paste0("T", 0:(cs$n - 1))
    model <- rtree(cs$n, rooted = FALSE, tip.label = labels,
                   br = function(n) cs$rate * rexp(n, 1 / 0.5))
    model$edge.length[sample(nrow(model$edge), nrow(model$edge) %/% 10)] <- 0
    levels <- as.character(0:(cs$k - 1))
    sim <- as.character(simSeq(model, l = 8 * cs$m, type = "USER", levels = levels))[labels, ]
    full <- apply(sim, 2, function(col) all(levels %in% col))
    sim <- sim[, full][, 1:cs$m]
    sim[matrix(runif(length(sim)) < 0.05, nrow(sim))] <- "?"
    sim <- sim[, apply(sim, 2, function(col) all(levels %in% col))]
    writeLines(c("xread",
                 sprintf("'Simulated: %d states, %d taxa, %d characters, rate %.2f'", cs$k,
                         cs$n, ncol(sim), cs$rate),
                 paste(ncol(sim), nrow(sim)),
                 paste(labels, apply(sim, 1, paste, collapse = "")), ";", "proc/;"),
               file.path(out, paste0("likhard_", cs$name, ".dat")))
    xk <- as_levels(sim, cs$k)
    x4 <- as_levels(sim, 4)
    set.seed(cs$seed + 100)
    random <- rtree(cs$n, rooted = FALSE, tip.label = labels)
    trees <- list(model = model, random = random)
    for (kind in names(trees)) {
        set.seed(1)
        rooted <- multi2di(root(trees[[kind]], labels[1], resolve.root = TRUE))
        rooted$edge.length <- NULL
        for (what in c("lik", "mk"))
            jobs[[length(jobs) + 1]] <- list(cs = cs, kind = kind, what = what, tree = rooted,
                                             x = if (what == "lik") x4 else xk, labels = labels)
    }
}
rows <- parallel::mclapply(seq_along(jobs), function(j) {
    job <- jobs[[j]]
    set.seed(2000 + j)
    fit <- best_fit(job$tree, job$x)
    cat(job$cs$name, job$kind, job$what, sprintf("%.6f", -fit$logLik), "\n")
    sprintf("%s\t%d\t%s\t%s\t%.10f\t%s\t%s\t%.6f", job$cs$name, job$cs$k, job$kind, job$what,
            -fit$logLik, write.tree(numbered(job$tree, job$labels)),
            write.tree(numbered(fit$tree, job$labels), digits = 17), -fit$logLik)
}, mc.cores = cores)
writeLines(unlist(rows), file.path(out, "likhard.tsv"))
