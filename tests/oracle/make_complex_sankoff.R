# Lengths of complexes of linked characters whose costs do not depend on the root, from R's
# phangorn: the recoded states and their costs are read from the program ("vlinks !" and
# "vlinks ="), each terminal may take the recoded states whose members all fit its cells ("?"
# fits any state), and sankoff() scores the complex on fixed trees as one character of those
# states. The length of each tree (one complex, no other character) must equal "length".
# Needs R with ape and phangorn (Debian: r-cran-phangorn); the tests themselves do not.
# Run from the repository's top folder with the program built:
#     Rscript tests/oracle/make_complex_sankoff.R build/zem
# It writes tests/oracle/complex_sankoff/*.dat and tests/oracle/complex_sankoff.tsv.
suppressMessages({ library(ape); library(phangorn) })
args <- commandArgs(trailingOnly = TRUE)
zem <- normalizePath(if (length(args)) args[1] else "build/zem")
out_dir <- file.path("tests", "oracle", "complex_sankoff")
dir.create(out_dir, showWarnings = FALSE)
# Rules of two members, and of three (every member linked).
rules2 <- c("0:1 <+1 1 0 >", "0:0 <+1 1 1 >")
rules3 <- c("0:1 <+1 1 0 > <+2 2 1 >", "0:0 <+1 1 1 > <+1 2 2 >")
set.seed(6363)
rows <- list()
for (case in 0:11) {
  ntax <- sample(5:8, 1)
  nmem <- if (case %% 2) 3 else 2
  rule <- if (nmem == 3) rules3[case %/% 2 %% 2 + 1] else rules2[case %/% 2 %% 2 + 1]
  cells <- matrix(sample(c("0", "1", "2"), ntax * nmem, replace = TRUE), ntax)
  cells[sample(length(cells), 1)] <- "?"
  name <- sprintf("sym%02d.dat", case)
  lines <- c("xread", sprintf("%d %d", nmem, ntax),
             sprintf("t%d %s", 0:(ntax - 1), apply(cells, 1, paste, collapse = "")), ";")
  writeLines(lines, file.path(out_dir, name))
  text <- suppressWarnings(system2(zem, c("bground", shQuote(sprintf(
    "log stdout; xlinks=3; proc %s; xlinks %s; vlinks =; vlinks !; zzz;",
    file.path(out_dir, name), rule))), stdout = TRUE, stderr = FALSE, stdin = "/dev/null"))
  at <- grep("^from\\\\to", text)
  states <- grep("^State ", text)
  if (length(at) != 1) {  # a rule naming a state the data lack is refused
    unlink(file.path(out_dir, name))
    next
  }
  S <- length(strsplit(trimws(text[at]), " +")[[1]]) - 1
  costs <- t(sapply(text[at + 1:S], function(l) as.numeric(strsplit(trimws(l), " +")[[1]][-1])))
  rec <- t(sapply(text[states + 1:S], function(l) strsplit(trimws(l), " +")[[1]][-1]))
  dimnames(costs) <- NULL
  if (ncol(rec) != nmem) stop(name, ": ", ncol(rec), " columns")
  if (!isSymmetric(costs)) stop("costs of ", name, " depend on the direction")
  # Each terminal's compatible recoded states, one code per distinct set.
  fit <- t(sapply(1:ntax, function(i) sapply(1:S, function(s)
    all(cells[i, ] == "?" | cells[i, ] == rec[s, ]))))
  keys <- apply(fit, 1, function(f) paste(which(f) - 1, collapse = "_"))
  contrast <- unique(fit) * 1
  rownames(contrast) <- unique(keys)
  colnames(contrast) <- as.character(0:(S - 1))
  data <- matrix(keys, ncol = 1, dimnames = list(sprintf("t%d", 0:(ntax - 1)), NULL))
  dat <- suppressWarnings(
    phyDat(data, type = "USER", levels = as.character(0:(S - 1)), contrast = contrast))
  if (any(rowSums(fit) == 0)) {  # a terminal that breaks the rules: no length
    unlink(file.path(out_dir, name))
    next
  }
  for (k in 1:3) {
    tr <- rtree(ntax, tip.label = sprintf("t%d", 0:(ntax - 1)))
    tr$edge.length <- NULL
    len <- suppressWarnings(sankoff(tr, dat, cost = costs))
    nw <- gsub(";", "", gsub(",", " ", write.tree(tr)))
    rows[[length(rows) + 1]] <- data.frame(case = name, tree = nw, length = len, rule = rule)
  }
}
tab <- do.call(rbind, rows)
con <- file(file.path("tests", "oracle", "complex_sankoff.tsv"), "w")
writeLines("# case\ttree\tphangorn sankoff length\trule", con)
write.table(tab, con, sep = "\t", quote = FALSE, row.names = FALSE, col.names = FALSE)
close(con)
