# Makes the expected lengths of characters converted from complexes ("smatrix &") for the test
# ComplexOracle (tests/unit/data/complexes_oracle_test.cpp): small matrices in the native format
# with their character names and settings (complex_<case>.dat), trees rooted on the first taxon
# (complex_<case>.tre), the steps of every converted character on every tree
# (complex_<case>.tsv: tree, character, steps) and, for the case "minima", the least length of
# each converted character over every tree (complex_minima_search.tsv: character, minimum).
# Run only when regenerating, from the repository's top folder:
#   Rscript tests/oracle/make_complex_oracle.R
# Needs R and phangorn (Debian: r-base-core r-cran-phangorn); the tests themselves do not.
#
# Cases:
#   present  a structure present in every taxon, unit weights and costs, plain subordinates:
#            the converted length is the sum of phangorn's fitch() lengths of the subordinates
#            (going through "absent" costs more than any change between combinations).
#   absent   absent and unknown structures; subordinates non-additive, additive and Sankoff;
#            a Sankoff superordinate whose weight moves into its costs.
#   nested   a complex (toes) inside a complex (legs), beside an ordinary complex.
#   minima   two complexes over few distinct cells: the least length over every rooted binary
#            tree, which the searches of "usminmax !" and "smatrix &+" must reach.
# The converted cells and costs are built here from the rules of the conversion (combined
# states in mixed radix, the last subordinate fastest; pair costs the weighted sums of the
# subordinates' changes; loss the superordinate's loss; gain by the three gain rules) and every
# length comes from the Sankoff program of oracle_common.R on the trees as written, the root
# restricted to the first taxon's states when the costs differ by direction (the conversion
# marks the character's root as its outgroup's).
script_dir <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1]))
source(file.path(script_dir, "oracle_common.R"))

out <- "tests/oracle"
set.seed(20490601)

# ---------------------------------------------------------------------------------------------
# Characters: name, state names, kind ("plain", "additive", "sankoff"), weight, costs (for
# Sankoff characters, row the ancestor's state), cells (per taxon a vector of states, NULL for
# "?").

make_char <- function(name, states, cells, kind = "plain", weight = 1, cost = NULL) {
    list(name = name, states = states, cells = cells, kind = kind, weight = weight, cost = cost)
}

# Cells of a subordinate: unknown where the superordinate is not present, else a random state,
# sometimes unknown or two states.
subordinate_cells <- function(sup, m, unknown = 0.1, poly = 0.1) {
    lapply(sup, function(s) {
        if (is.null(s) || !(1 %in% s)) return(NULL)
        r <- runif(1)
        if (r < unknown) return(NULL)
        if (r < unknown + poly) return(sort(sample(0:(m - 1), 2)))
        sample(0:(m - 1), 1)
    })
}

state_count <- function(cells) max(unlist(cells)) + 1

cell_text <- function(s) {
    if (is.null(s)) return("?")
    if (length(s) == 1) return(as.character(s))
    paste0("[", paste(s, collapse = ""), "]")
}

write_dataset <- function(name, title, taxa, chars) {
    lines <- c("nstates 32;", "xread", paste0("'", title, "'"), paste(length(chars), length(taxa)))
    for (t in seq_along(taxa))
        lines <- c(lines, paste(taxa[t], paste(vapply(chars, function(ch) cell_text(ch$cells[[t]]),
                                                      ""), collapse = " ")))
    lines <- c(lines, ";", "cnames")
    for (c in seq_along(chars))
        lines <- c(lines, paste0("{", c - 1, " ", chars[[c]]$name, " ",
                                 paste(chars[[c]]$states, collapse = " "), ";"))
    lines <- c(lines, ";")
    for (c in seq_along(chars)) {
        ch <- chars[[c]]
        if (ch$weight != 1) lines <- c(lines, sprintf("ccode /%d %d;", ch$weight, c - 1))
        if (ch$kind == "additive") lines <- c(lines, sprintf("ccode + %d;", c - 1))
        if (ch$kind == "sankoff") {
            lines <- c(lines, sprintf("ccode ( %d;", c - 1))
            n <- nrow(ch$cost)
            pairs <- character(0)
            for (i in seq_len(n)) for (j in seq_len(n))
                if (i != j) pairs <- c(pairs, sprintf("%d>%d %d", i - 1, j - 1, ch$cost[i, j]))
            lines <- c(lines, sprintf("costs %d = %s;", c - 1, paste(pairs, collapse = " ")))
        }
    }
    writeLines(c(lines, "proc/;"), file.path(out, paste0("complex_", name, ".dat")))
}

# ---------------------------------------------------------------------------------------------
# The conversion of one complex: x the superordinate, subs its subordinates in list order (each
# a character, a converted nested complex carrying its combined states); top: x has no
# superordinate. Returns the converted character (cells, costs, kind "sankoff") and its gain,
# loss and weight before the conversion.

sub_cost <- function(s, a, b) {
    if (s$kind == "sankoff") return(s$cost[a + 1, b + 1])
    if (s$kind == "additive") return(abs(a - b))
    1
}
# The cost rows as stored: Sankoff costs, else unit costs.
row_cost <- function(s, a, b) if (s$kind == "sankoff") s$cost[a + 1, b + 1] else 1

convert_complex <- function(x, subs, addasbin = TRUE) {
    m <- vapply(subs, function(s) state_count(s$cells), 0)
    k <- length(subs)
    n <- 1 + prod(m)
    stopifnot(n <= 32)
    digits <- matrix(0, n, k)
    for (c in 2:n) {
        rest <- c - 2
        for (p in k:1) {
            digits[c, p] <- rest %% m[p]
            rest <- rest %/% m[p]
        }
    }
    nested <- vapply(subs, function(s) isTRUE(s$converted), TRUE)
    # Cells.
    cells <- lapply(seq_along(x$cells), function(t) {
        cx <- x$cells[[t]]
        if (is.null(cx) || identical(as.numeric(cx), 0)) return(cx)
        keep <- if (setequal(cx, c(0, 1))) 0 else integer(0)
        for (c in 2:n) {
            fits <- all(vapply(seq_len(k), function(p) {
                cs <- subs[[p]]$cells[[t]]
                is.null(cs) || digits[c, p] %in% cs
            }, TRUE))
            if (fits) keep <- c(keep, c - 1)
        }
        keep
    })
    # Costs.
    sankoff <- x$kind == "sankoff"
    gain <- if (sankoff) x$cost[1, 2] else 1
    loss <- if (sankoff) x$cost[2, 1] else 1
    w <- x$weight
    move <- any(vapply(subs, function(s) s$weight %% w != 0, TRUE))
    if (move) {
        g2 <- gain * w
        l2 <- loss * w
        wx <- 1
    } else {
        g2 <- if (sankoff) gain else 1
        l2 <- if (sankoff) loss else 1
        wx <- w
    }
    cost <- matrix(0, n, n)
    single <- 0
    pair <- 1
    for (i in 2:n) for (j in 2:n) if (i != j) {
        total <- 0
        for (p in seq_len(k)) {
            a <- digits[i, p]
            b <- digits[j, p]
            if (a == b) next
            step <- sub_cost(subs[[p]], a, b)
            single <- max(single, step)
            total <- total + subs[[p]]$weight * step
        }
        cost[i, j] <- total
        pair <- max(pair, total)
    }
    cost[2:n, 1] <- l2
    for (c in 2:n) {
        if (any(nested)) {
            g <- g2
            for (p in seq_len(k)) {
                s <- subs[[p]]
                u <- digits[c, p]
                term <- if (u > 0) s$weight * row_cost(s, 0, u)
                        else if (nested[p]) s$weight * s$cost[2, 1] else s$weight
                g <- g + term %/% wx
            }
        } else if (all(vapply(subs, function(s) s$kind == "plain", TRUE))) {
            g <- g2 + sum(vapply(subs, function(s) s$weight %/% wx, 0))
        } else {
            d <- pair %/% wx
            g <- if (single >= 2 && !addasbin) d - g2 + 1 else g2 + d
        }
        cost[1, c] <- g
    }
    converted <- make_char(x$name, x$states, cells, "sankoff", if (move) 1 else w, cost)
    converted$converted <- TRUE
    converted
}

# The steps of a converted character on a tree: its root restricted to the first taxon's
# states when its costs differ by direction.
converted_steps <- function(tree, taxa, ch) {
    tipsets <- setNames(ch$cells, taxa)
    for (s in tipsets) stopifnot(!length(completion_gain(s, ch$cost)))
    root <- if (isSymmetric(ch$cost)) NULL else ch$cells[[1]]
    sankoff_length(tree, tipsets, ch$cost, root)
}

# ---------------------------------------------------------------------------------------------
# Trees rooted on the first taxon: binary ones, and one with polytomies.

rooted_trees <- function(taxa, nbinary = 4, poly = TRUE) {
    make <- function() {
        t <- rtree(length(taxa), tip.label = sample(taxa))
        t <- root(t, taxa[1], resolve.root = TRUE)
        t$edge.length <- NULL
        t
    }
    trees <- lapply(seq_len(nbinary), function(i) make())
    if (poly) {
        t <- make()
        root_node <- length(taxa) + 1
        inner <- which(t$edge[, 2] > length(taxa) & t$edge[, 1] != root_node)
        len <- rep(1, nrow(t$edge))
        len[sample(inner, ceiling(length(inner) / 2))] <- 0
        t$edge.length <- len
        t <- di2multi(t, tol = 0.5)
        t$edge.length <- NULL
        trees[[length(trees) + 1]] <- t
    }
    trees
}

write_lengths <- function(name, taxa, trees, converted) {
    writeLines(vapply(trees, write.tree, ""), file.path(out, paste0("complex_", name, ".tre")))
    rows <- character(0)
    for (i in seq_along(trees))
        for (c in names(converted))
            rows <- c(rows, sprintf("%d\t%s\t%d", i - 1, c,
                                    as.integer(converted_steps(trees[[i]], taxa, converted[[c]]))))
    writeLines(c("tree\tchar\tsteps", rows), file.path(out, paste0("complex_", name, ".tsv")))
}

present_everywhere <- function(n) lapply(seq_len(n), function(i) 1)
with_absent <- function(n, absent, unknown) {
    cells <- lapply(seq_len(n), function(i) 1)
    for (i in absent) cells[i] <- list(0)
    for (i in unknown) cells[i] <- list(NULL)
    cells
}

# ---------------------------------------------------------------------------------------------
# present: the sum of the subordinates' Fitch lengths.
{
    taxa <- sprintf("P%02d", 0:11)
    nt <- length(taxa)
    sup <- present_everywhere(nt)
    a <- subordinate_cells(sup, 3)
    b <- subordinate_cells(sup, 2)
    c3 <- subordinate_cells(sup, 3)
    chars <- list(make_char("sup_body", c("absent", "present"), sup),
                  make_char("sub_body_colour", c("red", "green", "blue"), a),
                  make_char("sub_body_size", c("small", "large"), b),
                  make_char("sub_body_hair", c("none", "short", "long"), c3),
                  make_char("other", c("no", "yes"), lapply(seq_len(nt), function(i) sample(0:1, 1))))
    write_dataset("present", "a structure present in every taxon", taxa, chars)
    converted <- list("0" = convert_complex(chars[[1]], chars[2:4]))
    trees <- rooted_trees(taxa, 5, FALSE)
    for (tree in trees) {
        fitch_sum <- 0
        for (sub in chars[2:4]) {
            tipsets <- setNames(sub$cells, taxa)
            fitch_sum <- fitch_sum + phangorn_length(tree, tipsets, unit_costs(3), 3, TRUE)
        }
        stopifnot(fitch_sum == converted_steps(tree, taxa, converted[["0"]]))
    }
    write_lengths("present", taxa, trees, converted)
}

# ---------------------------------------------------------------------------------------------
# absent: absent and unknown structures, subordinates of every kind, weights moved.
{
    taxa <- sprintf("A%02d", 0:13)
    nt <- length(taxa)
    wing <- with_absent(nt, c(1, 4, 9), c(12))
    horn <- with_absent(nt, c(1, 2, 7, 11), c(5))
    vein_cost <- matrix(c(0, 1, 2, 0), 2, 2)
    chars <- list(make_char("sup_wing", c("absent", "present"), wing),
                  make_char("sub_wing_colour", c("red", "green", "blue"), subordinate_cells(wing, 3)),
                  make_char("sub_wing_size", c("small", "mid", "large"), subordinate_cells(wing, 3),
                            "additive"),
                  make_char("sub_wing_vein", c("simple", "forked"), subordinate_cells(wing, 2),
                            "sankoff", 1, vein_cost),
                  make_char("sup_horn", c("abs", "pres"), horn, "sankoff", 2,
                            matrix(c(0, 2, 3, 0), 2, 2)),
                  make_char("sub_horn_shape", c("straight", "curved"), subordinate_cells(horn, 2),
                            "plain", 3),
                  make_char("sub_horn_rings", c("none", "few", "many"), subordinate_cells(horn, 3)),
                  make_char("other", c("p", "q", "r"), lapply(seq_len(nt), function(i) sample(0:2, 1))))
    write_dataset("absent", "absent and unknown structures, weights moved into costs", taxa, chars)
    converted <- list("0" = convert_complex(chars[[1]], chars[2:4]),
                      "4" = convert_complex(chars[[5]], chars[6:7]))
    write_lengths("absent", taxa, rooted_trees(taxa), converted)
}

# ---------------------------------------------------------------------------------------------
# nested: toes inside legs.
{
    taxa <- sprintf("N%02d", 0:12)
    nt <- length(taxa)
    leg <- with_absent(nt, c(1, 6), c(10))
    toe <- lapply(leg, function(s) {
        if (is.null(s) || !(1 %in% s)) return(NULL)
        if (runif(1) < 0.3) 0 else 1
    })
    toe[3] <- list(NULL)
    chars <- list(make_char("sup_leg", c("absent", "present"), leg),
                  make_char("sub_leg_length", c("short", "long"), subordinate_cells(leg, 2)),
                  make_char("sub_leg_sup_toe", c("absent", "present"), toe),
                  make_char("sub_toe_claw", c("blunt", "sharp"), subordinate_cells(toe, 2)),
                  make_char("sub_toe_count", c("one", "two", "three"), subordinate_cells(toe, 3)),
                  make_char("sup_eye", c("absent", "present"), with_absent(nt, c(2, 3), integer(0))))
    chars[[7]] <- make_char("sub_eye_colour", c("dark", "pale"), subordinate_cells(chars[[6]]$cells, 2))
    write_dataset("nested", "a complex inside a complex", taxa, chars)
    # The toes are converted first and then take part in the legs as one subordinate (made
    # inactive there, so they are not scored).
    toes <- convert_complex(chars[[3]], chars[4:5])
    converted <- list("0" = convert_complex(chars[[1]], list(chars[[2]], toes)),
                      "5" = convert_complex(chars[[6]], chars[7]))
    write_lengths("nested", taxa, rooted_trees(taxa), converted)
}

# ---------------------------------------------------------------------------------------------
# minima: the least length over every rooted binary tree of the taxa with distinct cells (the
# first taxon, the outgroup, at the root: a taxon with a cell like another's adds nothing).
{
    taxa <- sprintf("M%02d", 0:9)
    x <- list(0, 1, 1, 1, 1, 1, 1, 0, 1, 1)
    a <- list(NULL, 0, 1, 1, 0, 1, 0, NULL, 1, 1)
    b <- list(NULL, 0, 2, 2, 1, 0, 0, NULL, 2, 2)
    y <- list(0, 1, 1, 0, 1, 1, 0, 1, 1, 1)
    e <- list(NULL, 0, 1, NULL, 1, 0, NULL, 1, 0, 1)
    chars <- list(make_char("sup_x", c("absent", "present"), x),
                  make_char("sub_x_a", c("a0", "a1"), a),
                  make_char("sub_x_b", c("b0", "b1", "b2"), b, "additive"),
                  make_char("sup_y", c("absent", "present"), y, "sankoff", 1,
                            matrix(c(0, 1, 2, 0), 2, 2)),
                  make_char("sub_y_e", c("e0", "e1"), e))
    write_dataset("minima", "few distinct cells: minima by searches", taxa, chars)
    converted <- list("0" = convert_complex(chars[[1]], chars[2:3]),
                      "3" = convert_complex(chars[[4]], chars[5]))
    write_lengths("minima", taxa, rooted_trees(taxa, 3, FALSE), converted)
    rows <- character(0)
    for (c in names(converted)) {
        ch <- converted[[c]]
        key <- vapply(ch$cells, function(s) if (is.null(s)) "?" else paste(s, collapse = ","), "")
        keep <- c(1, setdiff(which(!duplicated(key) & key != "?"), 1))
        stopifnot(length(keep) <= 7)
        sub <- ch
        sub$cells <- ch$cells[keep]
        labels <- taxa[keep]
        best <- Inf
        all <- allTrees(length(keep), rooted = FALSE, tip.label = labels)
        for (i in seq_along(all)) {
            tree <- root(all[[i]], labels[1], resolve.root = TRUE)
            best <- min(best, converted_steps(tree, labels, sub))
        }
        rows <- c(rows, sprintf("%s\t%d", c, as.integer(best)))
    }
    writeLines(c("char\tminimum", rows), file.path(out, "complex_minima_search.tsv"))
}
