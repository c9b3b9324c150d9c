# Makes the expected values of the test NumericOracle (tests/unit/likelihood/eigen_test.cpp)
# with R's stats: for each matrix A (row-major), its eigenvalues (eigen, sorted by real part and
# then imaginary part) and exp(tA) formed as V diag(e^(lambda t)) V^-1 in complex arithmetic.
# Each row of numeric_eigen.tsv: case, n, t, the entries of A, the real parts, the imaginary
# parts and the entries of exp(tA) (fields of numbers joined by ",", 17 digits).
# Run from the repository's top folder:
#     Rscript tests/oracle/make_numeric_oracle.R
out <- "tests/oracle"
set.seed(1)
rate <- function(n) {
    q <- matrix(runif(n * n, 0.1, 2), n, n)
    diag(q) <- 0
    diag(q) <- -rowSums(q)
    q
}
cases <- list(
    list("diagonal", diag(c(-1, 0.5, 2)), 0.7),
    list("two_state", matrix(c(-0.3, 0.8, 0.3, -0.8), 2, 2), 1.3),
    list("rotation", matrix(c(0, 1, -1, 0), 2, 2), 1),
    list("rotation_scaled", matrix(c(-0.2, 2, 0, -1.5, -0.2, 0, 0, 0, -1), 3, 3), 0.8),
    list("rate4", rate(4), 0.35),
    list("rate6", rate(6), 1.7),
    list("general5", matrix(rnorm(25), 5, 5), 0.45),
    list("one", matrix(-0.4, 1, 1), 2))
num <- function(v) paste(sprintf("%.17g", v), collapse = ",")
rows <- character(0)
for (k in cases) {
    a <- k[[2]]
    t <- k[[3]]
    e <- eigen(a)
    v <- e$vectors
    p <- Re(v %*% diag(exp(e$values * t), nrow(a)) %*% solve(v))
    ev <- e$values
    ev <- ev[order(round(Re(ev), 12), Im(ev))]
    rows <- c(rows, paste(k[[1]], nrow(a), sprintf("%.17g", t), num(t(a)), num(Re(ev)),
                          num(Im(ev)), num(t(p)), sep = "\t"))
}
writeLines(rows, file.path(out, "numeric_eigen.tsv"))

# Multidimensional scaling of Euclidean distances: points drawn at random in k dimensions
# (seed 2), their distances, and the distances between the points that cmdscale places in k
# dimensions. Each row of numeric_mds.tsv: case, n, k, the distances (row-major), cmdscale's.
set.seed(2)
mds_cases <- list(list("plane12", 12, 2), list("space9", 9, 3), list("triangle", 3, 2))
rows <- character(0)
for (k in mds_cases) {
    n <- k[[2]]
    dims <- k[[3]]
    pts <- if (k[[1]] == "triangle") rbind(c(0, 0), c(3, 0), c(0, 4)) else
        matrix(runif(n * dims, -5, 5), n, dims)
    d <- as.matrix(dist(pts))
    back <- as.matrix(dist(cmdscale(d, k = dims)))
    rows <- c(rows, paste(k[[1]], n, dims, num(t(d)), num(t(back)), sep = "\t"))
}
writeLines(rows, file.path(out, "numeric_mds.tsv"))
