# The matrix representation of trees, for the test cmd.dcomp.mrp_oracle: random rooted trees
# (some with taxa pruned) are written with a one-character matrix as mrp_<k>.dat; mrp_<k>.tsv
# lists, per tree, every group of it (ape's prop.part: the clades other than the whole tree)
# and the steps that group as a binary character costs on that tree (phangorn's parsimony,
# Fitch, per site), which must be 1.
# From the repository's top folder: Rscript tests/oracle/make_mrp.R
suppressMessages({
    library(ape)
    library(phangorn)
})
here <- "tests/oracle"
set.seed(67)
zem_tree <- function(tr) {
    # The parenthetical form the tree reader takes: blanks between members.
    w <- write.tree(tr)
    w <- gsub(";", "", w)
    w <- gsub(",", " ", w)
    w
}
sets <- list(c(8, 4), c(11, 5), c(14, 3))
for (k in seq_along(sets)) {
    n <- sets[[k]][1]
    ntrees <- sets[[k]][2]
    labels <- paste0("t", 0:(n - 1))
    trees <- list()
    lines <- c("tree\tgroup\tsteps")
    for (i in seq_len(ntrees)) {
        tr <- rtree(n, rooted = TRUE, tip.label = sample(labels), br = NULL)
        # Trees 1 and 3 (from 0) lose one and two taxa.
        if (i %in% c(2, 4)) tr <- drop.tip(tr, sample(labels, i %/% 2))
        trees[[i]] <- tr
        parts <- prop.part(tr)
        tips <- attr(parts, "labels")
        for (p in seq_along(parts)[-1]) {
            members <- sort(tips[parts[[p]]], method = "radix")
            cells <- as.character(as.integer(tips %in% members))
            m <- matrix(cells, ncol = 1, dimnames = list(tips, NULL))
            dat <- phyDat(m, type = "USER", levels = c("0", "1"))
            steps <- parsimony(tr, dat, method = "fitch", site = "site")
            lines <- c(lines, sprintf("%d\t%s\t%d", i - 1, paste(members, collapse = ","), steps[1]))
        }
    }
    dat <- c(sprintf("xread 'random trees %d'", k), sprintf("1 %d", n),
             sprintf("%s %d", labels, seq_len(n) %% 2), ";",
             paste0("tread ", paste(sapply(trees, zem_tree), collapse = " * "), ";"), "proc/;")
    writeLines(dat, file.path(here, sprintf("mrp_%d.dat", k)))
    writeLines(lines, file.path(here, sprintf("mrp_%d.tsv", k)))
}
