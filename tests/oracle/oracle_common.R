# What the oracle scripts share: R packages, the shared data folder, reading NEXUS matrices, cells
# as sets of state letters, the native "xread" text of such a matrix and phangorn's view of it,
# and the Sankoff dynamic program on rooted trees (restricted roots, polytomies) with its check
# against phangorn.
# Sourced by the make_*_oracle.R scripts (from their own folder); runs nothing by itself.
suppressPackageStartupMessages({
    library(ape)
    library(phangorn)
})

# The folder of the shared data: the script's first argument, by default /work/shared/data.
shared_data <- function() {
    args <- commandArgs(trailingOnly = TRUE)
    if (length(args)) args[1] else "/work/shared/data"
}

# Cells of a NEXUS matrix written one row per taxon: "{..}" and "(..)" are sets.
read_nexus_rows <- function(file) {
    lines <- readLines(file, warn = FALSE)
    lines <- gsub("\\[[^]]*\\]", "", lines)
    start <- grep("^\\s*matrix\\s*$", lines, ignore.case = TRUE)[1] + 1
    end <- start
    while (!grepl("^\\s*;", lines[end])) end <- end + 1
    rows <- trimws(lines[start:(end - 1)])
    rows <- rows[nzchar(rows)]
    names <- sub("\\s.*$", "", rows)
    text <- gsub("\\s", "", sub("^\\S+\\s+", "", rows))
    cells <- lapply(text, function(s) regmatches(s, gregexpr("\\{[^}]*\\}|\\([^)]*\\)|.", s))[[1]])
    list(names = names, cells = do.call(rbind, cells))
}

# IUPAC codes as sets of base letters (U read as T).
iupac_letters <- list(a = "a", c = "c", g = "g", t = "t", u = "t", r = c("a", "g"),
                      y = c("c", "t"), s = c("c", "g"), w = c("a", "t"), k = c("g", "t"),
                      m = c("a", "c"), b = c("c", "g", "t"), d = c("a", "g", "t"),
                      h = c("a", "c", "t"), v = c("a", "c", "g"))

# A cell as a set of state letters; NULL when missing.
cell_letters <- function(cell, dna) {
    cell <- tolower(cell)
    if (cell %in% c("?", "-", "n")) return(NULL)
    if (dna) return(iupac_letters[[cell]])
    states <- strsplit(gsub("[{}() ]", "", cell), "")[[1]]
    if ("-" %in% states || "?" %in% states) return(NULL)
    states
}

# The matrix (names, cells) as a list (taxa) of lists (characters) of letter sets.
letter_sets <- function(m, dna) {
    lapply(seq_len(nrow(m$cells)), function(t)
        lapply(seq_len(ncol(m$cells)), function(c) cell_letters(m$cells[t, c], dna)))
}

# The native text of a cell: one symbol, or the set in brackets.
native_letters <- function(states, dna) {
    if (is.null(states)) return("?")
    if (dna) states <- toupper(states)
    if (length(states) == 1) states else paste0("[", paste(states, collapse = ""), "]")
}

# Writes letter sets (taxa of characters) as a native matrix: "?" for missing, sets in brackets.
write_native_matrix <- function(file, title, names, sets, dna) {
    lines <- c(if (dna) "nstates dna;" else "nstates 16;", "xread", paste0("'", title, "'"),
               paste(length(sets[[1]]), length(sets)))
    for (t in seq_along(sets)) {
        cells <- vapply(sets[[t]], native_letters, "", dna = dna)
        lines <- c(lines, paste(names[t], paste(cells, collapse = "")))
    }
    writeLines(c(lines, ";", "proc/;"), file)
}

# phangorn's view of letter sets: every distinct cell a token of a user contrast. order_codes
# (tokens, levels) gives the tokens in the order of the contrast's rows, "?" included.
# Returns the phyDat object and the levels (the single states, sorted).
user_phydat <- function(names, sets, order_codes) {
    levels <- sort(unique(unlist(sets)))
    token <- function(s) if (is.null(s)) "?" else paste(sort(s), collapse = "")
    tokens <- matrix(vapply(unlist(sets, recursive = FALSE), token, ""), nrow = length(sets),
                     byrow = TRUE, dimnames = list(names, NULL))
    codes <- order_codes(tokens, levels)
    contrast <- t(vapply(codes, function(code) {
        if (code == "?") return(rep(1, length(levels)))
        as.numeric(levels %in% strsplit(code, "")[[1]])
    }, numeric(length(levels))))
    dimnames(contrast) <- list(codes, levels)
    list(data = phyDat(tokens, type = "USER", contrast = contrast, ambiguity = "?"),
         levels = levels)
}

# The Sankoff dynamic program on a rooted tree with polytomies. tipsets: per tip label, the
# states of the character (NULL: missing); cost: states x states (Inf: impossible), row the
# ancestor's state; root: the states the root may take (NULL: any).
sankoff_length <- function(tree, tipsets, cost, root = NULL) {
    n <- nrow(cost)
    tree <- reorder(tree, "postorder")
    ntip <- length(tree$tip.label)
    f <- matrix(0, ntip + tree$Nnode, n)
    for (i in seq_len(ntip)) {
        s <- tipsets[[tree$tip.label[i]]]
        if (!is.null(s)) f[i, ] <- ifelse((seq_len(n) - 1) %in% s, 0, Inf)
    }
    for (e in seq_len(nrow(tree$edge))) {
        p <- tree$edge[e, 1]
        ch <- tree$edge[e, 2]
        f[p, ] <- f[p, ] + apply(sweep(cost, 2, f[ch, ], "+"), 1, min)
    }
    if (is.null(root)) return(min(f[ntip + 1, ]))
    min(f[ntip + 1, root + 1])
}

unit_costs <- function(n) {
    m <- matrix(1, n, n)
    diag(m) <- 0
    m
}
linear_costs <- function(n) abs(outer(seq_len(n), seq_len(n), "-"))

# phangorn's length of one character on a binary tree (a check of the program above).
phangorn_length <- function(tree, tipsets, cost, nstates, unit) {
    levels <- as.character(seq_len(nstates) - 1)
    token <- function(s) if (is.null(s)) "?" else paste(sort(s), collapse = "_")
    tokens <- vapply(tipsets, token, "")
    codes <- unique(c(tokens, "?"))
    contrast <- t(vapply(codes, function(code) {
        if (code == "?") return(rep(1, nstates))
        as.numeric(levels %in% strsplit(code, "_")[[1]])
    }, numeric(nstates)))
    dimnames(contrast) <- list(codes, levels)
    m <- matrix(tokens, ncol = 1, dimnames = list(names(tipsets), NULL))
    data <- phyDat(m, type = "USER", contrast = contrast, ambiguity = "?")
    if (unit) return(fitch(tree, data))
    sankoff(tree, data, cost = cost)
}

# The states a polymorphic cell of a step-matrix character gains when ZEM completes it (a
# state k between two of its states i and j, d(i,k) + d(k,j) at most the cheaper direct
# change). The cases below are chosen so that no cell gains any: the scores then need no
# completion.
completion_gain <- function(cell, cost) {
    d <- function(x, y) cost[x + 1, y + 1]
    if (length(cell) < 2) return(integer(0))
    gained <- integer(0)
    for (i in cell) for (j in cell) if (j < i) {
        b <- min(d(i, j), d(j, i))
        for (k in setdiff(seq_len(nrow(cost)) - 1, cell))
            if (d(i, k) + d(k, j) <= b || d(j, k) + d(k, i) <= b) gained <- c(gained, k)
    }
    unique(gained)
}
