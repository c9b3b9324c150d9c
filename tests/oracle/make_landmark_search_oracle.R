# Makes the expected values of the landmark search test LandmarkSearchOracle
# (tests/unit/landmarks/landmark_search_oracle_test.cpp): seven great ape skulls (8 landmarks in
# 2-D, taken from the twelve of tests/oracle/landmark_apes12_xyz.tsv, which
# make_landmark_oracle.R wrote from the R package shapes), every one of the 945 unrooted binary
# trees of them (phangorn's allTrees), and each point's least length on each tree. Writes:
#   tests/data/lm_apes7.dat                   the configurations as one landmark block
#   tests/oracle/landmark_search_apes7.tre    the 945 trees, each rooted on the first taxon
#   tests/oracle/landmark_search_apes7.tsv    per tree and point: the least length found by
#                                             optim() and a proven lower bound of it
#   tests/oracle/landmark_search_apes7_factors.tsv
#                                             per point: its largest distance between two taxa
#                                             and its automatic factor (1 / the sum of those
#                                             distances over the configuration's points; 0
#                                             for a point that does not vary)
# Run only when regenerating, from the repository's top folder (takes some minutes on 2 cores):
#   Rscript tests/oracle/make_landmark_search_oracle.R
# Needs R with ape and phangorn (Debian: r-cran-ape r-cran-phangorn); the test itself does not.
#
# A point's length on a fixed tree is convex in the positions of the internal nodes. Its least
# value is found by optim()'s BFGS on edge lengths smoothed as sqrt(d^2 + eps), eps lowered step
# by step from 1e-2 of the squared range down to 1e-18, starting from the clade means; the lower
# bound is that of weak duality (balanced flows of norm at most 1 on the edges, taken from the
# smoothed directions of each stage), as in make_landmark_oracle.R.
suppressPackageStartupMessages({
    library(ape)
    library(phangorn)
    library(parallel)
})

data_out <- "tests/data"
oracle_out <- "tests/oracle"
taxa <- c("Gorf001", "Gorf002", "Gorm031", "Panf060", "Panm086", "Pongf114", "Pongm138")

xyz <- read.delim(file.path(oracle_out, "landmark_apes12_xyz.tsv"), colClasses = "character")
xyz <- xyz[xyz$taxon %in% taxa, ]
npoints <- max(as.integer(xyz$point)) + 1
ntax <- length(taxa)
# coordinates[point, axis, taxon], kept as the text written
text <- array("", c(npoints, 2, ntax))
for (t in seq_len(ntax)) {
    rows <- xyz[xyz$taxon == taxa[t], ]
    rows <- rows[order(as.integer(rows$point)), ]
    text[, 1, t] <- rows$x
    text[, 2, t] <- rows$y
}
x <- array(as.numeric(text), dim(text))

writeLines(c("xread 'Apes, 7 skulls, 8 landmarks, from the R package shapes'",
             sprintf("1 %i", ntax), "&[ landmark 2D ]",
             vapply(seq_len(ntax), function(t)
                 sprintf("%-10s %s", taxa[t], paste(apply(text[, , t], 1, paste, collapse = ","),
                                                    collapse = " ")), ""), ";"),
           file.path(data_out, "lm_apes7.dat"))

trees <- allTrees(ntax, rooted = FALSE, tip.label = taxa)
stopifnot(length(trees) == 945)
rooted <- lapply(trees, function(tr) {
    tr <- root(tr, taxa[1], resolve.root = TRUE)
    tr$edge.length <- NULL
    tr
})
writeLines(vapply(rooted, write.tree, ""), file.path(oracle_out, "landmark_search_apes7.tre"))

# The tips under each node when the unrooted tree hangs from tip 1.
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
    lapply(seq_len(nodes), function(node) {
        set <- node
        repeat {
            more <- setdiff(which(parent %in% set), set)
            if (!length(more)) break
            set <- c(set, more)
        }
        set[set <= n]
    })
}

edge_lengths <- function(P, edges) sqrt(rowSums((P[edges[, 1], , drop = FALSE] -
                                                P[edges[, 2], , drop = FALSE])^2))

# Weak duality: flows y_t of norm at most 1 leave the tips (summing to 0), every edge carries
# the sum of the flows beyond it, and sum(y_t . t) / max(1, largest flow) cannot exceed the
# length of any placement.
dual_bound <- function(tips, tree, under, P, eps) {
    n <- nrow(tips)
    neighbour <- vapply(seq_len(n), function(t)
        c(tree$edge[tree$edge[, 1] == t, 2], tree$edge[tree$edge[, 2] == t, 1])[1], 0)
    diff <- tips - P[neighbour, , drop = FALSE]
    y <- diff / sqrt(rowSums(diff^2) + eps)
    y <- sweep(y, 2, colMeans(y))
    flows <- vapply(seq_len(n + tree$Nnode), function(v)
        sqrt(sum(colSums(y[under[[v]], , drop = FALSE])^2)), 0)
    sum(y * tips) / max(1, flows, sqrt(rowSums(y^2)))
}

point_on_tree <- function(tips, tree, under) {
    n <- nrow(tips)
    d <- ncol(tips)
    edges <- tree$edge
    inner <- tree$Nnode
    span <- max(apply(tips, 2, function(v) diff(range(v))))
    if (span == 0) return(c(0, 0))
    M <- matrix(0, n + inner, nrow(edges))
    M[cbind(edges[, 1], seq_len(nrow(edges)))] <- 1
    M[cbind(edges[, 2], seq_len(nrow(edges)))] <- -1
    f <- function(v, eps) {
        P <- rbind(tips, matrix(v, inner, d))
        sum(sqrt(rowSums((P[edges[, 1], , drop = FALSE] - P[edges[, 2], , drop = FALSE])^2) +
                 eps))
    }
    g <- function(v, eps) {
        P <- rbind(tips, matrix(v, inner, d))
        diff <- P[edges[, 1], , drop = FALSE] - P[edges[, 2], , drop = FALSE]
        G <- M %*% (diff / sqrt(rowSums(diff^2) + eps))
        as.vector(G[(n + 1):(n + inner), , drop = FALSE])
    }
    start <- t(vapply((n + 1):(n + inner), function(node)
        colMeans(tips[under[[node]], , drop = FALSE]), numeric(d)))
    v <- as.vector(start)
    low <- 0
    for (eps in c(span^2 * 10^-(seq(2, 14, 2)), 1e-18)) {
        v <- optim(v, f, g, eps = eps, method = "BFGS",
                   control = list(reltol = 1e-16, maxit = 20000))$par
        P <- rbind(tips, matrix(v, inner, d))
        low <- max(low, dual_bound(tips, tree, under, P, eps))
    }
    P <- rbind(tips, matrix(v, inner, d))
    c(sum(edge_lengths(P, edges)), low)
}

rows <- mclapply(seq_along(trees), function(k) {
    un <- reorder(trees[[k]])
    under <- hang(un)
    order_tips <- match(un$tip.label, taxa)
    vapply(seq_len(npoints), function(p) {
        r <- point_on_tree(matrix(t(x[p, , order_tips]), ntax, 2), un, under)
        sprintf("%i\t%i\t%.12f\t%.12f", k - 1, p - 1, r[1], r[2])
    }, "")
}, mc.cores = 2)
writeLines(c("tree\tpoint\tlength\tlower", unlist(rows)),
           file.path(oracle_out, "landmark_search_apes7.tsv"))

maxdist <- vapply(seq_len(npoints), function(p) max(dist(t(x[p, , ]))), 0)
writeLines(c("point\tmaxdist\tfactor",
             sprintf("%i\t%.12f\t%.15g", seq_len(npoints) - 1, maxdist,
                     ifelse(maxdist > 0, 1 / sum(maxdist), 0))),
           file.path(oracle_out, "landmark_search_apes7_factors.tsv"))
