# Distortion and symmetric coefficients oracle, on the tree sets of make_compare_oracle.py that
# hold the same taxa in every tree. The groups of a reference tree become binary characters
# (taxa of the group 1, the others 0) with an all-zero taxon ROOT at the root of the scored
# tree, and phangorn scores them:
#   - distortion coefficient of tree j on the groups of tree i: phangorn's RI;
#   - symmetric coefficient of i and j: (G - S) / (G - M) over both character sets, S from
#     phangorn's parsimony (i's groups on j plus j's on i), M the number of characters, G the
#     sum of their largest steps (min(ones, zeros)), or twice floor(n^2/4)+1 for the n taxa
#     not left out (3 for n <= 3) when the maximum of two pectinate trees is asked for.
# A node makes a character when it holds two or more of the taxa not left out, and more than
# its parent holds.
# Writes compare_k_mrp.tsv beside compare_k.tre ("dis i j value", "sym i j pectinate value";
# NA when the denominator is 0; the same for the pair with a taxon left out: "disx" and
# "symx" with the taxon "t1" removed from the characters).
# Run from the repository's top folder, after make_compare_oracle.py:
#   Rscript tests/oracle/make_compare_mrp_oracle.R
suppressPackageStartupMessages({
    library(ape)
    library(phangorn)
})
out_dir <- "tests/oracle"

# The characters of a tree's groups (ROOT included, all zero); taxa in `drop` are "?".
group_chars <- function(tree, tips, drop = character(0)) {
    n <- Ntip(tree)
    kept <- setdiff(tips, drop)
    chars <- list()
    for (v in (n + 2):(n + tree$Nnode)) {
        inside <- intersect(extract.clade(tree, v)$tip.label, kept)
        parent <- tree$edge[tree$edge[, 2] == v, 1]
        above <- if (parent == n + 1) kept else intersect(extract.clade(tree, parent)$tip.label, kept)
        if (length(inside) == length(above) || length(inside) < 2) next
        col <- ifelse(tips %in% inside, "1", "0")
        col[tips %in% drop] <- "?"
        chars[[length(chars) + 1]] <- c(col, "0")
    }
    if (!length(chars)) return(NULL)
    m <- do.call(cbind, chars)
    rownames(m) <- c(tips, "ROOT")
    m
}

as_data <- function(m) {
    contrast <- matrix(c(1, 0, 0, 1, 1, 1), 3, 2, byrow = TRUE,
                       dimnames = list(c("0", "1", "?"), c("0", "1")))
    phyDat(m, type = "USER", contrast = contrast)
}

largest <- function(m) {
    sum(apply(m, 2, function(col) min(sum(col == "1"), sum(col == "0"))))
}

with_root <- function(text) sub("\\);\\s*$", ",ROOT);", text)

for (k in 1:20) {
    base <- file.path(out_dir, sprintf("compare_%d", k))
    if (!file.exists(paste0(base, ".tre"))) break
    lines <- readLines(paste0(base, ".tre"))
    trees <- lapply(lines, function(l) read.tree(text = l))
    tips <- sort(trees[[1]]$tip.label)
    if (!all(vapply(trees, function(t) setequal(t$tip.label, tips), TRUE))) next
    rooted <- lapply(lines, function(l) read.tree(text = with_root(l)))
    out <- character(0)
    for (drop in list(character(0), "t1")) {
        tag <- if (length(drop)) "x" else ""
        chars <- lapply(trees, group_chars, tips = tips, drop = drop)
        for (i in seq_along(trees)) for (j in seq_along(trees)) {
            if (i == j) next
            ci <- chars[[i]]
            cj <- chars[[j]]
            keep_j <- rooted[[j]]
            if (length(drop)) keep_j <- drop.tip(keep_j, drop)
            keep_i <- rooted[[i]]
            if (length(drop)) keep_i <- drop.tip(keep_i, drop)
            sub_rows <- function(m) m[rownames(m) %in% keep_j$tip.label, , drop = FALSE]
            if (is.null(ci)) {
                dis <- NA
            } else {
                mi <- sub_rows(ci)
                gi <- largest(ci[!(rownames(ci) %in% drop), , drop = FALSE])
                if (gi == ncol(ci)) dis <- NA else {
                    s <- parsimony(keep_j, as_data(mi))
                    dis <- (gi - s) / (gi - ncol(ci))
                    if (!length(drop)) stopifnot(abs(RI(keep_j, as_data(mi)) - dis) < 1e-12)
                }
            }
            out <- c(out, sprintf("dis%s\t%d\t%d\t%s", tag, i - 1, j - 1,
                                  if (is.na(dis)) "NA" else sprintf("%.10f", dis)))
            score_on <- function(m, tree) {
                if (is.null(m)) return(c(0, 0, 0))
                rows <- m[rownames(m) %in% tree$tip.label, , drop = FALSE]
                c(parsimony(tree, as_data(rows)), ncol(m),
                  largest(m[!(rownames(m) %in% drop), , drop = FALSE]))
            }
            a <- score_on(ci, keep_j)
            b <- score_on(cj, keep_i)
            n <- length(setdiff(tips, drop))
            for (pect in 0:1) {
                total <- if (pect) 2 * (if (n <= 3) 3 else floor(n * n / 4) + 1) else a[3] + b[3]
                den <- total - (a[2] + b[2])
                v <- if (den == 0) NA else (total - (a[1] + b[1])) / den
                out <- c(out, sprintf("sym%s\t%d\t%d\t%d\t%s", tag, i - 1, j - 1, pect,
                                      if (is.na(v)) "NA" else sprintf("%.10f", v)))
            }
        }
    }
    writeLines(out, paste0(base, "_mrp.tsv"))
    cat(sprintf("set %d: %d values\n", k, length(out)))
}
