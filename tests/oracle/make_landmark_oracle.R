# Makes the expected values of the landmark test LandmarkOracle
# (tests/unit/landmarks/landmark_oracle_test.cpp) from real landmark data: O'Higgins' great ape
# skulls (`apes`, 8 landmarks in 2-D) and macaque skulls (`macaques`, 7 landmarks in 3-D) of
# the R package shapes (Dryden). Writes, for each data set NAME:
#   tests/data/lm_NAME.dat               the configurations as one landmark block
#   tests/oracle/landmark_NAME.tre       trees: ape's rtree() of fixed seeds, then for every
#                                        point that varies the neighbour-joining tree of its
#                                        positions, rooted on its first taxon (such trees fit
#                                        the point, so their optima seldom have zero-length
#                                        internal branches)
#   tests/oracle/landmark_NAME.tsv       per tree and point: the least length found, a proven
#                                        lower bound of the least length, the shortest internal
#                                        branch at the optimum found relative to the point's
#                                        range, and the range (largest extent on an axis)
#   tests/oracle/landmark_NAME_min.tsv   per point: the largest Steiner length of three taxa
#   tests/oracle/landmark_NAME_xyz.tsv   per taxon and point: the coordinates as written
# Run only when regenerating, from the repository's top folder (takes a few minutes):
#   Rscript tests/oracle/make_landmark_oracle.R
# Needs R with shapes and ape (Debian: r-cran-shapes r-cran-ape); the tests themselves do not.
#
# A point's length on a fixed tree is a convex function of the positions of the internal
# nodes of the unrooted tree. Its minimum is found by optim()'s BFGS on the edge lengths
# smoothed as sqrt(d^2 + eps), eps lowered step by step from 1e-2 of the squared range down to
# 1e-18 (each step starting where the last ended), from two starts (clade means; the centroid
# with a small jitter); the better end is kept and its length is computed without smoothing.
# The lower bound comes from weak duality (see dual_bound): flows on the edges, of norm at most
# 1 and balanced at every internal node, taken from the smoothed directions of each stage; the
# largest bound is kept. Found length and bound lie within 2e-6 of each other.
# Three-taxon Steiner lengths use the closed form: when the largest angle of the triangle is
# 120 degrees or more the two sides that meet there, else sqrt((a^2 + b^2 + c^2) / 2 +
# 2 sqrt(3) area).
suppressMessages(suppressWarnings(library(shapes)))
suppressMessages(library(ape))

data_out <- "tests/data"
oracle_out <- "tests/oracle"

data(apes)
data(macaques)

# The specimens taken: every group in turn, by position in the package's arrays.
pick_per_group <- function(groups, per) {
    unlist(lapply(levels(groups), function(g) head(which(groups == g), per[[g]])))
}
ape_names <- function(idx) {
    g <- as.character(apes$group[idx])
    key <- c(gorf = "Gorf", gorm = "Gorm", panf = "Panf", panm = "Panm", pongof = "Pongf",
             pongom = "Pongm")
    paste0(key[g], sprintf("%03d", idx))
}
mac_names <- function(idx) {
    paste0(ifelse(macaques$group[idx] == "m", "Macm", "Macf"), sprintf("%02d", idx))
}

apes12 <- pick_per_group(apes$group, list(gorf = 2, gorm = 2, panf = 2, panm = 2, pongof = 2,
                                          pongom = 2))
apes50 <- round(seq(1, dim(apes$x)[3], length.out = 50))
mac9 <- c(head(which(macaques$group == "m"), 5), head(which(macaques$group == "f"), 4))

sets <- list(
    list(name = "apes12", x = apes$x[, , apes12], names = ape_names(apes12), dims = 2,
         seeds = c(11, 12, 13, 14), title = "Apes, 12 skulls, 8 landmarks"),
    list(name = "apes50", x = apes$x[, , apes50], names = ape_names(apes50), dims = 2,
         seeds = c(21, 22), title = "Apes, 50 skulls, 8 landmarks"),
    list(name = "macaques9", x = macaques$x[, , mac9], names = mac_names(mac9), dims = 3,
         seeds = c(31, 32, 33, 34), title = "Macaques, 9 skulls, 7 landmarks in 3-D"))

# Coordinates as the data file gives them, and the numbers the tests compare with.
coord_text <- function(v) sub("\\.?0+$", "", sprintf("%.5f", v))

write_block <- function(s, text) {
    file <- file.path(data_out, paste0("lm_", s$name, ".dat"))
    rows <- vapply(seq_along(s$names), function(t)
        sprintf("%-10s %s", s$names[t], paste(apply(text[, , t, drop = FALSE], 1,
                                                   paste, collapse = ","), collapse = " ")), "")
    writeLines(c(sprintf("xread '%s, from the R package shapes'", s$title),
                 sprintf("1 %i", length(s$names)),
                 sprintf("&[ landmark %iD ]", s$dims), rows, ";"), file)
}

# Length of one point over the edges of an unrooted tree, positions P (tips first).
edge_lengths <- function(P, edges) sqrt(rowSums((P[edges[, 1], , drop = FALSE] -
                                                P[edges[, 2], , drop = FALSE])^2))

optimize_point <- function(tips, tree, start) {
    n <- nrow(tips)
    d <- ncol(tips)
    edges <- tree$edge
    inner <- tree$Nnode
    f <- function(v, eps) {
        P <- rbind(tips, matrix(v, inner, d))
        sum(sqrt(rowSums((P[edges[, 1], , drop = FALSE] - P[edges[, 2], , drop = FALSE])^2) +
                 eps))
    }
    # node-by-edge incidence: +1 at an edge's first node, -1 at its second
    M <- matrix(0, n + inner, nrow(edges))
    M[cbind(edges[, 1], seq_len(nrow(edges)))] <- 1
    M[cbind(edges[, 2], seq_len(nrow(edges)))] <- -1
    g <- function(v, eps) {
        P <- rbind(tips, matrix(v, inner, d))
        diff <- P[edges[, 1], , drop = FALSE] - P[edges[, 2], , drop = FALSE]
        G <- M %*% (diff / sqrt(rowSums(diff^2) + eps))
        as.vector(G[(n + 1):(n + inner), , drop = FALSE])
    }
    span <- max(apply(tips, 2, function(v) diff(range(v))))
    v <- as.vector(start)
    if (span == 0)
        return(list(P = rbind(tips, matrix(tips[1, ], inner, d, byrow = TRUE)), stages = list()))
    stages <- list()
    for (eps in c(span^2 * 10^-(seq(2, 14, 2)), 1e-18)) {
        res <- optim(v, f, g, eps = eps, method = "BFGS",
                     control = list(reltol = 1e-16, maxit = 20000))
        v <- res$par
        stages[[length(stages) + 1]] <- list(P = rbind(tips, matrix(v, inner, d)), eps = eps)
    }
    list(P = rbind(tips, matrix(v, inner, d)), stages = stages)
}

# Starts: each internal node at the mean of the tips on its side away from tip 1, and the
# centroid of all tips with a jitter of 1e-3 of the range.
# The tips under each node when the unrooted tree hangs from tip 1, and each node's parent.
hang <- function(tree) {
    n <- length(tree$tip.label)
    nodes <- n + tree$Nnode
    adj <- lapply(seq_len(nodes), function(i)
        c(tree$edge[tree$edge[, 1] == i, 2], tree$edge[tree$edge[, 2] == i, 1]))
    parent <- integer(nodes)
    parent[1] <- -1L
    queue <- 1L
    i <- 1L
    while (i <= length(queue)) {
        for (w in adj[[queue[i]]]) if (parent[w] == 0L) {
            parent[w] <- queue[i]
            queue <- c(queue, w)
        }
        i <- i + 1L
    }
    under <- lapply(seq_len(nodes), function(node) {
        set <- node
        repeat {
            more <- setdiff(which(parent %in% set), set)
            if (!length(more)) break
            set <- c(set, more)
        }
        set[set <= n]
    })
    list(parent = parent, under = under)
}

clade_means <- function(tips, tree) {
    h <- hang(tree)
    n <- nrow(tips)
    t(vapply((n + 1):(n + tree$Nnode), function(node)
        colMeans(tips[h$under[[node]], , drop = FALSE]), numeric(ncol(tips))))
}

# A lower bound on the least length, by weak duality: flows y_t of norm at most 1 leave the
# tips (summing to 0), every other edge carries the sum of the flows of the tips beyond it,
# and sum(y_t . t) / max(1, largest flow) cannot exceed the length of any placement. The
# flows are taken from the smoothed directions of the tip edges at the optimum of one stage of
# the smoothing.
dual_bound <- function(tips, tree, P, eps) {
    n <- nrow(tips)
    h <- hang(tree)
    neighbour <- vapply(seq_len(n), function(t)
        c(tree$edge[tree$edge[, 1] == t, 2], tree$edge[tree$edge[, 2] == t, 1])[1], 0)
    span <- max(apply(tips, 2, function(v) diff(range(v))))
    diff <- tips - P[neighbour, , drop = FALSE]
    y <- diff / sqrt(rowSums(diff^2) + eps)
    y <- sweep(y, 2, colMeans(y))
    flows <- vapply(seq_len(n + tree$Nnode), function(v)
        sqrt(sum(colSums(y[h$under[[v]], , drop = FALSE])^2)), 0)
    sum(y * tips) / max(1, flows, sqrt(rowSums(y^2)))
}

steiner3 <- function(p, q, r) {
    a <- sqrt(sum((q - r)^2))
    b <- sqrt(sum((p - r)^2))
    c <- sqrt(sum((p - q)^2))
    s <- sort(c(a, b, c))  # s[3] the largest side, opposite the largest angle
    if (s[1] == 0) return(s[2] + s[1])
    cosang <- (s[1]^2 + s[2]^2 - s[3]^2) / (2 * s[1] * s[2])
    if (cosang <= -0.5) return(s[1] + s[2])
    area2 <- s[1]^2 * s[2]^2 - ((s[1]^2 + s[2]^2 - s[3]^2) / 2)^2
    sqrt((a^2 + b^2 + c^2) / 2 + 2 * sqrt(3) * 0.5 * sqrt(max(area2, 0)))
}

for (s in sets) {
    ntax <- length(s$names)
    text <- array(coord_text(s$x), dim(s$x))
    x <- array(as.numeric(text), dim(s$x))
    write_block(s, text)
    writeLines(c("taxon\tpoint\tx\ty\tz", unlist(lapply(seq_len(ntax), function(t)
        sprintf("%s\t%i\t%s\t%s\t%s", s$names[t], seq_len(dim(x)[1]) - 1, text[, 1, t],
                text[, 2, t], if (s$dims == 3) text[, 3, t] else "0")))),
        file.path(oracle_out, paste0("landmark_", s$name, "_xyz.tsv")))

    trees <- lapply(s$seeds, function(seed) {
        set.seed(seed)
        tr <- rtree(ntax, tip.label = sample(s$names))
        tr$edge.length <- NULL
        tr
    })
    # and, for every point that varies, the neighbour-joining tree of its positions (ties
    # broken by a jitter of 1e-6), rooted on its first taxon: its optimum seldom has
    # zero-length internal branches.
    for (p in seq_len(dim(x)[1])) {
        pts <- matrix(t(x[p, , ]), ntax, s$dims, dimnames = list(s$names, NULL))
        if (max(apply(pts, 2, function(v) diff(range(v)))) == 0) next
        set.seed(100 + p)
        tr <- nj(dist(pts + runif(length(pts), -1e-6, 1e-6)))
        tr <- root(tr, 1, resolve.root = TRUE)
        tr$edge.length <- NULL
        trees[[length(trees) + 1]] <- tr
    }
    writeLines(vapply(trees, write.tree, ""),
               file.path(oracle_out, paste0("landmark_", s$name, ".tre")))

    rows <- character()
    for (k in seq_along(trees)) {
        un <- unroot(trees[[k]])
        un <- reorder(un)
        # tips in the tree's own order
        order_tips <- match(un$tip.label, s$names)
        for (p in seq_len(dim(x)[1])) {
            tips <- matrix(t(x[p, , order_tips]), ntax, s$dims)
            span <- max(apply(tips, 2, function(v) diff(range(v))))
            starts <- list(clade_means(tips, un))
            set.seed(1000 * k + p)
            starts[[2]] <- matrix(colMeans(tips), un$Nnode, s$dims, byrow = TRUE) +
                matrix(runif(un$Nnode * s$dims, -1e-3, 1e-3) * max(span, 1), un$Nnode, s$dims)
            best <- NULL
            low <- 0
            for (st in starts) {
                o <- optimize_point(tips, un, st)
                len <- sum(edge_lengths(o$P, un$edge))
                if (is.null(best) || len < best$len) best <- list(len = len, P = o$P)
                for (stage in o$stages)
                    low <- max(low, dual_bound(tips, un, stage$P, stage$eps))
            }
            inner_edges <- un$edge[un$edge[, 1] > ntax & un$edge[, 2] > ntax, , drop = FALSE]
            shortest <- min(edge_lengths(best$P, inner_edges))
            rows <- c(rows, sprintf("%i\t%i\t%.12f\t%.12f\t%.6g\t%.6g", k - 1, p - 1,
                                    best$len, low, if (span > 0) shortest / span else 0, span))
        }
    }
    writeLines(c("tree\tpoint\tlength\tlower\tshortest_inner\trange", rows),
               file.path(oracle_out, paste0("landmark_", s$name, ".tsv")))

    triples <- combn(ntax, 3)
    mins <- vapply(seq_len(dim(x)[1]), function(p) {
        pts <- matrix(t(x[p, , ]), ntax, s$dims)
        max(apply(triples, 2, function(tr) steiner3(pts[tr[1], ], pts[tr[2], ], pts[tr[3], ])))
    }, 0)
    writeLines(c("point\tminimum", sprintf("%i\t%.10f", seq_along(mins) - 1, mins)),
               file.path(oracle_out, paste0("landmark_", s$name, "_min.tsv")))
}
