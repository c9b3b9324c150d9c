# Rooted tree shapes for the test cmd.dcomp.shapes_oracle: for 5 to 8 taxa, the distinct
# shapes among phangorn's allTrees(n - 1, rooted = TRUE) (every rooted tree of the taxa other
# than taxon 0, which "alltrees *" places outside the rest), one line each, written as a nested
# form with "x" for a leaf and the members of each group sorted. Writes shapes_<n>.txt.
# From the repository's top folder: Rscript tests/oracle/make_shapes.R
suppressMessages(library(phangorn))
shape <- function(tr) {
    n <- length(tr$tip.label)
    kids <- split(tr$edge[, 2], tr$edge[, 1])
    walk <- function(v) {
        if (v <= n) return("x")
        parts <- sort(sapply(kids[[as.character(v)]], walk), method = "radix")
        paste0("(", paste(parts, collapse = ","), ")")
    }
    walk(n + 1)
}
for (n in 5:8) {
    trees <- allTrees(n - 1, rooted = TRUE)
    shapes <- sort(unique(sapply(trees, shape)), method = "radix")
    writeLines(shapes, sprintf("tests/oracle/shapes_%d.txt", n))
}
