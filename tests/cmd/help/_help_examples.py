#!/usr/bin/env python3
"""Runs every example of every help text, each as it is written, and says which did not run.

The texts come from the program itself ("help*"). An example is a line of a text, indented
from the text's margin, that begins with the name of a command and holds a command that can
be typed as it stands: its command part (the text before a description set off by two blanks
after the last ";") has no placeholder (a word in capitals such as N or DATA1, "xxx", "...",
or one of the placeholder words below), except inside a block headed "Example" or
"Examples", whose command lines are all examples. A command that goes on over several lines
(a matrix, a loop up to its "stop", a nested definition) is taken whole. Examples on
consecutive lines form one group and run in order, as a sequence of commands; a line of prose
or an empty line ends the group. A command quoted within a sentence after "e.g." is an
example, a group of its own. A line that begins with "zem " is a command line of the shell,
and runs there.

Each group runs in a background ZEM, in the scratch folder of its text, after the set-up of
its text (below: the data and files the examples name, made by this script), with the
macro language on when the text says the examples need it. The groups share one ZEM run,
the set-up read again before each group, so that each starts afresh; an error ends a run,
and the groups after the failing one then run in a new ZEM. The examples of parallel jobs
("pzem", "slaveget") share a run of their own: a master started by MPI's launcher with a
pool of tasks. A file that a text gives in full ('Example (in file "down.run"):') is made
in the folder of its text. A group fails when ZEM ends it with
an error whose message its text does not quote (an error the text announces is what the
example shows), when ZEM crashes, or when the run takes more than its time limit. The
output lists, for every text with examples, how many groups and examples ran, and each
failure with ZEM's message.

Usage: _help_examples.py ZEM [TEXT...]   (with texts named, only those run, for debugging)
       _help_examples.py ZEM --list       (the groups of examples found, without running them)
HELP_EXAMPLES_DEBUG=1 prints what ZEM printed; HELP_EXAMPLES_TIMES=1 the CPU time of each run.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

ZEM = os.path.abspath(sys.argv[1])
ONLY = set(sys.argv[2:])
HERE = os.path.dirname(os.path.abspath(__file__))
LIMIT = 180  # seconds for one run of ZEM (against a hang: a loaded machine slows runs many times)

# Words that stand for what the user types, in syntax lines.
PLACEHOLDER_WORDS = {"xxx", "yyy", "options", "defs", "name", "varname", "commands",
                     "instructions", "pattern", "rayname", "actions", "condition", "hosts",
                     "opts", "drawing", "name1", "name2"}
# Words that end a command begun on an earlier line (loops and iterators).
BLOCK_ENDS = {"stop", "end", "endloop", "endrecs", "endtrav", "endcomb", "xend"}


# The keys a user would type at the questions of the examples ("dcomp" asks about the
# differences it finds): yes to every one.
KEYS = b"y" * 4000


# The texts whose examples begin parallel jobs: they run, in this order, in one master
# started by MPI's launcher with a pool of this many tasks (MPI cannot spawn them in a run of
# its own). "pzem" goes last: after its job begun within a task, the pool gives fewer
# members to later jobs.
MPI_POOLS = {"slaveget": 4, "pzem": 4}


def run_zem(args, cwd, timeout=LIMIT, pool=0):
    command = [ZEM, "bground", args]
    if pool:
        command = ["mpiexec", "-n", "1"] + command + [":", "-n", str(pool), ZEM,
                                                       "mpi_slaveproc"]
    # A run that hangs is stopped: MPI's launcher is asked to end (it then ends the tasks it
    # started, each in a session of its own), then killed with its process group.
    # The transport under MPICH warns on the standard output when the machine is busy.
    p = subprocess.Popen(command, cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, start_new_session=True,
                         env=dict(os.environ, UCX_LOG_LEVEL="error"))
    try:
        out, _ = p.communicate(KEYS, timeout=timeout)
        return p.returncode, out.decode("latin-1")
    except subprocess.TimeoutExpired:
        p.terminate()
        try:
            out, _ = p.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            out = b""
        try:
            os.killpg(p.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        p.wait()
        return None, out.decode("latin-1") if out else ""


def help_texts():
    """The texts of every command, as {name: [lines]}, from "help*"."""
    status, out = run_zem("log stdout; help*; zzz;", tempfile.gettempdir())
    texts, cur = {}, None
    for line in out.split("\n"):
        if re.fullmatch(r"[A-Z][A-Z0-9]*", line):
            cur = texts.setdefault(line.lower(), [])
        elif cur is not None and line.startswith("    "):
            cur.append(line[4:].rstrip(" "))
        elif cur is not None and line.strip() == "":
            cur.append("")
    return texts


def command_names(texts):
    return set(texts)


def has_placeholder(cmd):
    if "..." in cmd:
        return True
    for w in re.split(r"[\s/\[\](){}=<>:;,!&*+|\\^~-]+", cmd):
        if w in PLACEHOLDER_WORDS:
            return True
        if re.fullmatch(r"[A-Z]+[0-9n]*", w):
            return True
    return False


def first_word(text):
    m = re.match(r"[a-z]+", text)
    return m.group(0) if m else ""


def is_command(word, names):
    """Whether a word names a command: in full, or by a beginning of three letters or more."""
    return word in names or (len(word) >= 3 and any(n.startswith(word) for n in names))


def split_description(line, names):
    """The command part of an example line and the column of its description (or None)."""
    start = len(line) - len(line.lstrip())
    cmd_end, desc_col = len(line.rstrip()), None
    pos = start
    while True:
        m = re.compile(r";( {2,})(\S)").search(line, pos)
        if not m:
            break
        rest = line[m.start(2):]
        w = first_word(rest)
        if (is_command(w, names) and ";" in rest) or rest.strip() in BLOCK_ENDS:
            pos = m.end(1)
            continue
        cmd_end, desc_col = m.start() + 1, m.start(2)
        break
    return line[start:cmd_end].rstrip(), desc_col


def complete(cmd):
    """Whether a command (or sequence) has ended: at ";", at the word that ends a block, or
    (a drawing of "cstree" given on one line) at the empty line "!!" ends it with."""
    c = cmd.rstrip()
    return c.endswith(";") or c.split()[-1] in BLOCK_ENDS or \
        (first_word(c) == "cstree" and c.endswith("!!"))


def extract(lines, names, files=None):
    """The groups of examples of one text: lists of (line number, command). The files that
    the text gives in full ("in file ...") go into files."""
    if files is None:
        files = {}
    groups, group = [], None
    in_block, block_indent = False, 0
    i, prev_desc, prev_indent = 0, None, 0
    while i < len(lines):
        line = lines[i]
        text = line.lstrip()
        indent = len(line) - len(text)
        # The text of a file that the examples use, or what a command prints: not examples.
        infile = re.search(r'\(in file "([^"]+)"\):$', text)
        if infile or re.search(r"(\bwrites|\bprints:|\blists as)$", text):
            j = i + 1
            while j < len(lines) and lines[j].strip() and \
                    len(lines[j]) - len(lines[j].lstrip()) > indent:
                j += 1
            if infile:
                files[infile.group(1)] = "\n".join(l.strip() for l in lines[i + 1:j]) + "\n"
            group, prev_desc, in_block = None, None, False
            i = j
            continue
        # An example given within a sentence, in quotes: "..., e.g. "lquote = [ ;"."
        # (or begun on the next line)
        joined = text + " " + (lines[i + 1].strip() if i + 1 < len(lines) else "")
        for m in re.finditer(r'\be\.g\.,? "([^"]+)"', joined):
            quoted = m.group(1)
            if m.start() < len(text) and is_command(first_word(quoted), names) and complete(quoted) and \
                    not has_placeholder(quoted):
                groups.append([(i, quoted)])
        # "and then:" introduces the command that uses a file given in full above.
        head = re.match(r"(?:(?:Examples?|EXAMPLES?)\b[^:]*:?|and then:)\s*(.*)$", text)
        opens = head or re.search(r"\b(Examples?:|e\.g\.)$", text)
        if opens:
            in_block, block_indent = True, indent
            rest = head.group(1) if head else ""
            if rest and (is_command(first_word(rest), names) or rest.startswith("zem ")):
                line = " " * (indent + len(text) - len(rest)) + rest
                text, indent = rest, len(line) - len(rest)
            else:
                group, prev_desc = None, None
                i += 1
                continue
        elif in_block and (not text or indent <= block_indent):
            in_block = False
        if prev_desc is not None and text and indent > prev_indent:
            i += 1  # the description goes on
            continue
        word = first_word(text)
        # A line that goes on with a sentence above it is no example, whatever its first word.
        above = lines[i - 1].rstrip() if i > 0 else ""
        prose_above = group is None and not in_block and above.strip() and \
            len(above) - len(above.lstrip()) <= indent and above[-1] not in ":."
        if indent < 1 or prose_above or not (is_command(word, names) or text.startswith("zem ")):
            group, prev_desc = None, None
            i += 1
            continue
        first = i
        cmd, desc = split_description(line, names)
        # A command without its end goes on over the lines that follow: within an example
        # block every line up to its end, elsewhere the lines set deeper; a line set deeper
        # after a whole command (with no description) goes on with it too, as does the word
        # that ends a loop.
        while desc is None and not text.startswith("zem ") and i + 1 < len(lines):
            nxt = lines[i + 1]
            ntext = nxt.lstrip()
            nindent = len(nxt) - len(ntext)
            if not ntext:
                break
            deeper = nindent > indent or ntext.split()[0] in BLOCK_ENDS
            if not deeper and (complete(cmd) or not in_block):
                break
            part, desc = split_description(nxt, names)
            cmd += "\n" + part
            i += 1
        if not text.startswith("zem ") and not in_block and (
                not complete(cmd) or has_placeholder(cmd)):
            group, prev_desc = None, None
            i += 1
            continue
        if group is None:
            group = []
            groups.append(group)
        group.append((first, cmd))
        prev_desc, prev_indent = desc, indent
        i += 1
    return groups


# The data of the examples: "mydata.tnt", in the scratch folder of every text, read before
# each group unless the text has a set-up of its own (SETUPS). It is made here: 24 taxa,
# a block of 21 discrete characters (up to four states, some cells polymorphic or missing)
# and a block of 100 nucleotides, evolved at random (a fixed seed) along a tree, with names
# for the first characters and ten trees (the tree they evolved on and nine others).
TAXA = ["Outgroup", "Alpha", "Beta", "Gamma", "Delta", "Epsilon", "Zeta", "Eta", "Theta",
        "Iota", "Kappa", "Lambda", "Mu", "Nu", "Xi", "Omicron", "Pi", "Rho", "Sigma", "Tau",
        "Upsilon", "Phi", "Chi", "Psi"]


def random_tree(rng, taxa):
    """A random rooted tree (nested lists), the first taxon outside the rest."""
    nodes = [[t] for t in taxa[1:]]
    while len(nodes) > 1:
        a = nodes.pop(rng.randrange(len(nodes)))
        b = nodes.pop(rng.randrange(len(nodes)))
        nodes.append([a, b])
    return [[taxa[0]], nodes[0]]


def newick(tree):
    return tree[0] if len(tree) == 1 and isinstance(tree[0], str) else \
        "(" + " ".join(newick(t) for t in tree) + ")"


def evolve(rng, tree, nchars, nstates, rate):
    """States of the leaves of the tree for nchars characters."""
    leaves = {}

    def down(node, states):
        states = [s if rng.random() > rate else rng.randrange(nstates[c])
                  for c, s in enumerate(states)]
        if len(node) == 1 and isinstance(node[0], str):
            leaves[node[0]] = states
        else:
            for child in node:
                down(child, states)

    down(tree, [0] * nchars)
    return leaves


def examples_data():
    import random
    rng = random.Random(7)
    tree = random_tree(rng, TAXA)
    morpho_states = [3, 2, 2, 3, 2, 4] + [rng.choice([2, 3, 4]) for _ in range(15)]
    morpho = evolve(rng, tree, 21, morpho_states, 0.12)
    dna = evolve(rng, tree, 100, [4] * 100, 0.08)
    out = ["nstates 8;", "xread 'the examples of the help texts'", "121 24", "&[num /morpho]"]
    for k, t in enumerate(TAXA):
        cells = [str(s) for s in morpho[t]]
        if k % 5 == 2:
            cells[7 + k % 9] = "?"
        if k % 7 == 3:
            cells[12] = "[01]"
        out.append("%-10s %s" % (t, "".join(cells)))
    out.append("&[dna /coi]")
    for t in TAXA:
        out.append("%-10s %s" % (t, "".join("ACGT"[s] for s in dna[t])))
    out.append(";")
    out.append("cnames {0 color red green blue; {1 size small large; {2 wings absent present;"
               " {3 legs none two four; {4 tail short long; ;")
    # The other trees: the first with one more pair of taxa swapped in each.
    trees = [newick(tree)]
    for _ in range(9):
        a, b = rng.sample(TAXA[1:], 2)
        trees.append(re.sub(r"\b(%s|%s)\b" % (a, b), lambda m: b if m.group(0) == a else a,
                            trees[-1]))
    out.append("tread " + "\n  *".join(trees) + ";")
    out.append("proc/;")
    return "\n".join(out) + "\n"


def matrix(title, rows, extra=""):
    """An "xread" of rows {taxon: cells}, then extra commands and "proc/;"."""
    nchars = len(next(iter(rows.values())).replace("[", "").replace("]", "")) - \
        sum(len(c) - 1 for c in re.findall(r"\[[^]]*\]", next(iter(rows.values()))))
    out = ["xread '%s'" % title, "%d %d" % (nchars, len(rows))]
    out += ["%-12s %s" % (t, c) for t, c in rows.items()]
    return "\n".join(out) + "\n;\n" + extra + "proc/;\n"


def trees_of(rng, taxa, n):
    return "tread " + "\n  *".join(newick(random_tree(rng, taxa)) for _ in range(n)) + ";\n"


def fixtures():
    """The files and set-up commands of the texts whose examples need data of their own."""
    import random
    rng = random.Random(11)
    out = {}
    # "forfiles": two tree files for the data.
    out["forfiles"] = ({"first.tre": trees_of(rng, TAXA, 1), "second.tre": trees_of(rng, TAXA, 2)},
                       "proc mydata.tnt;")
    # "hifile": the text files its examples read.
    out["hifile"] = ({"taxa.txt": "Alpha Beta Gamma\nDelta\n",
                      "data.txt": "a table of lengths\nmeasured\nin mm\nLength 12.5\n"},
                     "proc mydata.tnt;")
    # "dcomp": two versions of a data set (names for every character and state, as the
    # command needs), the newer with a taxon more, cells changed and a tree of its own.
    names = "cnames {0 eyes small large; {1 fins absent present; {2 scales smooth rough;\n" \
        " {3 colour pale dark; {4 teeth few many; {5 spine straight curved; ;\n"
    old_rows = {"Fish_a": "000000", "Fish_b": "011000", "Fish_c": "111010",
                "Fish_d": "110011", "Fish_e": "111111", "Fish_f": "011101"}
    new_rows = dict(old_rows, Fish_c="111110", Fish_f="011100", Fish_g="111011")
    v1 = matrix("older", old_rows, names +
                "tread (Fish_a (Fish_b (Fish_c (Fish_d (Fish_e Fish_f)))));\n")
    v2 = matrix("newer", new_rows, names +
                "tread (Fish_a (Fish_b ((Fish_c Fish_g) (Fish_d (Fish_e Fish_f)))));\n")
    out["dcomp"] = ({"v1.tnt": v1, "v2.tnt": v2, "a.tnt": v2, "b.tnt": v1}, "")
    # Landmarks: seven skulls of apes, eight landmarks, as four 2-D configurations (each
    # the first moved a little), with a tree.
    apes = {"Gorf001": "5,193 53,-27 0,0 0,33 -2,105 18,176 72,114 92,38",
            "Gorf002": "51,191 55,-31 0,0 0,33 25,106 56,171 98,105 99,15",
            "Gorm031": "53,220 46,-35 0,0 0,37 12,122 58,204 93,117 103,28",
            "Panf060": "21,156 47,-23 0,0 0,32 12,87 31,133 66,92 83,20",
            "Panm086": "25,179 43,-21 0,0 0,34 14,101 40,150 75,104 90,31",
            "Pongf114": "45,150 43,-31 0,0 0,29 13,90 48,126 74,80 91,19",
            "Pongm138": "68,190 49,-45 0,0 0,26 25,106 68,151 84,80 100,14"}
    rows = []
    for k, (t, pts) in enumerate(apes.items()):
        confs = []
        for c in range(4):
            moved = []
            for j, pt in enumerate(pts.split()):
                x, y = (int(v) for v in pt.split(","))
                moved.append("%d,%d" % (x + (c * (j + k)) % 5, y - (c * (2 * j + k)) % 7))
            confs.append(" ".join(moved))
        rows.append("%-9s %s" % (t, " | ".join(confs)))
    lm = "xread 'apes, four configurations'\n4 7\n&[landmark 2d]\n" + "\n".join(rows) + \
        "\n;\ntread (Gorf001 ((Gorf002 Gorm031) ((Panf060 Panm086) (Pongf114 Pongm138))));\n" \
        "proc/;\n"
    for name in ("lmark", "lmbox", "lmrealign"):
        out[name] = ({"apes.tnt": lm}, "proc apes.tnt;")
    # "matchtax": larvae and adults described apart: tree 0 holds the larvae, tree 1 the
    # adults, both the taxa known at both stages.
    both = ["Shared_%d" % i for i in range(1, 7)]
    larvae, adults = ["L1", "L2", "L3"], ["A1", "A2", "A3", "A4", "A5"]
    rows = {t: "".join(str((i * 7 + j * 3) % 2) for j in range(6))
            for i, t in enumerate(both + larvae + adults)}
    out["matchtax"] = ({"stages.tnt": matrix("stages", rows, "tread (Shared_1 (Shared_2 ((L1 "
                        "Shared_3) (L2 (Shared_4 (L3 (Shared_5 Shared_6)))))))\n *(Shared_1 "
                        "(Shared_2 ((A2 Shared_3) (A1 (Shared_4 ((A5 A3) (A4 (Shared_5 "
                        "Shared_6))))))));\n")}, "proc stages.tnt;")
    # "taxonomy": birds and mammals whose names carry their categories, ten trees.
    # (names of 31 letters at most: genus and species abridged)
    kinds = ["P_dom@Aves_Passerif_Passeridae", "P_mon@Aves_Passerif_Passeridae",
             "T_mer@Aves_Passerif_Turdidae", "T_pil@Aves_Passerif_Turdidae",
             "A_pla@Aves_Anserif_Anatidae", "A_ans@Aves_Anserif_Anatidae",
             "F_per@Aves_Falconif_Falconidae", "F_tin@Aves_Falconif_Falconidae",
             "H_sap@Mammalia_Prim_Hominidae", "P_tro@Mammalia_Prim_Hominidae",
             "M_mul@Mammalia_Prim_Cercopidae", "C_lup@Mammalia_Carn_Canidae",
             "V_vul@Mammalia_Carn_Canidae", "F_cat@Mammalia_Carn_Felidae"]
    rows = {t: "".join(str((i * 5 + j * (j + 1) + (i // 4) * j) % 2) for j in range(12))
            for i, t in enumerate(kinds)}
    # The trees: the taxonomy itself (each category a group), taxa then swapped at random,
    # none in the first tree, one more pair in each later tree.
    nest = {}
    for k in kinds:
        node = nest
        for cat in k.split("@")[1].split("_"):
            node = node.setdefault(cat, {})
        node[k.split("@")[0]] = None

    def shape(node):
        parts = [k if v is None else shape(v) for k, v in node.items()]
        return parts[0] if len(parts) == 1 else "(" + " ".join(parts) + ")"

    base = shape(nest)
    short = [k.split("@")[0] for k in kinds]
    trees = []
    for t in range(10):
        tree = base
        for _ in range(t):
            a, b = rng.sample(short, 2)
            tree = tree.replace(a, "#").replace(b, a).replace("#", b)
        trees.append(tree)
    full = dict(zip(short, kinds))
    trees = [re.sub(r"[A-Z]_[a-z]+", lambda m: full[m.group(0)], t) for t in trees]
    birds = matrix("birds and mammals", rows, "tread " + "\n  *".join(trees) + ";\n")
    out["taxonomy"] = ({"birds.tnt": birds}, "")
    # Links ("xlinks", "vlinks", "lset"): the examples of those texts read it as
    # "mydata.tnt". Characters 0-3 are wings (absent, present), their colour and shape, and
    # a tail (short, long); every taxon fits every rule that the examples of "xlinks"
    # define, each on its own: colour, shape and tail are missing where the wings are
    # absent, the shape is seen only with blue wings, character 5 only where character 4
    # is in state 2 or 1 and character 3 can be 0, character 7 is 0 where character 6 is in
    # state 2 and character 0 or 4 in state 0. Characters 10-13 are four segments.
    links_rows = {"Outgroup": "0???2100000000", "Alpha": "0???2020010000",
                  "Beta": "0???1211100011", "Gamma": "10?00?0111111?",
                  "Delta": "10?1??1010111?", "Epsilon": "1110[12]?20011100",
                  "Zeta": "1111??01110011", "Eta": "11102?21001010",
                  "Theta": "10?01?11100110", "Iota": "0???2011011101"}
    links = "nstates 32;\n" + matrix("wings and tails", links_rows,
                                     "cnames {0 wings absent present; {1 wing_colour red blue;\n"
                                     " {2 wing_shape round square; {3 tail short long; ;\n"
                                     "tread (Outgroup ((Alpha Iota) (Beta ((Gamma Theta) (Delta"
                                     " (Epsilon (Zeta Eta)))))));\n")
    out["xlinks"] = ({"mydata.tnt": links}, "xlinks=4; proc mydata.tnt;")
    # "vlinks" and "lset" look at a complex of characters 0-4: the tail only with wings, and
    # character 4 inapplicable with a long tail.
    complexes = "xlinks=4; proc mydata.tnt; xlinks 0 : 0 < 1 - & 2 - & 3 - > 3 : 1 < 4 - > ;"
    out["vlinks"] = ({"mydata.tnt": links}, complexes)
    out["lset"] = ({"mydata.tnt": links}, complexes)
    # "smatrix": the same characters, named as structures and their parts by the example.
    out["smatrix"] = ({"mydata.tnt": links}, "proc mydata.tnt;")
    return out


SETUPS = fixtures()


def setup_for(name):
    files, commands = SETUPS.get(name, ({}, "proc mydata.tnt;"))
    return dict({"mydata.tnt": examples_data()}, **files), commands


def needs_macros(name, lines, texts):
    """Whether the examples of a text run with the macro language on: those of the macro
    commands (listed after "zzz", as in the command table), and those whose text says so."""
    order = list(texts)
    if order.index(name) > order.index("zzz"):
        return True
    return bool(re.search(r"macros? (language )?(must be |is )?on\b|macro language on\b",
                          " ".join(lines), re.I))


def reads_data(group):
    """Whether a group reads data of its own (a matrix after "xread", or a data file): it
    then starts with no data, as its text means it, not after the set-up."""
    text = "\n".join(cmd for _, cmd in group)
    return bool(re.search(r"\bxread\s+['0-9]|\bproc(edure)?\s+[^ ;]+\.tnt\b", text))


def run_batch(batch, root, pool):
    """Runs the groups of the texts of a batch in one ZEM (and more after a failure), each
    text in a scratch folder of its own; returns the failures as (text, group index, what).
    batch: a list of (name, lines, groups, files of the text, macros)."""
    runs, shell = [], []
    for name, lines, groups, text_files, macros in batch:
        folder = os.path.join(root, name)
        os.makedirs(folder)
        files, setup = setup_for(name)
        for fname, ftext in list(files.items()) + list(text_files.items()):
            with open(os.path.join(folder, fname), "w") as f:
                f.write(ftext)
        # Before each group: its text's folder, the macro language off (and on again for
        # the texts that need it: that also closes the files of "hifile" and forgets the
        # loops of the group before), no data, and the set-up.
        before = "cdir %s; macro-; %s" % (folder, "macro=; " if macros else "")
        for k, group in enumerate(groups):
            if group[0][1].startswith("zem "):
                shell.append((name, folder, k, group))
                continue
            n = len(runs)
            with open(os.path.join(folder, "_ex%d.run" % n), "w") as f:
                f.write("\n".join(cmd for _, cmd in group) + "\n")
            runs.append((name, lines, k, group, "%sxwipe; %s proc _ex%d.run; " % (
                before, "" if reads_data(group) else setup, n)))
    failures = []
    pending = list(range(len(runs)))
    while pending:
        # (a file: the command line of the program holds too little for them all)
        with open(os.path.join(root, "_all.run"), "w") as f:
            f.write("\n".join(runs[n][4] for n in pending) + "\n")
        status, out = run_zem("log stdout; proc %s/_all.run; zzz;" % root, root, pool=pool)
        if os.environ.get("HELP_EXAMPLES_DEBUG"):
            print(out)
        if status == 0:
            break
        # The group that was running when the run ended.
        started = re.findall(r"Reading from _ex(\d+)\.run", out)
        n = int(started[-1]) if started else pending[0]
        name, lines, k, group = runs[n][:4]
        tail = out[out.rfind("Reading from _ex%d.run" % n):]
        if status is None:
            failures.append((name, k, "did not end within %d seconds" % LIMIT))
        elif status == 255 and "\nError reading " in tail:
            # The message is the line before the one that names the file being read.
            said = [l.strip() for l in tail[:tail.find("\nError reading ")].split("\n")
                    if l.strip()]
            said = said[-1] if said else ""
            # An error that the example shows: its message is quoted by the group's
            # lines, or by the lines just before them, that introduce it.
            first = group[0][0]
            last = group[-1][0] + group[-1][1].count("\n")
            near = "\n".join(lines[max(0, first - 3):last + 3])
            if len(said) < 8 or said not in near:
                failures.append((name, k, "error: " + said))
        else:
            failures.append((name, k, "ended with status %s: %s" % (
                status, " / ".join(out.strip().split("\n")[-3:]))))
        pending = pending[pending.index(n) + 1:] if n in pending else pending[1:]
    for name, folder, k, group in shell:
        line = group[0][1].replace("zem ", '"$ZEM" ', 1).rstrip("& ")
        try:
            p = subprocess.run(["bash", "-c", line], cwd=folder, env=dict(os.environ, ZEM=ZEM),
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, timeout=LIMIT)
            if p.returncode != 0:
                failures.append((name, k, "the shell line ended with status %d" % p.returncode))
        except subprocess.TimeoutExpired:
            failures.append((name, k, "did not end within %d seconds" % LIMIT))
    return failures


def main():
    texts = help_texts()
    names = command_names(texts)
    root = tempfile.mkdtemp(prefix="zem_help_examples_")
    bad = 0
    try:
        # The texts run in one ZEM, but for those that need MPI's launcher, which share
        # another.
        found, alone, parallel = {}, [], []
        for name, lines in texts.items():
            if ONLY and name not in ONLY:
                continue
            text_files = {}
            groups = extract(lines, names, text_files)
            if not groups:
                continue
            found[name] = groups
            entry = (name, lines, groups, text_files, needs_macros(name, lines, texts))
            if name in MPI_POOLS:
                parallel.append(entry)
                parallel.sort(key=lambda e: list(MPI_POOLS).index(e[0]))
            else:
                alone.append(entry)
        batches = [(alone, 0)] if alone else []
        if parallel:
            batches.append((parallel, max(MPI_POOLS[e[0]] for e in parallel)))
        failures = []
        for i, (batch, pool) in enumerate(batches):
            began = os.times()
            failures += run_batch(batch, os.path.join(root, str(i)), pool)
            if os.environ.get("HELP_EXAMPLES_TIMES"):
                spent = os.times()
                print("%-40s %.2fs" % (" ".join(e[0] for e in batch), spent.children_user +
                      spent.children_system - began.children_user - began.children_system))
        for name, groups in found.items():
            print("%-12s %3d groups %3d examples" % (name, len(groups),
                                                   sum(len(g) for g in groups)))
            for text, k, what in failures:
                if text == name:
                    bad += 1
                    print("  FAILED: %s" % groups[k][0][1].replace("\n", " | "))
                    print("          %s" % what)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return 1 if bad else 0


if __name__ == "__main__":
    if len(sys.argv) > 2 and sys.argv[2] == "--list":
        texts = help_texts()
        names = command_names(texts)
        for name, lines in texts.items():
            for g in extract(lines, names):
                print("== %s" % name)
                for _, cmd in g:
                    print("   " + cmd.replace("\n", "\n   | "))
        sys.exit(0)
    sys.exit(main())
