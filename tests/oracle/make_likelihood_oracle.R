# Makes the expected likelihoods of the test LikelihoodOracle
# (tests/unit/likelihood/likelihood_oracle_test.cpp) with phangorn (2.11).
# Jukes-Cantor, for three corpus DNA matrices read as ZEM reads them (gaps as missing), on the
# binary tree of reports_<case>.tre (second line; make_reports_oracle.R), tips written as taxon
# numbers from 0 (matrix order):
# - "fixed": edge lengths drawn at random (seed 1, uniform 0.005 to 0.2) and pml's -lnL with them;
# - "opt": the lengths and the -lnL of optim.pml(optEdge = TRUE).
# Each row of likelihood_jc.tsv: case, kind, -lnL (17 digits), the tree with lengths in
# phangorn's scale (expected substitutions per site).
# Run from the repository's top folder:
#     Rscript tests/oracle/make_likelihood_oracle.R
suppressMessages(library(phangorn))
corpus <- "tests/data/corpus"
out <- "tests/oracle"
cases <- list(
    list("woodmouse", "fasta/woodmouse.fasta", "fasta"),
    list("primates", "nexus/primates.nex", "nexus"),
    list("zakon", "nexus/zakonEtAl2006.11tax.nex", "nexus"))

numbered <- function(tree, x) {
    tree$tip.label <- as.character(match(tree$tip.label, names(x)) - 1)
    write.tree(tree, digits = 17)
}

rows <- character(0)
for (k in cases) {
    name <- k[[1]]
    x <- read.phyDat(file.path(corpus, k[[2]]), format = k[[3]], type = "DNA")
    lines <- readLines(file.path(out, paste0("reports_", name, ".tre")))
    tree <- read.tree(text = lines[2])
    tree$tip.label <- names(x)[as.integer(tree$tip.label) + 1]
    tree <- unroot(tree)
    set.seed(1)
    tree$edge.length <- runif(nrow(tree$edge), 0.005, 0.2)
    fit <- pml(tree, x, model = "JC")
    rows <- c(rows, sprintf("%s\tfixed\t%.17g\t%s", name, -fit$logLik, numbered(tree, x)))
    opt <- optim.pml(fit, optEdge = TRUE, control = pml.control(trace = 0))
    rows <- c(rows, sprintf("%s\topt\t%.17g\t%s", name, -opt$logLik, numbered(opt$tree, x)))
}
writeLines(rows, file.path(out, "likelihood_jc.tsv"))
