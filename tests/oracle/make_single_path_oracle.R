# Makes the expected single-path likelihoods of the test MkOracle.SinglePathValuesFollowFitchSteps
# (tests/unit/likelihood/mk_oracle_test.cpp): for the matrices mk_<case>.dat and the rooted
# binary trees of mk_oracle.tsv, each character's Fitch steps s from phangorn's fitch(site =
# "site"), and from them the closed forms, with B = 2 nt - 3 branches:
# - "simplik": per character p = (B - s)/B, q = (1 - p)/(k - 1), value -(s ln q + (B - s) ln p),
#   with k the character's observed states ("own") or the common space G ("global"); a character
#   with every cell missing or fewer than 2 states gives 0, one without change 0 ("own") or ln G
#   ("global");
# - "smplik": one p for all, p = (B - floor(S / n))/B with S the steps of the characters that are
#   not all missing and n all characters, q = (1 - p)/(G - 1); each character's value
#   -(s ln q + (B - s) ln p), 0 when all its cells are missing.
# single_path.tsv rows: case, kind, total (17 digits), values (comma-separated, character
# order), steps (comma-separated, -1 for an all-missing character).
# Run from the repository's top folder:
#     Rscript tests/oracle/make_single_path_oracle.R
suppressMessages(library(phangorn))
out <- "tests/oracle"
source(file.path("tests", "oracle", "mk_common.R"))

oracle <- read.delim(file.path(out, "mk_oracle.tsv"), header = FALSE, colClasses = "character")
fixed <- oracle[oracle[[2]] == "fixed", ]
fmt <- function(v) paste(sprintf("%.17g", v), collapse = ",")
rows <- character(0)
for (i in seq_len(nrow(fixed))) {
    name <- fixed[i, 1]
    G <- as.integer(fixed[i, 4])
    d <- read_dump(file.path(out, paste0("mk_", name, ".dat")))
    nt <- length(d$taxa)
    nchar_all <- length(d$cells[[1]])
    tree <- read.tree(text = fixed[i, 6])
    tree$tip.label <- d$taxa[as.integer(tree$tip.label) + 1]
    x <- as_phydat(d, 0:(nchar_all - 1), G)
    steps <- fitch(tree, x, site = "site")[attr(x, "index")]
    observed <- sapply(0:(nchar_all - 1), function(c) {
        s <- unlist(lapply(d$cells, function(x) x[c + 1]))
        s <- s[s != "?"]
        length(unique(as.integer(unlist(strsplit(gsub("[][]", "", s), "")))))
    })
    missing <- sapply(0:(nchar_all - 1), function(c)
        all(unlist(lapply(d$cells, function(x) x[c + 1])) == "?"))
    B <- 2 * nt - 3
    closed <- function(s, k) {
        p <- (B - s) / B
        q <- (1 - p) / (k - 1)
        -((if (s > 0) s * log(q) else 0) + (B - s) * log(p))
    }
    for (kind in c("own", "global")) {
        v <- sapply(seq_len(nchar_all), function(j) {
            k <- if (kind == "own") observed[j] else G
            if (missing[j] || k < 2) return(0)
            if (steps[j] == 0) return(if (kind == "own") 0 else log(G))
            closed(steps[j], k)
        })
        rows <- c(rows, sprintf("%s\tsimplik_%s\t%.17g\t%s\t%s", name, kind, sum(v), fmt(v),
                                paste(ifelse(missing, -1, steps), collapse = ",")))
    }
    average <- floor(sum(steps[!missing]) / nchar_all)
    p <- (B - average) / B
    q <- (1 - p) / (G - 1)
    v <- ifelse(missing, 0, -(ifelse(steps > 0, steps * log(q), 0) + (B - steps) * log(p)))
    rows <- c(rows, sprintf("%s\tsmplik\t%.17g\t%s\t%s", name, sum(v), fmt(v),
                            paste(ifelse(missing, -1, steps), collapse = ",")))
    cat(name, ": B =", B, ", steps", sum(steps), ", average", average, "\n")
}
writeLines(rows, file.path(out, "single_path.tsv"))
