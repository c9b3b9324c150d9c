# Makes the expected Mk likelihoods of the test MkOracle (tests/unit/likelihood/mk_oracle_test.cpp)
# with phangorn (2.11). The matrices are mk_<case>.dat: the corpus matrices mites, Asher2005 and
# Schulze2007 as ZEM reads them with gaps as missing, written back by "xread*" (so both programs
# see the same cells: "?" missing, "[..]" polymorphic). For each, the reference tree
# NAME.phangorn_ra_seed1.tre is made binary (multi2di, seed 1) and rooted at the first taxon, and
# given random edge lengths (seed 1, uniform 0.02 to 0.6) on its unrooted form; then, with every
# character unordered and the common state space 0..G-1 (G the largest state count):
# - "fixed": pml(type USER, model "ER") at those lengths;
# - "opt": the best of optim.pml(optEdge = TRUE) from them and from every edge at 0.01, 0.05 and
#   0.1 (from one start alone it can stop at a local optimum: Schulze2007 stops 1.7 above);
# - "mkv": the two-state characters alone (G = 2), pml(ASC = TRUE) at those lengths.
# mk_oracle.tsv rows: case, kind, -lnL (17 digits), G, characters used (from 0, joined by ",";
# "all" for every character), the rooted binary tree without lengths, the unrooted tree with
# lengths (tips are taxon numbers from 0 in matrix order).
# Run from the repository's top folder:
#     Rscript tests/oracle/make_mk_oracle.R
suppressMessages(library(phangorn))
corpus <- "tests/data/corpus"
out <- "tests/oracle"
cases <- c("mites", "Asher2005", "Schulze2007")

source(file.path("tests", "oracle", "mk_common.R"))

numbered <- function(tree, taxa) {
    tree$tip.label <- as.character(match(tree$tip.label, taxa) - 1)
    write.tree(tree, digits = 17)
}

rows <- character(0)
for (name in cases) {
    d <- read_dump(file.path(out, paste0("mk_", name, ".dat")))
    nchar_all <- length(d$cells[[1]])
    states_of <- function(c) {
        s <- unlist(lapply(d$cells, function(x) x[c + 1]))
        s <- s[s != "?"]
        as.integer(unlist(strsplit(gsub("[][]", "", s), "")))
    }
    top <- sapply(0:(nchar_all - 1), function(c) { s <- states_of(c); if (length(s)) max(s) else -1 })
    G <- max(top) + 1
    tree <- read.tree(file.path(corpus, "morpho", paste0(name, ".phangorn_ra_seed1.tre")))
    tree$edge.length <- NULL
    set.seed(1)
    binary <- multi2di(root(tree, d$taxa[1], resolve.root = TRUE))
    unrooted <- unroot(binary)
    set.seed(1)
    unrooted$edge.length <- runif(nrow(unrooted$edge), 0.02, 0.6)
    rooted_text <- { b <- binary; b$tip.label <- as.character(match(b$tip.label, d$taxa) - 1); write.tree(b) }
    x <- as_phydat(d, 0:(nchar_all - 1), G)
    fit <- pml(unrooted, x, model = "ER")
    rows <- c(rows, sprintf("%s\tfixed\t%.17g\t%d\tall\t%s\t%s", name, -fit$logLik, G,
                            rooted_text, numbered(unrooted, d$taxa)))
    opt <- optim.pml(fit, optEdge = TRUE, control = pml.control(trace = 0))
    for (start in c(0.01, 0.05, 0.1)) {
        even <- unrooted
        even$edge.length[] <- start
        again <- optim.pml(pml(even, x, model = "ER"), optEdge = TRUE,
                           control = pml.control(trace = 0))
        if (again$logLik > opt$logLik) opt <- again
    }
    rows <- c(rows, sprintf("%s\topt\t%.17g\t%d\tall\t%s\t%s", name, -opt$logLik, G,
                            rooted_text, numbered(opt$tree, d$taxa)))
    # two-state characters that vary (an invariant one would turn the correction off)
    two <- which(sapply(0:(nchar_all - 1), function(c) {
        s <- unique(states_of(c)); length(s) == 2 && all(s %in% 0:1) &&
            !any(grepl("\\[", unlist(lapply(d$cells, function(x) x[c + 1])))) })) - 1
    if (length(two) > 1) {
        x2 <- as_phydat(d, two, 2)
        fit2 <- pml(unrooted, x2, model = "ER", ASC = TRUE)
        rows <- c(rows, sprintf("%s\tmkv\t%.17g\t2\t%s\t%s\t%s", name, -fit2$logLik,
                                paste(two, collapse = ","), rooted_text,
                                numbered(unrooted, d$taxa)))
    }
    cat(name, ": G =", G, ", -lnL", -fit$logLik, "opt", -opt$logLik, "\n")
}
writeLines(rows, file.path(out, "mk_oracle.tsv"))
