# Lengths of each file's trees on each file's characters, for the tree comparisons of "dcomp":
# the two fixtures tests/cmd/dcomp/_dct_new.dat and _dct_old.dat (cut from Loconte1991.nex of
# the corpus, morpho/), scored by phangorn (method "fitch"; "sankoff" with |i - j| costs for
# the additive character). Without "+" every tree is pruned of the taxa absent from some tree
# (the taxon each file has alone). Writes
#   dcomp_lengths.tsv   per character of the combined matrix (the first file's, then the
#                       second's) its least and most steps on each file's trees
#   dcomp_lengths_fit.txt the two tables of characters favoring one file's trees, as "dcomp"
#                       prints them, for the files in both orders
# Run from the repository's top folder: Rscript tests/oracle/make_dcomp_lengths.R
suppressMessages(library(phangorn))

read_zem <- function(path) {
    lines <- readLines(path)
    x <- which(lines == "xread")
    dims <- as.integer(strsplit(lines[x + 2], " +")[[1]])
    nc <- dims[1]
    ntax <- dims[2]
    rows <- lines[(x + 3):(x + 2 + ntax)]
    taxa <- sub(" +.*", "", rows)
    cells <- sub("^[^ ]+ +", "", rows)
    m <- t(sapply(cells, function(s) as.integer(strsplit(s, "")[[1]])))
    rownames(m) <- taxa
    cn <- grep("^\\{[0-9]+ ", lines, value = TRUE)
    names <- sub("^\\{[0-9]+ ([^ ]+).*", "\\1", cn)
    additive <- rep(FALSE, nc)
    cc <- grep("^ccode \\+ ", lines, value = TRUE)
    for (s in cc) additive[as.integer(strsplit(sub(";", "", sub("ccode \\+ ", "", s)), " +")[[1]]) + 1] <- TRUE
    t0 <- which(lines == "tread")
    t1 <- which(lines == ";")
    t1 <- t1[t1 > t0][1]
    text <- paste(lines[(t0 + 1):(t1 - 1)], collapse = " ")
    trees <- lapply(strsplit(text, "\\*")[[1]], function(s) {
        tok <- regmatches(s, gregexpr("\\(|\\)|[0-9]+", s))[[1]]
        out <- ""
        prev <- "("
        for (k in tok) {
            if (k != ")" && prev != "(") out <- paste0(out, ",")
            out <- paste0(out, if (grepl("^[0-9]+$", k)) taxa[as.integer(k) + 1] else k)
            prev <- k
        }
        read.tree(text = paste0(out, ";"))
    })
    list(m = m, names = names, additive = additive, trees = trees, taxa = taxa)
}

steps <- function(tree, column, additive) {
    keep <- names(column)
    d <- phyDat(matrix(as.character(column), ncol = 1, dimnames = list(keep, NULL)), type = "USER",
                levels = as.character(0:3))
    if (additive) {
        cost <- abs(outer(0:3, 0:3, "-"))
        parsimony(tree, d, method = "sankoff", cost = cost)
    } else {
        parsimony(tree, d, method = "fitch")
    }
}

tables <- function(a, b, na, nb) {
shared <- intersect(a$taxa, b$taxa)
prune <- function(tr) keep.tip(tr, intersect(tr$tip.label, shared))
ta <- lapply(a$trees, prune)
tb <- lapply(b$trees, prune)
chars <- list()
for (f in list(a, b)) for (k in seq_along(f$names))
    chars[[length(chars) + 1]] <- list(col = f$m[shared, k], additive = f$additive[k], name = f$names[k],
                                       own = k - 1, first = identical(f, a))
lens <- t(sapply(chars, function(ch) {
    la <- sapply(ta, steps, column = ch$col, additive = ch$additive)
    lb <- sapply(tb, steps, column = ch$col, additive = ch$additive)
    c(min(la), min(lb), max(la), max(lb))
}))
out <- data.frame(char = seq_along(chars) - 1, name = sapply(chars, `[[`, "name"),
                  least_a = lens[, 1], least_b = lens[, 2], most_a = lens[, 3], most_b = lens[, 4])
if (na == "_dct_new") write.table(out, "tests/oracle/dcomp_lengths.tsv", sep = "\t", quote = FALSE, row.names = FALSE)

# The tables: a first-file character and its counterpart (same name) in one row.
w1 <- nchar(na) + 5
w2 <- nchar(nb) + 5
nfirst <- length(a$names)
partner <- function(i) {
    j <- if (i <= nfirst) match(chars[[i]]$name, b$names) + nfirst else match(chars[[i]]$name, a$names)
    if (is.na(j)) NA else j
}
fav <- function(i, second) if (second) lens[i, 1] > lens[i, 4] else lens[i, 2] > lens[i, 3]
adv <- function(i, second) if (second) lens[i, 1] - lens[i, 4] else lens[i, 2] - lens[i, 3]
lines <- c()
for (second in c(FALSE, TRUE)) {
    lines <- c(lines, sprintf("%sCharacters favoring tree(s) in %s", if (second) "\n" else "",
                              if (second) nb else na), "",
               paste0("        ", na, "     ", nb, "        Step Diff"))
    for (i in seq_along(chars)) {
        d <- partner(i)
        if (i <= nfirst) {
            fc <- fav(i, second)
            fd <- !is.na(d) && fav(d, second)
            if (!fc && !fd) next
            s <- if (is.na(d)) "     " else "     "
            s <- paste0(s, if (fc) sprintf("       %-*d", w1, chars[[i]]$own) else strrep(" ", w1 + 7))
            s <- paste0(s, if (fd) sprintf("%-*d", w2, chars[[d]]$own) else strrep(" ", w2))
            s <- paste0(s, if (fc) sprintf(" %3.0f", adv(i, second)) else "    ")
            s <- paste0(s, if (fd) sprintf(",%-3.0f ", adv(d, second)) else "     ")
            lines <- c(lines, paste0(s, "   ", chars[[i]]$name))
        } else if (is.na(d) && fav(i, second)) {
            s <- paste0("     ", strrep(" ", w1 + 7), sprintf("%-*d", w2, chars[[i]]$own),
                        sprintf(if (second) "     %-3.0f " else "    ,%-3.0f ", adv(i, second)))
            lines <- c(lines, paste0(s, "   ", chars[[i]]$name))
        }
    }
}
lines
}

a <- read_zem("tests/cmd/dcomp/_dct_new.dat")
b <- read_zem("tests/cmd/dcomp/_dct_old.dat")
writeLines(c(paste0("=== ", "_dct_new _dct_old"), tables(a, b, "_dct_new", "_dct_old"),
             paste0("=== ", "_dct_old _dct_new"), tables(b, a, "_dct_old", "_dct_new")),
           "tests/oracle/dcomp_lengths_fit.txt")
