# The number of unrooted binary trees the script library's numclads() must give, from ape's
# howmanytrees(n, rooted = FALSE), for 4 to 150 taxa; for tests/cmd/cscript/xlib_oracle.sh.
#   xlib_numclads.tsv: n, trees (17 significant digits).
# Run from the repository's top folder: Rscript tests/oracle/make_xlib_numclads_oracle.R
# (R and ape from Debian: apt-get install r-base-core r-cran-ape).
library(ape)
n <- 4:150
trees <- sapply(n, function(k) howmanytrees(k, rooted = FALSE))
write.table(data.frame(n = n, trees = sprintf("%.17g", trees)),
            "tests/oracle/xlib_numclads.tsv", sep = "\t", quote = FALSE, row.names = FALSE)
