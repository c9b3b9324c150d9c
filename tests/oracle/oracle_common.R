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

# ---------------------------------------------------------------------------------------------
# The native matrices of the full-optimization oracle, cells as states, Sankoff lengths on
# trees with polytomies, exact minima of step matrices and the binary columns of additive and
# state-tree characters (make_fullopt_oracle.R and make_xiw_oracle.R).

# A native matrix written by make_minmax_oracle.R: rows of single symbols and "[..]" sets.
read_native_rows <- function(file) {
    lines <- readLines(file, warn = FALSE)
    head <- grep("^[0-9]+ [0-9]+$", lines)[1]
    end <- head + 1
    while (!grepl("^;", lines[end])) end <- end + 1
    rows <- strsplit(trimws(lines[(head + 1):(end - 1)]), "\\s+")
    names <- vapply(rows, `[`, "", 1)
    cells <- lapply(rows, function(r) regmatches(r[2], gregexpr("\\[[^]]*\\]|.", r[2]))[[1]])
    list(names = names, cells = do.call(rbind, cells))
}

iupac <- list(a = 0, c = 1, g = 2, t = 3, u = 3, r = c(0, 2), y = c(1, 3), s = c(1, 2),
              w = c(0, 3), k = c(2, 3), m = c(0, 1), b = c(1, 2, 3), d = c(0, 2, 3),
              h = c(0, 1, 3), v = c(0, 1, 2))

# A cell as a vector of states (numbers from 0); NULL when missing.
cell_states <- function(cell, dna) {
    cell <- tolower(cell)
    if (cell %in% c("?", "-", "n")) return(NULL)
    symbols <- strsplit(gsub("[][{}() ]", "", cell), "")[[1]]
    if ("-" %in% symbols || "?" %in% symbols) return(NULL)
    if (dna) return(sort(unique(unlist(iupac[symbols]))))
    sort(unique(as.integer(symbols)))
}

# The matrix as a list (taxa) of lists (characters) of state vectors.
as_sets <- function(m, dna = FALSE) {
    lapply(seq_len(nrow(m$cells)), function(t)
        lapply(seq_len(ncol(m$cells)), function(c) cell_states(m$cells[t, c], dna)))
}
column <- function(sets, c) lapply(sets, `[[`, c)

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

# The cheapest tree joining the states of one cell choice, any other state as a Steiner point
# (symmetric costs): the least spanning tree over the required states and every subset of the
# others, on the shortest-path distances.
steiner_min <- function(required, cost) {
    n <- nrow(cost)
    d <- cost
    for (k in seq_len(n)) d <- pmin(d, outer(d[, k], d[k, ], "+"))
    mst_cost <- function(v) {
        if (length(v) < 2) return(0)
        in_tree <- v[1]
        total <- 0
        rest <- v[-1]
        while (length(rest)) {
            dist <- d[in_tree, rest, drop = FALSE]
            j <- which(dist == min(dist), arr.ind = TRUE)[1, 2]
            total <- total + min(dist)
            in_tree <- c(in_tree, rest[j])
            rest <- rest[-j]
        }
        total
    }
    others <- setdiff(seq_len(n), required)
    best <- mst_cost(required)
    for (k in seq_along(others))
        for (extra in combn(others, k, simplify = FALSE))
            best <- min(best, mst_cost(c(required, extra)))
    best
}

# Minimum steps of a step-matrix character: every way of taking one state per distinct
# observed cell.
sankoff_minimum <- function(cells, cost) {
    cells <- unique(Filter(Negate(is.null), cells))
    if (!length(cells)) return(0)
    choices <- expand.grid(lapply(cells, function(s) s + 1))
    best <- Inf
    for (i in seq_len(nrow(choices)))
        best <- min(best, steiner_min(sort(unique(unlist(choices[i, ]))), cost))
    best
}

# Binary columns of an additive character: column j holds (state >= lo + j); of a state-tree
# character: the codes given by the tree, breadth first from its lowest present state.
additive_columns <- function(cells) {
    present <- sort(unique(unlist(cells)))
    lo <- min(present)
    hi <- max(present)
    lapply(seq_len(hi - lo), function(j)
        lapply(cells, function(s) if (is.null(s)) NULL else unique(as.integer(s >= lo + j))))
}
state_tree_columns <- function(cells, cost) {
    present <- sort(unique(unlist(cells)))
    lo <- min(present)
    hi <- max(present)
    code <- rep(NA_integer_, nrow(cost))
    code[lo + 1] <- 0L
    queue <- lo
    bit <- 0
    while (length(queue)) {
        s <- queue[1]
        queue <- queue[-1]
        for (t in (lo + 1):hi) {
            if (t <= lo || !is.na(code[t + 1]) || cost[s + 1, t + 1] != 1) next
            code[t + 1] <- bitwOr(code[s + 1], bitwShiftL(1L, bit))
            bit <- bit + 1
            queue <- c(queue, t)
        }
    }
    lapply(seq_len(bit) - 1, function(j)
        lapply(cells, function(s) {
            if (is.null(s)) return(NULL)
            s <- s[s >= lo & s <= hi]
            unique(bitwAnd(bitwShiftR(code[s + 1], j), 1L))
        }))
}
# The step matrices of the oleary_sankoff case (three- and four-state characters, least cost
# 2) and the state tree 0-1, 1-2, 1-3 of the dikow_cstree case, as distances.
oleary_costs3 <- matrix(c(0, 2, 3, 2, 0, 2, 3, 2, 0), 3, 3)
oleary_costs4 <- matrix(c(0, 2, 4, 3, 2, 0, 2, 3, 4, 2, 0, 2, 3, 3, 2, 0), 4, 4)
dikow_state_tree_costs <- matrix(c(0, 1, 2, 2, 1, 0, 1, 1, 2, 1, 0, 2, 2, 1, 2, 0), 4, 4)
# Swaps two taxa within a clade of 3 to 8 taxa, so that only groups near the tips break.
swap_tips <- function(tree) {
  n <- Ntip(tree)
  clades <- lapply(n + seq_len(tree$Nnode), function(v) extract.clade(tree, v)$tip.label)
  small <- Filter(function(x) length(x) >= 3 && length(x) <= 8, clades)
  if (length(small) == 0) return(tree)
  pick <- sample(small[[sample(seq_along(small), 1)]], 2)
  ij <- match(pick, tree$tip.label)
  tree$tip.label[ij] <- tree$tip.label[rev(ij)]
  tree
}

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

# ---------------------------------------------------------------------------------------------
# Exact searches (make_search_oracle.R, make_ienum_oracle.R, make_constraint_search_oracle.R).

# phangorn's lowerBound counts the minimum steps of a site with ambiguous or polymorphic cells
# greedily and may count too many; bab would then prune trees it should keep. The exact minimum
# replaces it inside phangorn: the fewest states that meet every observed cell, less one.
exact_lower_bound <- function(x, cost = NULL) {
    contrast <- attr(x, "contrast")
    nc <- attr(x, "nc")
    z <- matrix(unlist(x, FALSE, FALSE), length(x), length(attr(x, "weight")), byrow = TRUE)
    picks <- lapply(seq_len(nc), function(k) combn(nc, k, simplify = FALSE))
    apply(z, 2, function(column) {
        rows <- contrast[unique(column), , drop = FALSE]
        rows <- rows[rowSums(rows) < nc, , drop = FALSE]
        if (nrow(rows) <= 1) return(0)
        for (k in seq_len(nc))
            for (pick in picks[[k]])
                if (all(rowSums(rows[, pick, drop = FALSE]) > 0)) return(k - 1)
    })
}

# The clades of a tree rooted on the first taxon (those of two taxa up to all but two), each as
# its taxon numbers (from 0) joined by ",", the clades sorted and joined by " ".
clade_keys <- function(tr, names) {
    r <- root(tr, outgroup = names[1], resolve.root = TRUE)
    parts <- prop.part(r)
    labels <- attr(parts, "labels")
    n <- length(names)
    keys <- character(0)
    for (p in parts) {
        if (length(p) < 2 || length(p) > n - 2) next
        keys <- c(keys, paste(sort(match(labels[p], names) - 1), collapse = ","))
    }
    paste(sort(keys), collapse = " ")
}

# A native matrix (cells as single symbols and "[..]" sets) as phangorn data: single states
# first, in the order of their levels, then the sets, then "?".
read_native_phydat <- function(file, dna) {
    m <- read_native_rows(file)
    sets <- lapply(seq_len(nrow(m$cells)), function(t)
        lapply(seq_len(ncol(m$cells)), function(c) {
            s <- cell_states(m$cells[t, c], dna)
            if (is.null(s)) NULL else LETTERS[s + 1]
        }))
    view <- user_phydat(m$names, sets, function(tokens, levels)
        c(levels, setdiff(sort(unique(as.vector(tokens))), c(levels, "?")), "?"))
    list(names = m$names, data = view$data)
}
