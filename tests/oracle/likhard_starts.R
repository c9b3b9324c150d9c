# For chosen rows of likhard.tsv: the -lnL that optim.pml(optEdge = TRUE) reaches from each of
# the starts of make_likhard_oracle.R (the same seeds, so the same random starts and hops), and
# every start and end as an unrooted tree with lengths, so that ZEM's climb can be run from the
# very same lengths. Usage (from the repository's top folder):
#     Rscript tests/oracle/likhard_starts.R OUTDIR JOB...
# JOB is the row's number in likhard.tsv (1-40). Writes OUTDIR/row<JOB>.tsv: start name, -lnL
# reached, the starting tree, the end tree (tips numbered from 0, phangorn's time scale: lengths of
# "lik" are 4/3 of them).
script_dir <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1]))
source(file.path(script_dir, "lik_sim_common.R"))
args <- commandArgs(trailingOnly = TRUE)
out <- args[1]
wanted <- as.integer(args[-1])
source_lines <- readLines(file.path(script_dir, "make_likhard_oracle.R"))
cases_text <- paste(source_lines[grep("^cases <- ", source_lines):
                                 grep("seed = 30\\)\\)", source_lines)], collapse = "\n")
eval(parse(text = cases_text))
jobs <- list()
for (cs in cases) {
    sm <- simulate_case(cs, cs$rate, sprintf("rate %.2f", cs$rate), tempfile())
    random <- random_tree(cs, sm$labels)
    jobs <- c(jobs, case_jobs(cs, sm, list(model = sm$model, random = random)))
}
each_start <- function(tree, x, hops, labels) {
    tree <- unroot(tree)
    starts <- list(0.01, 0.1, 0.5, 2, 5)
    pars <- acctran(tree, x)
    starts[[length(starts) + 1]] <- pmax(pars$edge.length / sum(attr(x, "weight")), 0.01)
    for (i in 1:3) starts[[length(starts) + 1]] <- runif(nrow(tree$edge), 0.01, 2)
    names <- c("even0.01", "even0.1", "even0.5", "even2", "even5", "parsimony", "random1",
               "random2", "random3")
    rows <- character()
    fit_from <- function(lengths, name) {
        tree$edge.length <- rep_len(lengths, nrow(tree$edge))
        start <- write.tree(numbered(tree, labels), digits = 17)
        fit <- optim.pml(pml(tree, x, model = "ER"), optEdge = TRUE,
                         control = pml.control(eps = 1e-10, maxit = 200, trace = 0))
        rows <<- c(rows, sprintf("%s\t%.6f\t%s\t%s", name, -fit$logLik, start,
                                 write.tree(numbered(fit$tree, labels), digits = 17)))
        fit
    }
    best <- NULL
    for (i in seq_along(starts)) {
        fit <- fit_from(starts[[i]], names[i])
        if (is.null(best) || fit$logLik > best$logLik) best <- fit
    }
    for (i in 1:hops) {
        el <- best$tree$edge.length * exp(rnorm(nrow(tree$edge)))
        el[runif(length(el)) < 0.2] <- 0.01
        fit <- fit_from(pmin(pmax(el, 1e-4), 5), paste0("hop", i))
        if (fit$logLik > best$logLik) best <- fit
    }
    rows
}
invisible(parallel::mclapply(wanted, function(j) {
    set.seed(2000 + j)
    job <- jobs[[j]]
    rows <- each_start(job$tree, job$x, 8, job$labels)
    writeLines(rows, file.path(out, sprintf("row%d.tsv", j)))
    cat("row", j, job$cs$name, job$kind, job$what, "\n")
}, mc.cores = 3))
