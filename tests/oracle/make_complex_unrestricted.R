# Lengths of complexes whose rules restrict nothing, from R's phangorn: members are nonadditive
# characters of three states, and every rule lets the dependent take all three states, so the
# complex must cost what its members cost unlinked, the sum of their Fitch lengths. Checked with
# the recoding compacted (the default) and with every combination enumerated ("xlinks &0").
# Needs R with ape and phangorn (Debian: r-cran-phangorn); the tests themselves do not.
# Run from the repository's top folder:
#     Rscript tests/oracle/make_complex_unrestricted.R
# It writes tests/oracle/complex_unrestricted/*.dat and tests/oracle/complex_unrestricted.tsv.
suppressMessages({ library(ape); library(phangorn) })
out_dir <- file.path("tests", "oracle", "complex_unrestricted")
dir.create(out_dir, showWarnings = FALSE)
rules <- c("0:1 < 1 0 1 2 >", "0:0 < 1 0 1 2 > < 2 0 1 2 >", "0:2 < 1 0 1 2 > ; xlinks 1:0 < 2 0 1 2 >")
set.seed(7171)
rows <- list()
for (case in 0:5) {
  ntax <- sample(6:9, 1)
  nmem <- if (case %% 3 == 0) 2 else 3
  rule <- rules[case %% 3 + 1]
  repeat {  # every member shows all three states, so that a rule may name them
    cells <- matrix(sample(c("0", "1", "2"), ntax * nmem, replace = TRUE), ntax)
    if (all(apply(cells, 2, function(col) all(c("0", "1", "2") %in% col)))) break
  }
  cells[sample(length(cells), 1)] <- "?"
  name <- sprintf("free%02d.dat", case)
  lines <- c("xread", sprintf("%d %d", nmem, ntax),
             sprintf("t%d %s", 0:(ntax - 1), apply(cells, 1, paste, collapse = "")), ";")
  writeLines(lines, file.path(out_dir, name))
  data <- cells
  rownames(data) <- sprintf("t%d", 0:(ntax - 1))
  dat <- phyDat(data, type = "USER", levels = c("0", "1", "2"), ambiguity = "?")
  for (k in 1:3) {
    tr <- rtree(ntax, tip.label = sprintf("t%d", 0:(ntax - 1)))
    tr$edge.length <- NULL
    len <- parsimony(tr, dat, method = "fitch")
    nw <- gsub(";", "", gsub(",", " ", write.tree(tr)))
    rows[[length(rows) + 1]] <- data.frame(case = name, tree = nw, length = len, rule = rule)
  }
}
tab <- do.call(rbind, rows)
con <- file(file.path("tests", "oracle", "complex_unrestricted.tsv"), "w")
writeLines("# case\ttree\tphangorn fitch length (sum over the members)\trule", con)
write.table(tab, con, sep = "\t", quote = FALSE, row.names = FALSE, col.names = FALSE)
close(con)
