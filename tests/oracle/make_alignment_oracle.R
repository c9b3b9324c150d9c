# Makes the expected values of the alignment test AlignOracle
# (tests/unit/landmarks/align_oracle_test.cpp) on the 50 ape skulls of tests/data/lm_apes50.dat
# (O'Higgins' great apes of the R package shapes, 8 landmarks in 2-D), reference taxon 0:
#   tests/oracle/align_apes50_twopoint.tsv  every taxon registered on landmarks 0 and 1: the
#                                           similarity that puts both on the reference's, by
#                                           complex arithmetic; and shapes::bookstein2d of the
#                                           taxon before (which registration must keep)
#   tests/oracle/align_apes50_rftra.tsv     the repeated-median fit (Siegel) of each taxon,
#                                           without and with the change of size
#   tests/oracle/align_apes50_pairlin.tsv   the least sum of distances from the reference over
#                                           a turn and a shift of each taxon (Nelder-Mead)
#   tests/oracle/align_apes50_pairlin_resize.tsv  the same over a turn, a scale and a shift
#   tests/oracle/align_macaques9_pairlin.tsv  the same in 3-D on the 9 macaque skulls of
#                                           tests/data/lm_macaques9.dat (7 landmarks)
# Run only when regenerating, from the repository's top folder:
#   Rscript tests/oracle/make_alignment_oracle.R
# Needs R with shapes (Debian: r-cran-shapes); the tests themselves do not.
suppressMessages(library(shapes))

read_block <- function(path) {
  lines <- readLines(path)
  rows <- grep("^[A-Za-z][A-Za-z0-9_]* +-?[0-9]", lines, value = TRUE)
  lapply(rows, function(r) {
    f <- strsplit(trimws(r), " +")[[1]][-1]
    t(sapply(f, function(p) as.numeric(strsplit(p, ",")[[1]]), USE.NAMES = FALSE))
  })
}
confs <- read_block("tests/data/lm_apes50.dat")
ref <- confs[[1]]
zc <- function(m) complex(real = m[, 1], imaginary = m[, 2])

# Two-point registration: z -> zr[A] + (z - z[A]) * (zr[B] - zr[A]) / (z[B] - z[A]).
out <- NULL
for (t in seq_along(confs)) {
  z <- zc(confs[[t]]); zr <- zc(ref)
  w <- zr[1] + (z - z[1]) * (zr[2] - zr[1]) / (z[2] - z[1])
  arr <- array(confs[[t]], dim = c(8, 2, 1))
  bk <- bookstein2d(arr, 1, 2)$bshpv[, , 1]
  out <- rbind(out, data.frame(taxon = t - 1, point = 0:7, x = Re(w), y = Im(w),
                               bx = bk[, 1], by = bk[, 2]))
}
write.table(format(out, digits = 17), "tests/oracle/align_apes50_twopoint.tsv", sep = "\t",
            quote = FALSE, row.names = FALSE)

# Siegel's repeated medians: scale from distance ratios, turn from differences of direction
# taken within (-pi, pi], shift from the medians of the remaining coordinate differences.
turn <- function(d) { d <- d %% (2 * pi); ifelse(d > pi, d - 2 * pi, d) }
rftra <- function(R, T, resize) {
  m <- nrow(R); zr <- zc(R); zt <- zc(T)
  s <- 1
  if (resize)
    s <- median(sapply(1:m, function(i) median(sapply((1:m)[-i], function(j) Mod(zr[j] - zr[i]) / Mod(zt[j] - zt[i])))))
  zt <- zt * s
  a <- median(sapply(1:m, function(i) median(sapply((1:m)[-i], function(j) turn(Arg(zr[j] - zr[i]) - Arg(zt[j] - zt[i]))))))
  zt <- zt * exp(1i * a)
  zt + complex(real = median(Re(zr - zt)), imaginary = median(Im(zr - zt)))
}
out <- NULL
for (resize in c(0, 1))
  for (t in seq_along(confs)) {
    w <- rftra(ref, confs[[t]], resize == 1)
    out <- rbind(out, data.frame(resize = resize, taxon = t - 1, point = 0:7, x = Re(w), y = Im(w)))
  }
write.table(format(out, digits = 17), "tests/oracle/align_apes50_rftra.tsv", sep = "\t",
            quote = FALSE, row.names = FALSE)

# Pairwise-linear fitting: the least weighted sum of distances from the reference over a turn
# and a shift of each taxon (unit weights), by Nelder-Mead from 20 starts (turns spread over
# the circle, shifts that put the centroids together), each start polished once more.
sumdist <- function(p, R, T) {
  z <- zc(T) * exp(1i * p[1]) + complex(real = p[2], imaginary = p[3])
  sum(Mod(zc(R) - z))
}
least_sum <- function(R, T) {
  best <- Inf
  for (k in 0:19) {
    a <- -pi + (k + 0.5) * 2 * pi / 20
    zt <- zc(T) * exp(1i * a)
    shift <- mean(zc(R)) - mean(zt)
    p <- c(a, Re(shift), Im(shift))
    for (round in 1:3) p <- optim(p, sumdist, R = R, T = T, method = "Nelder-Mead",
                                  control = list(reltol = 1e-15, maxit = 20000))$par
    best <- min(best, sumdist(p, R, T))
  }
  best
}
out <- NULL
for (t in seq_along(confs)[-1])
  out <- rbind(out, data.frame(taxon = t - 1, least = least_sum(ref, confs[[t]])))
write.table(format(out, digits = 17), "tests/oracle/align_apes50_pairlin.tsv", sep = "\t",
            quote = FALSE, row.names = FALSE)

# With the change of size ("!"): the least over a turn, a scale and a shift in 2-D.
sumdist_s <- function(p, R, T) sumdist(c(p[1], p[3], p[4]), R, T * exp(p[2]))
least_sum_s <- function(R, T) {
  best <- Inf
  for (k in 0:19) {
    a <- -pi + (k + 0.5) * 2 * pi / 20
    ls <- log(sqrt(sum(Mod(zc(R) - mean(zc(R)))^2) / sum(Mod(zc(T) - mean(zc(T)))^2)))
    zt <- zc(T) * exp(ls) * exp(1i * a)
    shift <- mean(zc(R)) - mean(zt)
    p <- c(a, ls, Re(shift), Im(shift))
    for (round in 1:3) p <- optim(p, sumdist_s, R = R, T = T, method = "Nelder-Mead",
                                  control = list(reltol = 1e-15, maxit = 20000))$par
    best <- min(best, sumdist_s(p, R, T))
  }
  best
}
out <- NULL
for (t in seq_along(confs)[-1])
  out <- rbind(out, data.frame(taxon = t - 1, least = least_sum_s(ref, confs[[t]])))
write.table(format(out, digits = 17), "tests/oracle/align_apes50_pairlin_resize.tsv", sep = "\t",
            quote = FALSE, row.names = FALSE)

# The same in 3-D on the 9 macaque skulls of tests/data/lm_macaques9.dat (7 landmarks), over
# three turns and a shift, from 20 starts drawn with a fixed seed.
turn3 <- function(a) {
  rx <- rbind(c(1, 0, 0), c(0, cos(a[1]), -sin(a[1])), c(0, sin(a[1]), cos(a[1])))
  ry <- rbind(c(cos(a[2]), 0, sin(a[2])), c(0, 1, 0), c(-sin(a[2]), 0, cos(a[2])))
  rz <- rbind(c(cos(a[3]), -sin(a[3]), 0), c(sin(a[3]), cos(a[3]), 0), c(0, 0, 1))
  rz %*% ry %*% rx
}
sumdist3 <- function(p, R, T) {
  moved <- T %*% t(turn3(p[1:3])) + matrix(p[4:6], nrow(T), 3, byrow = TRUE)
  sum(sqrt(rowSums((R - moved)^2)))
}
least_sum3 <- function(R, T) {
  set.seed(7)
  best <- Inf
  for (k in 1:20) {
    a <- if (k == 1) c(0, 0, 0) else runif(3, -pi, pi)
    p <- c(a, colMeans(R) - colMeans(T %*% t(turn3(a))))
    for (round in 1:3) p <- optim(p, sumdist3, R = R, T = T, method = "Nelder-Mead",
                                  control = list(reltol = 1e-15, maxit = 50000))$par
    best <- min(best, sumdist3(p, R, T))
  }
  best
}
macs <- read_block("tests/data/lm_macaques9.dat")
out <- NULL
for (t in seq_along(macs)[-1])
  out <- rbind(out, data.frame(taxon = t - 1, least = least_sum3(macs[[1]], macs[[t]])))
write.table(format(out, digits = 17), "tests/oracle/align_macaques9_pairlin.tsv", sep = "\t",
            quote = FALSE, row.names = FALSE)
