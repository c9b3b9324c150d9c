# Stores the intercept, slope and correlation of R's lm() for the regressions of "var &":
# each case is X, Y and (for the weighted ones) W; the correlation is the sign of the slope
# times the square root of the (weighted) R squared. Run from the repository's top folder:
#   Rscript tests/oracle/make_regression_oracle.R
set.seed(46)
cases <- list(
  list(name = "line", x = c(1, 2, 3), y = c(2, 4, 6), w = NULL),
  list(name = "noisy", x = c(1.5, 2, 3.25, 4, 7, 8.5), y = c(3.1, 2.2, 6.4, 7.9, 12.5, 17.0), w = NULL),
  list(name = "falling", x = c(-3, -1, 0, 2, 5, 9, 11), y = c(20, 14.5, 13, 9, 2.5, -4, -9.25), w = NULL),
  list(name = "random", x = round(runif(25, -50, 50), 3), y = round(rnorm(25, 10, 30), 3), w = NULL),
  list(name = "weighted", x = c(1.5, 2, 3.25, 4, 7, 8.5), y = c(3.1, 2.2, 6.4, 7.9, 12.5, 17.0),
       w = c(0.5, 2, 1, 3, 0.25, 1)),
  list(name = "weighted_zero", x = c(1, 2, 3, 4, 5), y = c(2, 1, 4, 3, 7), w = c(1, 0, 1, 0.5, 1)),
  list(name = "weighted_random", x = round(runif(20, 0, 10), 3), y = round(rnorm(20, 5, 2), 3),
       w = round(runif(20, 0, 4), 3))
)
out <- file("tests/oracle/regression.tsv", "w")
writeLines("# name\tx\ty\tw\ta\tb\tr  (R lm; lists comma-separated, w '-' when unweighted)", out)
for (cs in cases) {
  fit <- if (is.null(cs$w)) lm(cs$y ~ cs$x) else lm(cs$y ~ cs$x, weights = cs$w)
  a <- unname(coef(fit)[1]); b <- unname(coef(fit)[2])
  r <- sign(b) * sqrt(summary(fit)$r.squared)
  lst <- function(v) paste(format(v, digits = 15), collapse = ",")
  writeLines(paste(cs$name, lst(cs$x), lst(cs$y), if (is.null(cs$w)) "-" else lst(cs$w),
                   sprintf("%.15g", a), sprintf("%.15g", b), sprintf("%.15g", r), sep = "\t"), out)
}
close(out)
