# Makes the expected optima of the test LikelihoodOracle.MorphologicalOptima
# (tests/unit/likelihood/likelihood_oracle_test.cpp) with phangorn (2.11): "lik" (four equal-rate
# states, i.e. the ER model on the states 0-3) on morphological data, where many characters are
# saturated and some branches have length zero.
# - "sim": a 4-state matrix of 40 taxa by 120 characters simulated with simSeq (ER, equal
#   frequencies; seed 84) on a random tree with long branches (exponential, mean 0.35; eight
#   edges of length 0), 8 % of the cells then made "?" (lik_sim.dat); its trees are the model
#   tree, the neighbour-joining tree of the data and a random tree (seed 2).
# - every morphological matrix of the corpus, as ZEM reads it with gaps as missing (dumped by
#   "xread*" of the program given), seen as "lik" sees it: states 0 to 3 of each cell, a cell
#   with none of them missing; its trees are the two mapped phangorn trees of the corpus.
# Each tree is made binary (multi2di, seed 1) and rooted at the first taxon; phangorn's optimum
# is the best -lnL of optim.pml(pml(tree, data, model = "ER"), optEdge = TRUE) from every edge
# at 0.02, 0.1, 0.3 and 1.5 (from one start it can stop at a local optimum).
# Each row of lik_morph.tsv: case, tree kind, -lnL (10 decimals), the edges at most 1e-6 long,
# the longest edge (phangorn's scale), the rooted tree (tips are taxon numbers from 0).
# Run from the repository's top folder, after building (default program build/zem):
#     Rscript tests/oracle/make_lik_morph_oracle.R [ZEM]
suppressMessages(library(phangorn))
args <- commandArgs(trailingOnly = TRUE)
zem <- if (length(args)) args[1] else "build/zem"
corpus <- "tests/data/corpus"
out <- "tests/oracle"

# The states 0-3 of a dumped cell ("0", "[013]", "?"); "?" when none is among them.
four_states <- function(tok) {
    if (tok == "?") return("?")
    s <- strsplit(gsub("[][]", "", tok), "")[[1]]
    s <- sort(unique(s[s %in% c("0", "1", "2", "3")]))
    if (!length(s)) return("?")
    if (length(s) == 1) s else paste0("{", paste(s, collapse = ""), "}")
}

# A matrix of cells "0".."3", "{..}" and "?" as phyDat with the levels 0-3.
four_state_phydat <- function(m) {
    codes <- c(as.character(0:3), "?")
    contrast <- rbind(diag(4), rep(1, 4))
    for (code in setdiff(unique(as.vector(m)), codes)) {
        codes <- c(codes, code)
        contrast <- rbind(contrast, as.numeric(0:3 %in% as.integer(strsplit(gsub("[{}]", "", code),
                                                                                 "")[[1]])))
    }
    dimnames(contrast) <- list(codes, as.character(0:3))
    phyDat(m, type = "USER", contrast = contrast)
}

# The matrix ZEM reads from a corpus file, as rows of dumped cells.
zem_dump <- function(file) {
    script <- sprintf("log stdout; nstates nogaps; proc %s; ccode - ) [ /1 .; xread*; zzz;", file)
    lines <- system2(zem, c("bground", shQuote(script)), stdout = TRUE, stderr = FALSE,
                     stdin = "/dev/null")
    at <- grep("^&\\[num\\]", lines)
    size <- as.integer(strsplit(trimws(lines[at - 1]), " ")[[1]])
    rows <- trimws(lines[(at + 1):(at + size[2])])
    taxa <- sub("\\s.*$", "", rows)
    cells <- lapply(sub("^\\S+\\s+", "", rows),
                    function(s) regmatches(s, gregexpr("\\[[^]]*\\]|\\S", s))[[1]])
    m <- do.call(rbind, cells)
    stopifnot(ncol(m) == size[1])
    rownames(m) <- taxa
    m
}

best_fit <- function(tree, x) {
    tree <- unroot(tree)
    best <- NULL
    for (start in c(0.02, 0.1, 0.3, 1.5)) {
        tree$edge.length <- rep(start, nrow(tree$edge))
        fit <- optim.pml(pml(tree, x, model = "ER"), optEdge = TRUE,
                         control = pml.control(trace = 0))
        if (is.null(best) || fit$logLik > best$logLik) best <- fit
    }
    best
}

row_of <- function(name, kind, tree, x) {
    set.seed(1)
    rooted <- multi2di(root(tree, names(x)[1], resolve.root = TRUE))
    rooted$edge.length <- NULL
    fit <- best_fit(rooted, x)
    numbered <- rooted
    numbered$tip.label <- as.character(match(rooted$tip.label, names(x)) - 1)
    stopifnot(!anyNA(numbered$tip.label))
    cat(name, kind, -fit$logLik, "\n")
    sprintf("%s\t%s\t%.10f\t%d\t%.4f\t%s", name, kind, -fit$logLik,
            sum(fit$tree$edge.length <= 1e-6), max(fit$tree$edge.length), write.tree(numbered))
}

rows <- character(0)

# The simulated matrix
set.seed(84)
ntax <- 40
labels <- paste0("T", 0:(ntax - 1))
model <- rtree(ntax, rooted = FALSE, tip.label = labels, br = function(n) rexp(n, 1 / 0.35))
model$edge.length[sample(nrow(model$edge), 8)] <- 0
sim <- as.character(simSeq(model, l = 120, type = "USER", levels = as.character(0:3)))[labels, ]
sim[matrix(runif(length(sim)) < 0.08, nrow(sim))] <- "?"
writeLines(c("xread", "'Simulated: 4 states, 40 taxa, 120 characters, long branches'",
             paste(ncol(sim), nrow(sim)),
             paste(labels, apply(sim, 1, paste, collapse = "")), ";", "proc/;"),
           file.path(out, "lik_sim.dat"))
x <- four_state_phydat(sim)
set.seed(2)
random <- rtree(ntax, rooted = FALSE, tip.label = labels)
rows <- c(rows, row_of("sim", "model", model, x), row_of("sim", "nj", NJ(dist.hamming(x)), x),
          row_of("sim", "random", random, x))

# The corpus
files <- sort(list.files(file.path(corpus, "morpho"), pattern = "\\.nex(us)?$"), method = "radix")
for (f in files) {
    name <- sub("\\.nex(us)?$", "", f)
    m <- zem_dump(normalizePath(file.path(corpus, "morpho", f)))
    x <- four_state_phydat(matrix(vapply(m, four_states, ""), nrow(m),
                                  dimnames = list(rownames(m), NULL)))
    for (kind in c("ra_seed1", "pratchet")) {
        tree <- read.tree(file.path(corpus, "mapped", "morpho",
                                    paste0(name, ".phangorn_", kind, ".tre")))
        rows <- c(rows, row_of(name, kind, tree, x))
    }
}
writeLines(rows, file.path(out, "lik_morph.tsv"))
