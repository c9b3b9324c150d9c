# Best matches of unmatched taxa in a comparison of two data sets: the taxon names of
# Dikow2009 (corpus/morpho) split into two files that share only their first taxon; for every
# pair of unmatched names the similarity is 1 - d / (length of the longer name), d the edit
# distance ignoring case (adist); mutual best partners (the first of equally good ones) of
# similarity 0.3333 or more are listed as "dcomp" prints them.
# Usage: Rscript tests/oracle/make_dcomp_names_oracle.R /work/shared/data
args <- commandArgs(trailingOnly = TRUE)
root <- if (length(args)) args[1] else "/work/shared/data"
here <- "tests/oracle"
lines <- readLines(file.path(root, "corpus/morpho/Dikow2009.nex"))
start <- grep("MATRIX", lines)[1] + 1
taxa <- character(0)
for (k in start:length(lines)) {
    if (grepl(";", lines[k])) break
    w <- strsplit(trimws(lines[k]), "[[:space:]]+")[[1]][1]
    if (!is.na(w) && nchar(w)) taxa <- c(taxa, w)
}
a <- c(taxa[1], taxa[seq(2, 61, by = 2)])
b <- c(taxa[1], taxa[seq(3, 61, by = 2)])
write_file <- function(path, names, title) {
    out <- c("xread", sprintf("'%s'", title), sprintf("1 %d", length(names)),
             sprintf("%s 0", names), ";", "cnames {0 c0 a b; ;", "proc/;")
    writeLines(out, path)
}
write_file(file.path(here, "dcomp_names_a.dat"), a, "Dikow2009 taxon names, odd rows")
write_file(file.path(here, "dcomp_names_b.dat"), b, "Dikow2009 taxon names, even rows")
ua <- a[-1]
ub <- b[-1]
d <- adist(ua, ub, ignore.case = TRUE)
sim <- 1 - d / outer(nchar(ua), nchar(ub), pmax)
best_a <- apply(sim, 1, which.max)
best_b <- apply(sim, 2, which.max)
out <- c("", "Best matches for unmatched taxa:")
for (i in seq_along(ua)) {
    j <- best_a[i]
    if (best_b[j] != i || sim[i, j] < 0.3333) next
    out <- c(out, "", sprintf("   %s (%d of dcomp_names_a, similarity=%.3f): ", ua[i], i, sim[i, j]),
             sprintf("        %s (%d of dcomp_names_b)", ub[j], j))
}
writeLines(out, file.path(here, "dcomp_names_best.txt"))
