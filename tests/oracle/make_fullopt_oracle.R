# Makes the expected tree scores of full optimization for the test unit_fullopt_oracle
# (tests/unit/engine/fullopt_oracle_test.cpp): small matrices in the native format
# (fullopt_<case>.dat), random trees with and without polytomies (fullopt_<case>.tre) and the
# expected score of every tree and of every character on it (fullopt_<case>.tsv).
# Run only when regenerating, from the repository's top folder:
#   Rscript tests/oracle/make_fullopt_oracle.R /work/shared/data
# Needs R and phangorn (Debian: r-base-core r-cran-phangorn); the tests themselves do not.
#
# Every length is computed by the Sankoff dynamic program of this script, on the trees as
# written (rooted, polytomies kept): a node's cost for state s is the sum over its child
# edges of the least (cost of s into t + the child's cost for t), whatever the number of
# children; a terminal costs 0 for each state of its cell and is impossible for the others;
# "?" costs 0 everywhere. On the binary trees every length is also checked against phangorn
# (fitch for unit costs, sankoff otherwise); the script stops when they disagree.
# Continuous characters: the candidate values are the ends of the terminals' intervals (an
# optimal assignment needs no others), costs |u - v|. Root states restricted ("ancstates"):
# the least root cost over the outgroup's (taxon 0) states. Inactive characters score 0.
# Polymorphic cells of step-matrix characters are taken as typed: the script stops if ZEM's
# completion of such cells (states lying between two of the cell's) would add a state.
#
# Implied weighting (k = konk), fit of a character:
#   non-additive:           h/(k + h), h = steps - minimum steps (tests/oracle/minmax_*.tsv);
#   additive, state trees:  one binary column per unit of the character (state >= lo + j;
#                           an edge of the state tree), each column with c > 0 steps adding
#                           (c - 1)/(k + c - 1); a cell's column set is the union over its
#                           states;
#   step matrices:          h/(k + h), h = (steps - minimum steps) / least cost; the minimum
#                           computed here exactly (cheapest Steiner tree of the states);
#   continuous:             h/(k + h), h = length - least possible length (the highest lower
#                           end less the lowest upper end, or 0).
# A tree's score is the sum of weight x fit (equal weights: weight x steps or length).
# The shared functions: oracle_common.R, in this script's own folder.
script_dir <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1]))
source(file.path(script_dir, "oracle_common.R"))

shared <- shared_data()
out <- "tests/oracle"
set.seed(20261212)

# ---------------------------------------------------------------------------------------------
# Reading the sources (NEXUS rows, native rows, cells as states: oracle_common.R).

# Names as the native reader keeps them: letters, digits and "_", at most 31 characters.
clean_names <- function(names) {
    names <- substr(gsub("[^A-Za-z0-9_]", "_", names), 1, 31)
    stopifnot(!anyDuplicated(names))
    names
}

# ---------------------------------------------------------------------------------------------
# Trees: binary random trees, the same with some inner branches collapsed (polytomies of
# three to many children, at the root too) and a bush.
make_trees <- function(names, nbinary = 3, npoly = 3) {
    n <- length(names)
    trees <- list()
    for (i in seq_len(nbinary)) {
        t <- rtree(n, tip.label = sample(names))
        t$edge.length <- NULL
        trees[[length(trees) + 1]] <- t
    }
    for (i in seq_len(npoly)) {
        t <- rtree(n, tip.label = sample(names))
        inner <- which(t$edge[, 2] > n)
        keep <- rep(1, nrow(t$edge))
        share <- c(0.3, 0.6, 0.85)[(i - 1) %% 3 + 1]
        keep[sample(inner, ceiling(share * length(inner)))] <- 0
        t$edge.length <- keep
        t <- di2multi(t, tol = 0.5)
        t$edge.length <- NULL
        trees[[length(trees) + 1]] <- t
    }
    trees[[length(trees) + 1]] <- stree(n, type = "star", tip.label = sample(names))
    trees
}

# ---------------------------------------------------------------------------------------------
# The Sankoff dynamic program, the cost matrices, phangorn's length and the completion check of
# polymorphic cells: oracle_common.R.

# The length of character c with the cost matrix, checked against phangorn on binary trees.
char_length <- function(tree, names, sets, c, cost, unit = FALSE) {
    tipsets <- setNames(column(sets, c), names)
    if (!unit && !identical(cost, linear_costs(nrow(cost))))
        for (s in tipsets) stopifnot(!length(completion_gain(s, cost)))
    len <- sankoff_length(tree, tipsets, cost)
    if (is.binary(tree)) {
        # phangorn's cost rows are the descendant's states
        other <- phangorn_length(tree, tipsets, t(cost), nrow(cost), unit)
        if (abs(other - len) > 1e-6)
            stop(sprintf("character %d: dynamic program %g, phangorn %g", c, len, other))
    }
    len
}

# ---------------------------------------------------------------------------------------------
# Minima and the binary columns of implied weighting (the Sankoff minimum and the binary columns
# of additive and state-tree characters: oracle_common.R).

read_minima <- function(name) read.delim(file.path(out, paste0(name, ".tsv")))$min

column_fit <- function(tree, names, columns, k) {
    total <- 0
    for (col in columns) {
        steps <- sankoff_length(tree, setNames(col, names), unit_costs(2))
        if (steps > 0) total <- total + (steps - 1) / (k + steps - 1)
    }
    total
}

# ---------------------------------------------------------------------------------------------
# Writing a case.

native_cell <- function(states, dna) {
    if (is.null(states)) return("?")
    symbols <- if (dna) c("A", "C", "G", "T")[states + 1] else as.character(states)
    if (length(symbols) == 1) symbols else paste0("[", paste(symbols, collapse = ""), "]")
}

# A case: its matrix text (lines after the header), settings, trees and per-tree, per-character
# expected scores. score(tree, c, konk) gives the character's score under konk (0: equal
# weights) and weight(c) its weight.
write_case <- function(name, title, nstates, names, rows, settings, trees, nc, score, weight,
                       konks) {
    lines <- c(paste0("nstates ", nstates, ";"), "xread", paste0("'", title, "'"),
               paste(nc, length(names)), rows, ";", settings, "proc/;")
    writeLines(lines, file.path(out, paste0("fullopt_", name, ".dat")))
    writeLines(vapply(trees, write.tree, ""), file.path(out, paste0("fullopt_", name, ".tre")))
    table <- NULL
    for (k in konks)
        for (i in seq_along(trees)) {
            per_char <- vapply(seq_len(nc), function(c) score(trees[[i]], c, k), 0)
            weights <- vapply(seq_len(nc), weight, 0)
            table <- rbind(table,
                           data.frame(konk = k, tree = i - 1, char = c(-1, seq_len(nc) - 1),
                                      score = c(sum(weights * per_char), per_char)))
        }
    table$score <- sprintf("%.6f", table$score)
    write.table(table, file.path(out, paste0("fullopt_", name, ".tsv")), sep = "\t",
                quote = FALSE, row.names = FALSE)
    cat(name, ":", nc, "characters,", length(trees), "trees\n")
}

discrete_rows <- function(names, sets, dna = FALSE) {
    vapply(seq_along(names), function(t)
        paste(names[t], paste(vapply(sets[[t]], native_cell, "", dna = dna), collapse = "")), "")
}

# ---------------------------------------------------------------------------------------------
# Non-additive matrices of the minimum-steps oracle, with equal weights and implied weights.
nonadditive_case <- function(name, source, dna, nstates, konk) {
    m <- read_native_rows(file.path("tests/data", paste0(source, ".dat")))
    names <- m$names
    sets <- as_sets(m, dna)
    nc <- ncol(m$cells)
    ns <- if (dna) 4 else 10
    minima <- read_minima(source)
    trees <- make_trees(names)
    steps <- lapply(trees, function(t)
        vapply(seq_len(nc), function(c) char_length(t, names, sets, c, unit_costs(ns), TRUE), 0))
    score <- function(tree, c, k) {
        s <- steps[[which(vapply(trees, identical, TRUE, tree))]][c]
        if (k == 0) return(s)
        h <- max(s - minima[c], 0)
        h / (k + h)
    }
    write_case(name, paste0(source, " (non-additive)"), nstates, names,
               discrete_rows(names, sets, dna), character(0), trees, nc, score, function(c) 1,
               c(0, konk))
}

nonadditive_case("asher_nonadditive", "minmax_asher2005", FALSE, 16, 3)
nonadditive_case("asher_wide_cells", "minmax_asher2005", FALSE, 32, 7)
nonadditive_case("zilla_nonadditive", "minmax_zilla_slice", TRUE, "dna", 6.5)

# ---------------------------------------------------------------------------------------------
# Additive characters: the multistate characters of Asher 2005 whose polymorphisms are
# ranges (a set with a gap, such as {0,2}, has no single reading as an ordered character),
# some of them weighted.
{
    m <- read_nexus_rows(file.path(shared, "corpus/morpho/Asher2005.nex"))
    names <- clean_names(m$names)
    all <- as_sets(m)
    usable <- which(vapply(seq_len(ncol(m$cells)), function(c) {
        cells <- Filter(Negate(is.null), column(all, c))
        present <- unique(unlist(cells))
        ranges <- all(vapply(cells, function(s) length(s) == max(s) - min(s) + 1, TRUE))
        length(present) >= 3 && ranges
    }, TRUE))
    # Two states present, apart ones (such as 0 and 2: one change is two steps) first.
    span <- vapply(seq_len(ncol(m$cells)), function(c) {
        present <- sort(unique(unlist(column(all, c))))
        if (length(present) == 2) diff(present) else 0
    }, 0)
    twostate <- c(which(span >= 2), which(span == 1))
    chars <- c(usable[seq_len(min(20, length(usable)))], twostate[1:4])
    stopifnot(!anyNA(chars))
    sets <- lapply(all, `[`, chars)
    nc <- length(chars)
    trees <- make_trees(names)
    weight <- function(c) if (c %in% c(2, 5)) 2 else if (c == 7) 3 else 1
    score <- function(tree, c, k) {
        if (k == 0) return(char_length(tree, names, sets, c, linear_costs(10)))
        column_fit(tree, names, additive_columns(column(sets, c)), k)
    }
    settings <- c("ccode + .;", "ccode /2 1 4;", "ccode /3 6;")
    write_case("asher_additive", "Asher 2005, additive characters", 16, names,
               discrete_rows(names, sets), settings, trees, nc, score, weight, c(0, 3))
}

# ---------------------------------------------------------------------------------------------
# Step matrices on multistate characters of O'Leary 1999: costs of 2 and more (the least cost
# divides the homoplasy), none of them a state tree.
{
    m <- read_nexus_rows(file.path(shared, "corpus/morpho/OLeary1999.nex"))
    names <- clean_names(m$names)
    all <- as_sets(m)
    present <- lapply(seq_len(ncol(m$cells)), function(c) sort(unique(unlist(column(all, c)))))
    three <- which(vapply(present, function(p) identical(p, 0:2), TRUE))
    four <- which(vapply(present, function(p) identical(p, 0:3), TRUE))
    chars <- c(three[1:6], four[1:4])
    stopifnot(!anyNA(chars))
    sets <- lapply(all, `[`, chars)
    nc <- length(chars)
    c3 <- oleary_costs3
    c4 <- oleary_costs4
    cost_of <- function(c) if (c <= 6) c3 else c4
    minima <- vapply(seq_len(nc), function(c) sankoff_minimum(column(sets, c), cost_of(c)), 0)
    trees <- make_trees(names)
    score <- function(tree, c, k) {
        s <- char_length(tree, names, sets, c, cost_of(c))
        if (k == 0) return(s)
        h <- max(s - minima[c], 0) / 2  # every matrix here has least cost 2
        h / (k + h)
    }
    cost_text <- function(first, last, cost) {
        pairs <- character(0)
        for (i in 1:nrow(cost)) for (j in 1:nrow(cost)) if (i < j)
            pairs <- c(pairs, sprintf("%d/%d %d", i - 1, j - 1, cost[i, j]))
        sprintf("costs %d.%d = %s;", first, last, paste(pairs, collapse = " "))
    }
    settings <- c(cost_text(0, 5, c3), cost_text(6, nc - 1, c4), paste0("ccode ( .;"),
                  "ccode /2 0 7;")
    weight <- function(c) if (c %in% c(1, 8)) 2 else 1
    write_case("oleary_sankoff", "OLeary 1999, step matrices", 16, names,
               discrete_rows(names, sets), settings, trees, nc, score, weight, c(0, 4))
}

# ---------------------------------------------------------------------------------------------
# State trees on the four-state characters of Dikow 2009 (taxa 1-30): 0-1, 1-2 and 1-3.
{
    m <- read_nexus_rows(file.path(shared, "corpus/morpho/Dikow2009.nex"))
    m$names <- m$names[1:30]
    m$cells <- m$cells[1:30, ]
    names <- clean_names(m$names)
    all <- as_sets(m)
    present <- lapply(seq_len(ncol(m$cells)), function(c) sort(unique(unlist(column(all, c)))))
    four <- which(vapply(present, function(p) identical(p, 0:3), TRUE))
    three <- which(vapply(present, function(p) identical(p, 0:2), TRUE))
    chars <- c(four[1:8], three[1:2])
    stopifnot(!anyNA(chars))
    sets <- lapply(all, `[`, chars)
    nc <- length(chars)
    tree_costs <- dikow_state_tree_costs
    trees <- make_trees(names)
    score <- function(tree, c, k) {
        if (k == 0) return(char_length(tree, names, sets, c, tree_costs))
        column_fit(tree, names, state_tree_columns(column(sets, c), tree_costs), k)
    }
    settings <- c(sprintf("cstree 0.%d =", nc - 1), "  0", "  |", "  1", " / \\", "2   3", ";")
    write_case("dikow_cstree", "Dikow 2009, taxa 1-30, state trees", 16, names,
               discrete_rows(names, sets), settings, trees, nc, score, function(c) 1, c(0, 5))
}

# ---------------------------------------------------------------------------------------------
# Continuous characters: values in thousandths between 0 and 60, some ranges and "?", on the
# first 16 taxa of Asher 2005's names.
{
    m <- read_nexus_rows(file.path(shared, "corpus/morpho/Asher2005.nex"))
    names <- clean_names(m$names)[1:16]
    nc <- 6
    lo <- matrix(round(runif(16 * nc, 0, 60), 3), 16, nc)
    hi <- lo
    ranged <- matrix(runif(16 * nc) < 0.2, 16, nc)
    hi[ranged] <- pmin(lo[ranged] + round(runif(sum(ranged), 0, 5), 3), 65)
    missing <- matrix(runif(16 * nc) < 0.08, 16, nc)
    text <- ifelse(missing, "?", ifelse(ranged, sprintf("%.3f-%.3f", lo, hi), sprintf("%.3f", lo)))
    rows <- vapply(1:16, function(t) paste(names[t], paste(text[t, ], collapse = " ")), "")
    trees <- make_trees(names)
    cont_length <- function(tree, c) {
        ok <- !missing[, c]
        values <- sort(unique(c(lo[ok, c], hi[ok, c])))
        tipsets <- setNames(lapply(1:16, function(t) {
            if (missing[t, c]) return(NULL)
            which(values >= lo[t, c] & values <= hi[t, c]) - 1
        }), names)
        cost <- abs(outer(values, values, "-"))
        len <- sankoff_length(tree, tipsets, cost)
        if (is.binary(tree)) {
            other <- phangorn_length(tree, tipsets, cost, length(values), FALSE)
            stopifnot(abs(other - len) < 1e-6)
        }
        len
    }
    least <- vapply(1:nc, function(c) {
        ok <- !missing[, c]
        max(max(lo[ok, c]) - min(hi[ok, c]), 0)
    }, 0)
    score <- function(tree, c, k) {
        len <- cont_length(tree, c)
        if (k == 0) return(len)
        h <- max(len - least[c], 0)
        h / (k + h)
    }
    weight <- function(c) if (c == 2) 2 else 1
    write_case("continuous", "continuous characters", "cont", names, rows, "ccode /2 1;",
               trees, nc, score, weight, c(0, 3))
}

# ---------------------------------------------------------------------------------------------
# Asymmetric step matrices (equal weights only: a change costs differently in each direction,
# so the trees' roots matter), on three-state characters of Dikow 2009 (taxa 31-70).
{
    m <- read_nexus_rows(file.path(shared, "corpus/morpho/Dikow2009.nex"))
    m$names <- m$names[31:70]
    m$cells <- m$cells[31:70, ]
    names <- clean_names(m$names)
    all <- as_sets(m)
    present <- lapply(seq_len(ncol(m$cells)), function(c) sort(unique(unlist(column(all, c)))))
    three <- which(vapply(present, function(p) identical(p, 0:2), TRUE))
    chars <- three[1:8]
    stopifnot(!anyNA(chars))
    sets <- lapply(all, `[`, chars)
    # The best-known taxon first: it is the outgroup whose states restrict the root.
    known <- vapply(sets, function(r) sum(!vapply(r[1:4], is.null, TRUE)), 0)
    first <- which.max(known)
    order <- c(first, setdiff(seq_along(names), first))
    names <- names[order]
    sets <- sets[order]
    nc <- length(chars)
    # row: the ancestor's state, column: the descendant's
    up <- matrix(c(0, 3, 3, 1, 0, 1, 2, 2, 0), 3, 3)
    trees <- make_trees(names)
    # Characters 0-3 restrict the root to the outgroup's (taxon 0) states ("ancstates").
    score <- function(tree, c, k) {
        len <- char_length(tree, names, sets, c, up)
        root <- sets[[1]][[c]]
        if (c > 4 || is.null(root)) return(len)
        sankoff_length(tree, setNames(column(sets, c), names), up, root)
    }
    settings <- c("costs 0.7 = 0>1 1 1>0 3 0>2 2 2>0 3 1>2 2 2>1 1;", "ccode ( .;",
                  "ancstates 0 1 2 3;")
    write_case("dikow_asymmetric", "Dikow 2009, taxa 31-70, asymmetric step matrices", 16, names,
               discrete_rows(names, sets), settings, trees, nc, score, function(c) 1, 0)
}

# ---------------------------------------------------------------------------------------------
# Continuous characters before discrete ones in one data set (4-byte cells): the score adds
# integer steps and weighted lengths. Asher 2005's first 40 characters after four continuous
# characters made of random values.
{
    m <- read_native_rows("tests/data/minmax_asher2005.dat")
    names <- m$names
    nt <- length(names)
    sets <- lapply(as_sets(m), `[`, 1:40)
    minima <- read_minima("minmax_asher2005")[1:40]
    ncont <- 4
    values <- matrix(round(runif(nt * ncont, 0, 30), 3), nt, ncont)
    cont_text <- matrix(sprintf("%.3f", values), nt, ncont)
    rows <- c("&[cont]", vapply(seq_len(nt), function(t)
                  paste(names[t], paste(cont_text[t, ], collapse = " ")), ""),
              "&[num]", discrete_rows(names, sets))
    trees <- make_trees(names)
    score <- function(tree, c, k) {
        if (c <= ncont) {
            v <- sort(unique(values[, c]))
            tipsets <- setNames(lapply(seq_len(nt), function(t) which(v == values[t, c]) - 1), names)
            len <- sankoff_length(tree, tipsets, abs(outer(v, v, "-")))
            if (k == 0) return(len)
            h <- len - (max(v) - min(v))
            return(h / (k + h))
        }
        s <- char_length(tree, names, sets, c - ncont, unit_costs(10), TRUE)
        if (k == 0) return(s)
        h <- max(s - minima[c - ncont], 0)
        h / (k + h)
    }
    # Two inactive characters (one continuous) count nothing.
    inactive <- c(3, 21)
    score_active <- score
    score <- function(tree, c, k) if (c %in% inactive) 0 else score_active(tree, c, k)
    weight <- function(c) if (c %in% c(2, 10)) 3 else 1
    write_case("mixed_continuous", "continuous and discrete", 32, names, rows,
               c("ccode /3 1 9;", "ccode ] 2 20;"),
               trees, ncont + 40, score, weight, c(0, 3))
}
