# Log-likelihood of a complex whose rule restricts nothing, computed independently.
#
# The complex of characters 0 (two states) and 1 (three states), linked by a rule that allows
# character 1 every state, is mutual and has no joint changes, so its rate matrix is the
# Kronecker sum of its members' Mk matrices and its likelihood on a tree is the product of the
# members' Mk likelihoods. This script gives, for the tree and branch lengths of the test
# (ZEM's node numbers: taxa 0-7, root 8, internal nodes 9-14; the length of node n's branch
# 0.05 + 0.03 n), the sum of phangorn's Mk log-likelihoods (pml, model "ER", no optimization of
# edges) of the three characters of the matrix, written negated to complex_lik_phangorn.txt.
# The test cmd.links.xlik_phangorn (tests/cmd/links/xlik_phangorn.sh) compares ZEM's
# "fixlik" with it, with the complex and without links.
#
# To regenerate (r-cran-ape and r-cran-phangorn from Debian), from the repository's top folder:
#     Rscript tests/oracle/make_complex_lik.R
suppressMessages(library(phangorn))

taxa <- c("A", "B", "C", "D", "E", "F", "G", "H")
cells <- c("000", "011", "102", "112", "010", "121", "101", "002")
# the ancestor of each of ZEM's nodes 0-14 in the tree (A (B ((C D) ((E F) (G H))))); the root
# (8) has none
anc <- c(8, 9, 10, 10, 12, 12, 14, 14, NA, 8, 11, 9, 13, 11, 13)
nodes <- setdiff(0:14, 8)
tree <- list(edge = cbind(anc[nodes + 1] + 1, nodes + 1),
             edge.length = 0.05 + 0.03 * nodes,
             tip.label = taxa, Nnode = 7L)
class(tree) <- "phylo"
tree <- reorder(tree)

total <- 0
for (ch in 1:3) {
    states <- substr(cells, ch, ch)
    k <- max(as.integer(states)) + 1
    m <- matrix(states, ncol = 1, dimnames = list(taxa, NULL))
    dat <- phyDat(m, type = "USER", levels = as.character(0:(k - 1)))
    fit <- pml(tree, dat, model = "ER")
    total <- total + fit$logLik
}
out <- file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))),
                 "complex_lik_phangorn.txt")
writeLines(sprintf("%.10f", -total), out)
