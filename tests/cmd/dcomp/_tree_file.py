# The trees of a file saved with "tsave *" (taxon numbers) as nested lists: a node is a taxon
# number or the list of its children. Shared by the oracle tests of this folder.


def parse(s, i):
    # Returns (node, next index).
    while s[i] == " ":
        i += 1
    if s[i] == "(":
        kids, i = [], i + 1
        while True:
            while s[i] == " ":
                i += 1
            if s[i] == ")":
                return kids, i + 1
            kid, i = parse(s, i)
            kids.append(kid)
    j = i
    while s[j].isdigit():
        j += 1
    return int(s[i:j]), j


def read_trees(path):
    text = open(path).read()
    body = text.split("\n", 1)[1].rsplit("proc-;", 1)[0]
    trees = []
    for tree in body.replace(";", "*").split("*"):
        tree = tree.strip()
        if tree:
            trees.append(parse(tree, 0)[0])
    return trees
