# Oracle of the numeric names: Spearman correlations and counts of unrooted binary trees.
#   numeric_spearman.tsv: case, values of A (comma-separated), values of B, expected value.
#     Without ties: R's cor(method = "spearman"). With ties: Pearson's correlation of the
#     dense ranks (equal values share a rank, the ranks of distinct values are 0, 1, 2, ...).
#   numeric_numclads.tsv: n, ape's howmanytrees(n, rooted = FALSE) (1 below 4), for n 1 to 40.
# Run from the repository's top folder: Rscript tests/oracle/make_numeric_names_oracle.R
# (R and ape from Debian: apt-get install r-base-core r-cran-ape).
library(ape)
out <- "tests/oracle/"
set.seed(4711)
dense <- function(x) match(x, sort(unique(x))) - 1
rows <- list()
add <- function(name, a, b, ties) {
  v <- if (ties) cor(dense(a), dense(b)) else cor(a, b, method = "spearman")
  rows[[length(rows) + 1]] <<- data.frame(case = name, a = paste(a, collapse = ","),
                                          b = paste(b, collapse = ","),
                                          value = sprintf("%.15g", v))
}
add("increasing", 1:4, c(10, 20, 30, 40), FALSE)
add("decreasing", 1:4, c(40, 30, 20, 10), FALSE)
for (k in 1:4) {
  n <- c(7, 12, 25, 60)[k]
  a <- sample(1:1000, n); b <- round(a + rnorm(n, 0, 300))
  while (any(duplicated(b))) b <- round(a + rnorm(n, 0, 300))
  add(paste0("noties_", n), a, b, FALSE)
}
for (k in 1:4) {
  n <- c(6, 10, 30, 50)[k]
  a <- sample(1:5, n, replace = TRUE); b <- sample(1:(k + 2), n, replace = TRUE)
  add(paste0("ties_", n), a, b, TRUE)
}
add("ties_same", c(1, 5, 5, 9), c(1, 5, 5, 9), TRUE)
write.table(do.call(rbind, rows), paste0(out, "numeric_spearman.tsv"), sep = "\t",
            quote = FALSE, row.names = FALSE)
n <- 1:40
trees <- sapply(n, function(k) if (k < 4) 1 else howmanytrees(k, rooted = FALSE))
write.table(data.frame(n = n, trees = sprintf("%.17g", trees)),
            paste0(out, "numeric_numclads.tsv"), sep = "\t", quote = FALSE, row.names = FALSE)
