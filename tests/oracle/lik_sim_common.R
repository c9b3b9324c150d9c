# What make_liksat_oracle.R and make_likhard_oracle.R share: simulating a saturated matrix on a
# random model tree, the jobs of its trees under "lik" and "mk", and phangorn's optimum of each
# from many starting lengths. Sourced by those scripts (from their own folder); runs nothing by
# itself.
suppressMessages(library(phangorn))

# A matrix of "0".."9" and "?" as phyDat with the levels 0..k-1; other states are missing.
as_levels <- function(m, k) {
    m[!(m %in% as.character(0:(k - 1)))] <- "?"
    contrast <- rbind(diag(k), rep(1, k))
    dimnames(contrast) <- list(c(as.character(0:(k - 1)), "?"), as.character(0:(k - 1)))
    phyDat(m, type = "USER", contrast = contrast)
}

# The best fit of optim.pml(optEdge = TRUE) from every edge at 0.01, 0.1, 0.5, 2 and 5, from the
# parsimony lengths (acctran) and from three random starts, then from `hops` hops from the best:
# every length moved by a random factor and a fifth of them made short, optimised again and
# kept when better.
best_fit <- function(tree, x, hops) {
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

# The case's matrix (cs: name, k states, n taxa, m characters, seed), simulated on a random
# unrooted model tree whose edges are exponential of mean 0.5 times rate, a tenth of them 0;
# only characters in which every state occurs, then 5 % of the cells "?" (characters that lose a
# state by it are dropped). Written to file with `title` after the counts in its title. Returns
# the taxon labels, the model tree, and the matrix as phangorn sees it in k and in 4 states.
simulate_case <- function(cs, rate, title, file) {
    set.seed(cs$seed)
    labels <- paste0("T", 0:(cs$n - 1))
    model <- rtree(cs$n, rooted = FALSE, tip.label = labels,
                   br = function(n) rate * rexp(n, 1 / 0.5))
    model$edge.length[sample(nrow(model$edge), nrow(model$edge) %/% 10)] <- 0
    levels <- as.character(0:(cs$k - 1))
    sim <- as.character(simSeq(model, l = 8 * cs$m, type = "USER", levels = levels))[labels, ]
    full <- apply(sim, 2, function(col) all(levels %in% col))
    sim <- sim[, full][, 1:cs$m]
    sim[matrix(runif(length(sim)) < 0.05, nrow(sim))] <- "?"
    sim <- sim[, apply(sim, 2, function(col) all(levels %in% col))]
    writeLines(c("xread",
                 sprintf("'Simulated: %d states, %d taxa, %d characters, %s'", cs$k, cs$n,
                         ncol(sim), title),
                 paste(ncol(sim), nrow(sim)),
                 paste(labels, apply(sim, 1, paste, collapse = "")), ";", "proc/;"),
               file)
    list(labels = labels, model = model, xk = as_levels(sim, cs$k), x4 = as_levels(sim, 4))
}

# A random unrooted tree of the case's taxa (its own seed).
random_tree <- function(cs, labels) {
    set.seed(cs$seed + 100)
    rtree(cs$n, rooted = FALSE, tip.label = labels)
}

# The jobs of the named trees of a simulated case: each tree made binary (multi2di, seed 1) and
# rooted at the first taxon, under "lik" (four states) and "mk" (k states).
case_jobs <- function(cs, sm, trees) {
    jobs <- list()
    for (kind in names(trees)) {
        set.seed(1)
        rooted <- multi2di(root(trees[[kind]], sm$labels[1], resolve.root = TRUE))
        rooted$edge.length <- NULL
        for (what in c("lik", "mk"))
            jobs[[length(jobs) + 1]] <- list(cs = cs, kind = kind, what = what, tree = rooted,
                                             x = if (what == "lik") sm$x4 else sm$xk,
                                             labels = sm$labels)
    }
    jobs
}

# The rows of the jobs' optima (case, states, tree kind, model, -lnL to 10 decimals, the rooted
# tree, the unrooted tree with the best lengths; with best_column, the -lnL again to 6
# decimals), the fits run `cores` at a time, job j under the seed seed_base + j.
fit_rows <- function(jobs, hops, seed_base, cores, best_column) {
    rows <- parallel::mclapply(seq_along(jobs), function(j) {
        job <- jobs[[j]]
        set.seed(seed_base + j)
        fit <- best_fit(job$tree, job$x, hops)
        cat(job$cs$name, job$kind, job$what, sprintf("%.6f", -fit$logLik), "\n")
        row <- sprintf("%s\t%d\t%s\t%s\t%.10f\t%s\t%s", job$cs$name, job$cs$k, job$kind,
                       job$what, -fit$logLik, write.tree(numbered(job$tree, job$labels)),
                       write.tree(numbered(fit$tree, job$labels), digits = 17))
        if (best_column) row <- paste0(row, sprintf("\t%.6f", -fit$logLik))
        row
    }, mc.cores = cores)
    unlist(rows)
}
