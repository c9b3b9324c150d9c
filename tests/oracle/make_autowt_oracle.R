# Makes the plain lengths of the auto-weighting oracle (tests/unit/weights/autowt_test.cpp,
# AutoWeighted.PlainLengthsFromPhangorn): four matrices of 7 taxa and 12 non-additive
# characters of 2 and 3 states, with missing entries and polymorphic cells
# (autowt_<case>.dat), three random rooted binary trees each (autowt_<case>.tre), and the
# steps of every character on every tree from phangorn alone (autowt_<case>.tsv:
# tree, character, steps), by parsimony(tree, data, method = "fitch", site = "site").
# When no kind of change occurs more than twice in a best auto-weighted reconstruction, the
# auto-weighted score of a character is its plain length.
# Run only when regenerating, from the repository's top folder:
#   Rscript tests/oracle/make_autowt_oracle.R
# Needs R and phangorn (Debian: r-base-core r-cran-phangorn); the tests themselves do not.
suppressPackageStartupMessages({
    library(ape)
    library(phangorn)
})

out <- "tests/oracle"
set.seed(38)
taxa <- paste0("T", 0:6)
contrast <- matrix(c(1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 1, 1), ncol = 3,
                   byrow = TRUE, dimnames = list(c("0", "1", "2", "a", "b", "?"), c("0", "1", "2")))
zem_cell <- c("0" = "0", "1" = "1", "2" = "2", "a" = "[01]", "b" = "[12]", "?" = "?")

for (k in 1:4) {
    name <- paste0("autowt_", k)
    cells <- matrix("", 7, 12, dimnames = list(taxa, NULL))
    for (c in 1:12) {
        s <- if (c %% 2 == 0) 3 else 2
        col <- as.character(sample(0:(s - 1), 7, replace = TRUE))
        col[1:s] <- as.character(0:(s - 1))  # every state appears
        col <- col[sample(7)]
        for (t in 1:7) {
            r <- runif(1)
            if (r < 0.08) col[t] <- "?"
            else if (r < 0.16) col[t] <- if (s == 3 && col[t] != "0") "b" else "a"
        }
        cells[, c] <- col
    }
    data <- phyDat(cells, type = "USER", contrast = contrast)
    rows <- vapply(taxa, function(t) paste(zem_cell[cells[t, ]], collapse = ""), "")
    writeLines(c("xread", "12 7", paste(taxa, rows), ";"), file.path(out, paste0(name, ".dat")))
    trees <- lapply(1:3, function(i) rtree(7, rooted = TRUE, tip.label = sample(taxa)))
    newick <- vapply(trees, function(tr) {
        tr$edge.length <- NULL
        gsub(",", " ", write.tree(tr))
    }, "")
    writeLines(c(paste0("tread ", paste(sub(";$", "", newick), collapse = "*"), ";")),
               file.path(out, paste0(name, ".tre")))
    lines <- "tree\tchar\tsteps"
    for (i in seq_along(trees)) {
        steps <- parsimony(trees[[i]], data, method = "fitch", site = "site")
        steps <- steps[attr(data, "index")]
        lines <- c(lines, paste(i - 1, 0:11, steps, sep = "\t"))
    }
    writeLines(lines, file.path(out, paste0(name, ".tsv")))
}
