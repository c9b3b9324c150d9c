# The named expressions of the macro language and their twins in the script library give the
# same values on the same data and trees: every name that both languages have, with the same
# arguments, on plain data with continuous, additive and Sankoff characters, groups and three
# trees; binary data with a polytomy (soft scores, likelihoods, flip distances); sequences;
# a tree lacking taxa (its homoplasy is above the minima of the taxa it holds); auto-weighted
# optimization;
# landmarks (with a point weight and a character weight of 2; the largest state of a
# configuration is its last point); mixed data of a continuous
# character, two landmark configurations with missing points and discrete characters in three
# blocks, as they stand, with an inactive taxon and character, under implied weighting and
# under extended implied weighting with a weighting set; a complex of linked characters, also
# under implied weighting (a member scored alone counts the complex afresh each time); a set
# of ambiguous homology; the ten values of a stability run; arrays of numbers; a taxonomy;
# taxon matching; and a comparison of two data sets. Each case runs the macro expression and
# then a script with the function, so both see the same state. Each row: the data, the name and
# arguments, the macro value, the script value (six significant digits shown; compared at 1e-6
# relative) and "same". Names defined with different conventions are set alike in the case:
# the script's nucsize() counts the members, the expression the members minus 1; list-producing
# names compare the cells they fill (as sets when the name ends in "~": the two languages list
# the terminals of a group in different orders). "isinhgroup" needs parallel mode and is left out;
# the totals of "maxsteps" with sets of ambiguous homology are defined differently (the script
# adds the complexes' base steps to the maximum too) and are compared only for the minimum.
export LC_ALL=C
mac="" keys=""
ncase=0
mcase() {  # one macro case; an error in it goes on with the next one
    ncase=$((ncase + 1))
    mac+="label c$ncase; goto [ _twins.run c$((ncase + 1)); $1 goto ];"$'\n'
}
cfile() {  # cfile KEY BODY: the script of one case, run right after its macro twin
    printf '#include "library_x.h"\ndouble d[64]; int n[64];\nvoid main() {\n  int i;\n  %s\n%s}\n' "${cdecl:-}" "$2" >"_tw_$1.c"
    mcase "runc _tw_$1.c;"
}
nkey=0
tw() {  # tw NAME "MACRO EXPRESSION" "C EXPRESSION": one value
    nkey=$((nkey + 1)); keys+="$1 "
    mcase "set x $2; quote ROWM k$nkey 'x';"
    cfile "k$nkey" "  printf(\"ROWC k$nkey %.10g\\n\", (double) ($3));"
}
tl() {  # tl NAME "MACRO COMMAND filling v" "C STATEMENT filling d or n" CELLS: a list
    nkey=$((nkey + 1)); keys+="$1 "
    local q="" p="" i
    for ((i = 0; i < $4; i++)); do q+=" 'v[$i]'"; p+=" %.10g"; done
    local args=""
    for ((i = 0; i < $4; i++)); do args+=", (double) L[$i]"; done
    mcase "set * v 0; $2; quote ROWM k$nkey$q;"
    cfile "k$nkey" "  $3; for (i = 0; i < 64; i++) if (!d[i]) d[i] = n[i];
  printf(\"ROWC k$nkey$p\\n\"${args//L/d});"
}
session() {  # session TITLE SETUP
    printf '%slabel c%d;\nquit;\n' "$mac" $((ncase + 1)) >_twins.run
    "$ZEM" "log stdout; macro=; macfloat 10; report-; var: x v[64]; $2 proc _twins.run;" </dev/null 2>/dev/null | tr "\r" "\n" | sed "s/^ *//" >_twins.log
    awk -v title="$1" -v keys="$keys" '
        /^ROW[MC] / { w = $2; side = $1; $1 = $2 = ""; v = substr($0, 3); if (side == "ROWM") m[w] = v; else c[w] = v }
        function short(t,   u, q, i) {  # the values to six significant digits
            q = split(t, u, " "); t = ""
            for (i = 1; i <= q; i++) t = t (i > 1 ? " " : "") sprintf("%.6g", u[i])
            return t }
        function sorted(t,   u, q, i, j, x) {  # the values of t in increasing order
            q = split(t, u, " ")
            for (i = 2; i <= q; i++) for (j = i; j > 1 && u[j - 1] + 0 > u[j] + 0; j--) {
                x = u[j]; u[j] = u[j - 1]; u[j - 1] = x }
            t = u[1]; for (i = 2; i <= q; i++) t = t " " u[i]
            return t }
        END { n = split(keys, k, " ")
              for (i = 1; i <= n; i++) {
                  a = m["k" i]; b = c["k" i]
                  if (k[i] ~ /~$/) { a = sorted(a); b = sorted(b) }
                  same = a != "" && split(a, x, " ") == split(b, y, " ")
                  for (j = 1; same && j in x; j++) {
                      d = x[j] - y[j]; s = x[j] < 0 ? -x[j] : x[j]; if (s < 1) s = 1
                      if (d == 4294967296 || d == -4294967296) d = 0  # a set of all 32 states
                      same = d <= 1e-6 * s && -d <= 1e-6 * s }
                  printf "%-9s %-20s %-32s %-32s %s\n", title, k[i], short(a), short(b),
                         same ? "same" : "DIFFER" } }' _twins.log
    grep -E "^Error reading|^C-script" _twins.log | sort -u
    mac="" keys="" ncase=0 nkey=0 cdecl=""
}

tw anc:0,7 "anc[0 7]" "anc(0, 7)"
tw anc:0,6 "anc[0 6]" "anc(0, 6)"
tw comnod:0,1,2 "comnod[0 1 2]" "comnod(0, 1, 2)"
tw distnode:0,1,4 "distnode[0 1 4]" "distnode(0, 1, 4)"
tw eqgroup:0,9,2 "eqgroup[0 9 2]" "eqgroup(0, 9, 2)"
tw eqtrees:0,1 "eqtrees[0 1]" "eqtrees(0, 1)"
tw firstdes:0,7 "firstdes[0 7]" "firstdes(0, 7)"
tw gcomp:0,9,1,7 "gcomp[0 9 1 7]" "gcomp(0, 9, 1, 7)"
tw getarep:0,8 "getarep[0 8]" "getarep(0, 8)"
tw isanc:0,7,9 "isanc[0 7 9]" "isanc(0, 7, 9)"
tw isintree:2,4 "isintree[2 4]" "isintree(2, 4)"
tw ismono:0,4,5 "ismono[0 4 5]" "ismono(0, 4, 5)"
tw nnodes:1 "nnodes[1]" "nnodes(1)"
tw nodfork:1,6 "nodfork[1 6]" "nodfork(1, 6)"
tw numdes:0,8 "numdes[0 8]" "numdes(0, 8)"
tw sister:0,8 "sister[0 8]" "sister(0, 8)"
tw simgroup:0,9,1 "simgroup[0 9 1]" "simgroup(0, 9, 1)"
tw tnodes:1 "tnodes[1]" "tnodes(1)"
tw tsize:2 "tsize[2]" "tsize(2)"
tw blockstart:2 "blockstart[2]" "blockstart(2)"
tw blockend:1 "blockend[1]" "blockend(1)"
tw isact:2 "isact[2]" "isact(2)"
tw isadd:3 "isadd[3]" "isadd(3)"
tw iscont:0 "iscont[0]" "iscont(0)"
tw isinfo:6 "isinfo[6]" "isinfo(6)"
tw issank:4 "issank[4]" "issank(4)"
tw islmark:2 "islmark[2]" "islmark(2)"
tw maxstate:0 "maxstate[0]" "maxstate(0)"
tw maxstate:5 "maxstate[5]" "maxstate(5)"
tw nstates:4 "nstates[4]" "nstates(4)"
tw weight:8 "weight[8]" "weight(8)"
tw cost:4,0,2 "cost[4 0 2]" "cost(4, 0, 2)"
tw cost:3,0,2 "cost[3 0 2]" "cost(3, 0, 2)"
tw statediff:1,4,1 "statediff[1 4 1]" "statediff(1, 4, 1)"
tw minsteps "minsteps" "minsteps(-1)"
tw minsteps:5 "minsteps[5]" "minsteps(5)"
tw maxsteps "maxsteps" "maxsteps(-1)"
tw maxsteps:0 "maxsteps[0]" "maxsteps(0)"
tw minstepsact "minstepsact" "minstepsact(-1)"
tw maxstepsact:3 "maxstepsact[3]" "maxstepsact(3)"
tw contmins:0,7,0 "contmins[0 7 0]" "contmins(0, 7, 0)"
tw contmaxs:0,7,0 "contmaxs[0 7 0]" "contmaxs(0, 7, 0)"
tw contmin:1,2 "contmin[1 2]" "contmin(1, 2)"
tw contmax:1,2 "contmax[1 2]" "contmax(1, 2)"
tw contscale:0,2.5 "contscale[0 2.5]" "contscale(0, 2.5)"
tw isactax:3 "isactax[3]" "isactax(3)"
tw nummissing:5 "nummissing[5]" "nummissing(5)"
tw nummissing:0 "nummissing[0]" "nummissing(0)"
tw taxinblock:5,1 "taxinblock[5 1]" "taxinblock(5, 1)"
tw length:0 "length[0]" "length(0)"
tw length:0,4 "length[0 4]" "length(0, 4)"
tw score:1 "score[1]" "score(1)"
tw fit:0 "fit[0]" "fit(0)"
tw fit:0,3 "fit[0 3]" "fit(0, 3)"
tw homo:0 "homo[0]" "homo(0)"
tw homo:1,8 "homo[1 8]" "homo(1, 8)"
tw whomo:2 "whomo[2]" "whomo(2)"
tw numbits:13 "numbits[13]" "numbits(13)"
tw numclads:7 "numclads[7]" "numclads(7)"
tl deslist:0,7 "set v deslist[0 7]" "deslist(n, 0, 7)" 3
tl downlist:0 "set v downlist[0]" "downlist(n, 0)" 5
tl uplist:0,7 "set v uplist[0 7]" "uplist(n, 0, 7)" 3
tl grouplist:0,8~ "set v grouplist[0 8]" "grouplist(n, 0, 8)" 4
tl repspoly:1,6 "set v repspoly[1 6]" "repspoly(n, 1, 6)" 3
tl blocklist:1 "set v blocklist[1]" "n[0] = blocklist(n, 1)" 3
tl grptogrp:0,2 "set v grptogrp 0 2" "grptogrp(n, 0, 2)" 12
tl splitgroup:0,8,1 "set v splitgroup[0 8 1 0.5]" "splitgroup(n, 0, 8, 1, 0.5)" 3
tl withonly:0 "set v withonly[0 3 4 5]" "n[3] = n[4] = n[5] = 1; withonly(0, n, n + 20); for (i = 0; i < 12; i++) d[i] = n[20 + i]" 12
tl withsome:0 "set v withsome[0 4]" "n[4] = 1; withsome(0, n, n + 20); for (i = 0; i < 12; i++) d[i] = n[20 + i]" 12
tl freqlist "set v freqlist" "freqlist(n, \"\")" 12
tl freqdlist "set v freqdlist" "freqdlist(n, \"\")" 12
tl bremlist "set v bremlist" "bremlist(d, \"\")" 12
tl impwtlist "set v impwtlist" "impwtlist(d)" 5
tl randomlist:5 "macseed 3; set v randomlist[5]" "zem(\"macseed 3;\"); randomlist(n, 5)" 5
tl states:2,.,0 "set v states[2 . 0]" "states(n, 0, 2, -1)" 12
tw gfreq:0,9 "gfreq[0 9]" "gfreq(0, 9)"
tw clusdist "clusdist 0/1" "clusdist(\"0/1\")"
tw aclusdist "aclusdist 0/1" "aclusdist(\"0/1\")"
tw grpdist "grpdist 0/2" "grpdist(\"0/2\")"
tw agrpdist "agrpdist 0/2" "agrpdist(\"0/2\")"
tw rfdist "rfdist 0/2" "rfdist(\"0/2\")"
tw rfdistp "rfdistp 0/2" "rfdistp(\"0/2\")"
tw rrfdist "rrfdist 0/2" "rrfdist(\"0/2\")"
tw rrfdistp "rrfdistp 0/2" "rrfdistp(\"0/2\")"
tw tripdist "tripdist 0/2" "tripdist(\"0/2\")"
tw tripdistp "tripdistp 0/2" "tripdistp(\"0/2\")"
tw symcoeff "symcoeff 0/2" "symcoeff(\"0/2\")"
tw symcoeffp "symcoeffp 0/2" "symcoeffp(\"0/2\")"
tw discoeff "discoeff 0/2" "discoeff(\"0/2\")"
tw osr "osr 0/1 2" "osr(\"0/1 2\")"
tw sprdiff "sprdiff[0 2 3 x2]" "sprdiff(0, 2, 3, 2)"
tw sprsim "sprsim[0 2 3 x2]" "sprsim(0, 2, 3, 2)"
tw mono:0 "mono[0]" "mono(0)"
tw maxtrans "maxtrans 1 / 6 / 0 1" "maxtrans(\"1 / 6 / 0 1\")"
tw mintrans "mintrans 1 / 6 / 0 1" "mintrans(\"1 / 6 / 0 1\")"
tw charsingp:1 "charsingp[1]" "charsingp(1)"
tw isinxgroup:1,3 "isinxgroup[1 3]" "isinxgroup(3, NULL, 1)"
tw taxingp:0 "taxingp[0]" "taxingp(0)"
tw isinagroup:0,1 "isinagroup[0 1]" "isinagroup(1, NULL, 0)"
tw treesingp:0 "treesingp[0]" "treesingp(0)"
tw isintgroup:0,2 "isintgroup[0 2]" "isintgroup(2, NULL, 0)"
tw havetgp "havetgp[pa]" "havetgp(\"pa\")"
tw numhosts "numhosts" "numhosts()"
tw stringsim "stringsim[ abcd abed ]" "stringsim(\"abcd\", \"abed\")"
tw isinstring "isinstring[ abcdef cd ]" "isinstring(\"abcdef\", \"cd\")"

session plain "proc _xchars.dat; tread (t0 (t1 (t2 (t3 (t4 t5))))) * ((t0 t1)(t2 t3)(t4 t5)) *
    (t0 ((t1 t2) (t3 (t4 t5)))); ccode + 3; ccode ( 4 5; costs 4 = 0/2 2; ccode /3 8;
    xgroup =1 (odds) 1 3; agroup =0 (first) t0 t1; tgroup =0 (pair) 0 2;"
cdecl="double w[11] = {0.1, 0.2, 0.1, 0.3, 0.1, 0.2, 0, 0.1, 0.2, 0.1, 0.1};"
tw softscore:1 "softscore[1]" "softscore(1)"
tw softlength:1 "softlength[1]" "softlength(1)"
tw softhomo:1 "softhomo[1]" "softhomo(1)"
tw softlength:1,1 "softlength[1 1]" "softlength(1, 1)"
tw softhomo:1,0 "softhomo[1 0]" "softhomo(1, 0)"
tw softfit:1 "softfit[1]" "softfit(1)"
tw softfit:1,1 "softfit[1 1]" "softfit(1, 1)"
tw lik:0 "lik[0]" "lik(0)"
tw implik:0 "implik[0]" "implik(0)"
tw mklik:0 "mklik[0]" "mklik(0)"
tw mplik:0 "mplik[0]" "mplik(0)"
tw simplik:0 "simplik[0]" "simplik(0)"
tw smplik:0 "smplik[0]" "smplik(0)"
tw fixlik:0 "fixlik[0 w]" "fixlik(0, w)"
tw flipd:0 "flipd[0]" "flipd(0)"
tw flipd:1,2,1 "flipd[1 2 1]" "flipd(1, 2, 1)"
session binary "proc _six.dat; tread (t0 (t1 (t2 (t3 (t4 t5))))) * (t0 (t1 t2 t3) (t4 t5));
    var: w[12]; setarray 11 w 0.1 0.2 0.1 0.3 0.1 0.2 0 0.1 0.2 0.1 0.1;"

tw editcost:0,1 "editcost[0 1]" "editcost(0, 1)"
tw editcost:0,2,2,3,1 "editcost[0 2 2 3 1]" "editcost(0, 2, 2, 3, 1)"
tw editcost:1,3,1,1,1,1 "editcost[1 3 1 1 1 1]" "editcost(1, 3, 1, 1, 1, 1)"
session dna "proc _xseq.dat;"

for i in 0 1 2 3 4 5 6 7 8 9; do tw lastsibyl:$i "lastsibyl[$i]" "lastsibyl($i)"; done
session stability "proc _six.dat; rseed 1; mult; resample sibyl replications 4 / 0 1;"

tw homo:0 "homo[0]" "homo(0)"
tw homo:0,0 "homo[0 0]" "homo(0, 0)"
tw homo:0,1 "homo[0 1]" "homo(0, 1)"
tw length:0 "length[0]" "length(0)"
session partial "proc _six.dat; tread (t2 (t4 (t3 t5)));"

tw score:0 "score[0]" "score(0)"
tw fit:0,3 "fit[0 3]" "fit(0, 3)"
tw length:0 "length[0]" "length(0)"
tw homo:0 "homo[0]" "homo(0)"
tw score:0,3 "score[0 3]" "score(0, 3)"
tw length:0,3 "length[0 3]" "length(0, 3)"
tw homo:0,3 "homo[0 3]" "homo(0, 3)"
tw fit:0 "fit[0]" "fit(0)"
session autowt "proc _lib8.tnt; tread (Alpha (Zeta (Beta ((Eta Theta) (Gamma (Delta Epsilon)))))); vodu +;"

tw islmark:0 "islmark[0]" "islmark(0)"
tw lmdims:0 "lmdims[0]" "lmdims(0)"
tw lmnpoints:0 "lmnpoints[0]" "lmnpoints(0)"
tw lmfactor:0,4 "lmfactor[0 4]" "lmfactor(0, 4)"
tw lmwt:0,2 "lmwt[0 2]" "lmwt(0, 2)"
tw lmmaxdist:0,4 "lmmaxdist[0 4]" "lmmaxdist(0, 4)"
tw lmxcell:0,4 "lmxcell[0 4]" "lmxcell(0, 4)"
tw lmycell:0,4 "lmycell[0 4]" "lmycell(0, 4)"
tw lmzcell:0,4 "lmzcell[0 4]" "lmzcell(0, 4)"
tw lmscore:0 "lmscore[0]" "lmscore(0)"
tw lmscore:0,0 "lmscore[0 0]" "lmscore(0, 0)"
tw lmscore:0,0,3 "lmscore[0 0 3]" "lmscore(0, 0, 3)"
tw lmxcoord:0,4,0,14 "lmxcoord[0 4 0 14]" "lmxcoord(0, 4, 0, 14)"
tw lmycoord:0,4,0,14 "lmycoord[0 4 0 14]" "lmycoord(0, 4, 0, 14)"
tw lmzcoord:0,4,0,14 "lmzcoord[0 4 0 14]" "lmzcoord(0, 4, 0, 14)"
tw maxstate:0 "maxstate[0]" "maxstate(0)"
tw nstates:0 "nstates[0]" "nstates(0)"
tw score:0 "score[0]" "score(0)"
tw length:0 "length[0]" "length(0)"
tw homo:0 "homo[0]" "homo(0)"
tw homo:0,0 "homo[0 0]" "homo(0, 0)"
tw minsteps "minsteps" "minsteps(-1)"
tw minsteps:0 "minsteps[0]" "minsteps(0)"
tw minsteps:0,3 "minsteps[0 3]" "minsteps(0, 3)"
tw maxsteps:0 "maxsteps[0]" "maxsteps(0)"
tw maxsteps:0,3 "maxsteps[0 3]" "maxsteps(0, 3)"
tw fit:0 "fit[0]" "fit(0)"
session landmark "proc _twin_landmark.dat; lmark wts = 0.5 0/2; ccode /2 0;"

tw length:0 "length[0]" "length(0)"
tw length:1 "length[1]" "length(1)"
tw score:0 "score[0]" "score(0)"
tw fit:0 "fit[0]" "fit(0)"
tw homo:0 "homo[0]" "homo(0)"
tw homo:1 "homo[1]" "homo(1)"
tw length:0,0 "length[0 0]" "length(0, 0)"
tw length:0,1 "length[0 1]" "length(0, 1)"
tw length:0,4 "length[0 4]" "length(0, 4)"
tw score:0,4 "score[0 4]" "score(0, 4)"
tw homo:0,0 "homo[0 0]" "homo(0, 0)"
tw homo:0,1 "homo[0 1]" "homo(0, 1)"
tw homo:1,2 "homo[1 2]" "homo(1, 2)"
tw homo:1,6 "homo[1 6]" "homo(1, 6)"
tw fit:0,1 "fit[0 1]" "fit(0, 1)"
tw fit:0,6 "fit[0 6]" "fit(0, 6)"
tw minsteps "minsteps" "minsteps(-1)"
tw maxsteps "maxsteps" "maxsteps(-1)"
tw minstepsact "minstepsact" "minstepsact(-1)"
tw maxstepsact "maxstepsact" "maxstepsact(-1)"
tw minsteps:0 "minsteps[0]" "minsteps(0)"
tw minsteps:1 "minsteps[1]" "minsteps(1)"
tw maxsteps:2,1 "maxsteps[2 1]" "maxsteps(2, 1)"
tw minstepsact:2 "minstepsact[2]" "minstepsact(2)"
tw maxstepsact:5 "maxstepsact[5]" "maxstepsact(5)"
tw nummissing:3 "nummissing[3]" "nummissing(3)"
tw nummissing:5 "nummissing[5]" "nummissing(5)"
tw taxinblock:3,2 "taxinblock[3 2]" "taxinblock(3, 2)"
tw taxinblock:5,3 "taxinblock[5 3]" "taxinblock(5, 3)"
tl blocklist:3 "set v blocklist[3]" "n[0] = blocklist(n, 3)" 3
tl blocklist:5 "set v blocklist[5]" "n[0] = blocklist(n, 5)" 2
tw contmins:0,7,0 "contmins[0 7 0]" "contmins(0, 7, 0)"
tw contmaxs:0,5 "contmaxs[0 5]" "contmaxs(0, 5)"
tw islmark:1 "islmark[1]" "islmark(1)"
tw islmark:3 "islmark[3]" "islmark(3)"
tw lmdims:0 "lmdims[0]" "lmdims(0)"
tw lmdims:2 "lmdims[2]" "lmdims(2)"
tw lmdims:3 "lmdims[3]" "lmdims(3)"
tw lmnpoints:2 "lmnpoints[2]" "lmnpoints(2)"
tw lmnpoints:4 "lmnpoints[4]" "lmnpoints(4)"
tw lmscore:0 "lmscore[0]" "lmscore(0)"
tw lmscore:1,2 "lmscore[1 2]" "lmscore(1, 2)"
tw lmscore:1,1,3 "lmscore[1 1 3]" "lmscore(1, 1, 3)"
tw nstates:4 "nstates[4]" "nstates(4)"
tw maxstate:0 "maxstate[0]" "maxstate(0)"
tw isinfo:6 "isinfo[6]" "isinfo(6)"
tw weight:1 "weight[1]" "weight(1)"
tw weight:4 "weight[4]" "weight(4)"
tw isadd:1 "isadd[1]" "isadd(1)"
tw iscont:1 "iscont[1]" "iscont(1)"
tw issank:1 "issank[1]" "issank(1)"
tw nstates:0 "nstates[0]" "nstates(0)"
tw nstates:1 "nstates[1]" "nstates(1)"
tw isinfo:0 "isinfo[0]" "isinfo(0)"
tw isinfo:1 "isinfo[1]" "isinfo(1)"
tw contmin:0,1 "contmin[0 1]" "contmin(0, 1)"
tw contmax:0,5 "contmax[0 5]" "contmax(0, 5)"
tw contmin:0,2 "contmin[0 2]" "contmin(0, 2)"
tw contmax:0,2 "contmax[0 2]" "contmax(0, 2)"
tw contmin:0,8,0 "contmin[0 8 0]" "contmin(0, 8, 0)"
tw contmax:0,9,1 "contmax[0 9 1]" "contmax(0, 9, 1)"
session mixed "proc _twin_mixed.dat; ccode /2 4;"

tw length:2 "length[2]" "length(2)"
tw homo:2,1 "homo[2 1]" "homo(2, 1)"
tw minsteps "minsteps" "minsteps(-1)"
tw minstepsact "minstepsact" "minstepsact(-1)"
tw maxstepsact "maxstepsact" "maxstepsact(-1)"
tw minstepsact:4 "minstepsact[4]" "minstepsact(4)"
tw maxstepsact:6 "maxstepsact[6]" "maxstepsact(6)"
tw isinfo:4 "isinfo[4 -]" "isinfo(4, 1)"
tw nummissing:2 "nummissing[2]" "nummissing(2)"
tw isactax:4 "isactax[4]" "isactax(4)"
tw isact:5 "isact[5]" "isact(5)"
session inactive "proc _twin_mixed.dat; taxcode - 4; ccode ] 5; tread (A (B (C (D F))));"

tw score:0 "score[0]" "score(0)"
tw fit:0 "fit[0]" "fit(0)"
tw length:0 "length[0]" "length(0)"
tw homo:0 "homo[0]" "homo(0)"
tw score:0,4 "score[0 4]" "score(0, 4)"
tw fit:0,6 "fit[0 6]" "fit(0, 6)"
tw fit:0,1 "fit[0 1]" "fit(0, 1)"
tw homo:0,6 "homo[0 6]" "homo(0, 6)"
tw whomo "whomo[1]" "whomo(1)"
tw whomo:2 "whomo[2]" "whomo(2)"
tl impwtlist "set v impwtlist" "impwtlist(d)" 4
tl impwtlist:6 "set v impwtlist[6]" "impwtlist(d, 6)" 3
session implied "vodu=; proc _twin_mixed.dat; vodu 5;"

tw score:0 "score[0]" "score(0)"
tw fit:0 "fit[0]" "fit(0)"
tw fit:0,4 "fit[0 4]" "fit(0, 4)"
tw length:0,5 "length[0 5]" "length(0, 5)"
tw homo:0,5 "homo[0 5]" "homo(0, 5)"
tw lmscore:0 "lmscore[0]" "lmscore(0)"
tl impwtlist:4 "set v impwtlist[4]" "impwtlist(d, 4)" 3
tl impwtlist:6 "set v impwtlist[6]" "impwtlist(d, 6)" 3
session extended "vodu=; proc _twin_mixed.dat; xvodu =; xvodu [ 5 6; "

tw isinnuc:2 "isinnuc[2]" "isinnuc(2)"
tw nucsize:0 "nucsize[0]" "nucsize(0) - 1"
tw nucmember:0,1 "nucmember[0 1]" "nucmember(0, 1)"
tw nucmaxstate:0 "nucmaxstate[0]" "nucmaxstate(0)"
tw nuccost:0,1,2 "nuccost[0 1 2]" "nuccost(0, 1, 2)"
tw nuchascomb:0,1,2 "nuchascomb[0 1 2]" "nuchascomb(0, 1, 2)"
tw nuctostate:0,1,2 "nuctostate[0 1 2]" "nuctostate(0, 1, 2)"
tw length:0 "length[0]" "length(0)"
tw homo:0 "homo[0]" "homo(0)"
tw homo:0,1 "homo[0 1]" "homo(0, 1)"
tw minsteps "minsteps" "minsteps(-1)"
tw maxsteps "maxsteps" "maxsteps(-1)"
tw fit:0 "fit[0]" "fit(0)"
tw fit:0,1 "fit[0 1]" "fit(0, 1)"
tw score:0,2 "score[0 2]" "score(0, 2)"
tw length:0,1 "length[0 1]" "length(0, 1)"
tw homo:0,2 "homo[0 2]" "homo(0, 2)"
tw minstepsact "minstepsact" "minstepsact(-1)"
tw maxstepsact "maxstepsact" "maxstepsact(-1)"
tw minsteps:1 "minsteps[1]" "minsteps(1)"
tw score:0,1 "score[0 1]" "score(0, 1)"
tw length:0,2 "length[0 2]" "length(0, 2)"
tw length:0,5 "length[0 5]" "length(0, 5)"
tw minsteps:1 "minsteps[1]" "minsteps(1)"
tw maxsteps:2 "maxsteps[2]" "maxsteps(2)"
tw isinfo:1 "isinfo[1]" "isinfo(1)"
tw nstates:1 "nstates[1]" "nstates(1)"
tw weight:1 "weight[1]" "weight(1)"
tw cost:1,0,1 "cost[1 0 1]" "cost(1, 0, 1)"
tw nummissing:0 "nummissing[0]" "nummissing(0)"
tw nummissing:4 "nummissing[4]" "nummissing(4)"
tw isinnuc:5 "isinnuc[5]" "isinnuc(5)"
tw nucmember:0,0 "nucmember[0 0]" "nucmember(0, 0)"
tw nuccost:0,0,2 "nuccost[0 0 2]" "nuccost(0, 0, 2)"
session complex "xlinks = 3; proc _xlib54a_links.dat; xlinks wings : absent < wing_c - > < wing_s - >;
    tread (Alpha (Beta (Gamma (Delta (Eps Zeta)))));"

tw charalnto:2,4 "charalnto[2 4]" "charalnto(2, 4)"
tw charalnto:2,6 "charalnto[2 6]" "charalnto(2, 6)"
tw isinnuc:2 "isinnuc[2]" "isinnuc(2)"
tw nucmaxstate:0 "nucmaxstate[0]" "nucmaxstate(0)"
tw nuctostate:0,2,5 "nuctostate[0 2 5]" "nuctostate(0, 2, 5)"
tw homo:1 "homo[1]" "homo(1)"
tw minsteps "minsteps" "minsteps(-1)"
tw minstepsact "minstepsact" "minstepsact(-1)"
tw length:0 "length[0]" "length(0)"
tw length:1,2 "length[1 2]" "length(1, 2)"
tw homo:0 "homo[0]" "homo(0)"
tw homo:1,2 "homo[1 2]" "homo(1, 2)"
tw fit:1 "fit[1]" "fit(1)"
tw charalnto:0,3 "charalnto[0 3]" "charalnto(0, 3)"
tw score:0,2 "score[0 2]" "score(0, 2)"
tw length:1,2 "length[1 2]" "length(1, 2)"
tw homo:1 "homo[1]" "homo(1)"
tw fit:1,0 "fit[1 0]" "fit(1, 0)"
tw maxsteps:2 "maxsteps[2]" "maxsteps(2)"
tw minsteps:2 "minsteps[2]" "minsteps(2)"
tw isinfo:2 "isinfo[2]" "isinfo(2)"
tw nstates:2 "nstates[2]" "nstates(2)"
tw nummissing:2 "nummissing[2]" "nummissing(2)"
tw isinnuc:0 "isinnuc[0]" "isinnuc(0)"
tw charalnto:0,2 "charalnto[0 2]" "charalnto(0, 2)"
tw nucsize:0 "nucsize[0]" "nucsize(0) - 1"
tw nucmember:0,1 "nucmember[0 1]" "nucmember(0, 1)"
tw nuccost:0,0,1 "nuccost[0 0 1]" "nuccost(0, 0, 1)"
tw nuchascomb:0,0,1 "nuchascomb[0 0 1]" "nuchascomb(0, 0, 1)"
session ambiguous "xlinks = 3+; proc _twin_ambaln.dat;"

tw score:0 "score[0]" "score(0)"
tw fit:0 "fit[0]" "fit(0)"
tw score:0,1 "score[0 1]" "score(0, 1)"
tw homo:0 "homo[0]" "homo(0)"
tw whomo:2 "whomo[2]" "whomo(2)"
tl impwtlist:1 "set v impwtlist[1]" "impwtlist(d, 1)" 3
session cxweights "vodu=; xlinks = 3; proc _xlib54a_links.dat; xlinks wings : absent < wing_c - > < wing_s - >;
    tread (Alpha (Beta (Gamma (Delta (Eps Zeta)))));"

cdecl="double w[5] = {3, 1, 4, 1.5, 5};"
tw maxval "maxval[w /5]" "maxval(w, 5)"
tw minval "minval[w +1 /3]" "minval(w + 1, 3)"
tw meanval "meanval[w /5]" "meanval(w, 5)"
tw sumval "sumval[w +2 /3]" "sumval(w + 2, 3)"
tw stddev "stddev[w 5]" "stddev(w, 5)"
tw intpol "intpol[w 1.5]" "intpol(w, 1.5)"
tl sortlist "set v sortlist[w 5]" "sortlist(n, w, 5)" 5
tw numbits "numbits[255]" "numbits(255)"
tw numclads "numclads[10]" "numclads(10)"
session numbers "var: w[5]; setarray 5 w 3 1 4 1.5 5;"

tw iscateg:1 "iscateg[1]" "iscateg(1)"
tw iscateg:5 "iscateg[5]" "iscateg(5)"
session taxonomy "proc _twin_birds.tnt; taxonomy =;"

tl matchtax:6 "set v matchtax[6] & 0 1" "matchtax(n, 6, 0, \"& 0 1\")" 2
session matching "proc _twin_match.tnt;"

tw dcomp:data "dcomp[data] " "dcomp(\"data\")"
tw dcomp:missing+ "dcomp[missing+] " "dcomp(\"missing+\")"
tw dcomp:taxa= "dcomp[taxa=] " "dcomp(\"taxa=\")"
session datasets "mxram 425; dcomp (m n) _dc_out.dat _twin_dc_a.dat _twin_dc_b.dat;"

# The copies of the matrix beside the macro's "states": down-pass sets of every node of a tree
# (":"), every character of one node, one cell; then a tree that lacks taxa, on continuous and
# discrete characters (landmarks switched off), with the scores and likelihoods of that tree.
tl downstates:0 "set v states[2 : . 0]" "downstates(n, 0, 2, -1)" 12
tl downstates:1 "set v states[4 : . 1]" "downstates(n, 1, 4, -1)" 12
tl states:.,7 "set v states[. 7 0]" "states(n, 0, -1, 7)" 9
tl downstates:.,7 "set v states[. : 7 0]" "downstates(n, 0, -1, 7)" 9
tw downstates:5,8 "states[5 : 8 1]" "downstates(NULL, 1, 5, 8), downstates(n, 1, 5, 8), n[0]"
session plain "proc _xchars.dat; tread (t0 (t1 (t2 (t3 (t4 t5))))) * ((t0 t1)(t2 t3)(t4 t5)) *
    (t0 ((t1 t2) (t3 (t4 t5)))); ccode + 3; ccode ( 4 5; costs 4 = 0/2 2; ccode /3 8;"

tl states:0 "set v states[0 . 2]" "states(n, 2, 0, -1)" 8
tl downstates:0 "set v states[0 : . 2]" "downstates(n, 2, 0, -1)" 8
tl states:6 "set v states[6 . 2]" "states(n, 2, 6, -1)" 8
tl downstates:6 "set v states[6 : . 2]" "downstates(n, 2, 6, -1)" 8
tw contmins:0,7,2 "contmins[0 7 2]" "contmins(0, 7, 2)"
tw length:2 "length[2]" "length(2)"
tw homo:2,6 "homo[2 6]" "homo(2, 6)"
tw mklik:2 "mklik[2]" "mklik(2)"
tw lik:2 "lik[2]" "lik(2)"
session pruned "proc _twin_mixed.dat; ccode ] 1 2; tread (A (B C)) * ((A B) (C (D E)));"

# Trees lacking taxa and trees with polytomies: tree 0 has a polytomy of three terminals below
# a node of three descendants, tree 1 lacks Epsilon and Theta and has three descendants on the
# root, tree 2 is pectinate; then the same trees under a constraint tree, with Epsilon inactive.
tw tsize:1 "tsize[1]" "tsize(1)"
tw tnodes:0 "tnodes[0]" "tnodes(0)"
tw anc:1,8 "anc[1 8]" "anc(1, 8)"
tw sister:0,4 "sister[0 4]" "sister(0, 4)"
tw sister:0,9 "sister[0 9]" "sister(0, 9)"
tw sister:1,9 "sister[1 9]" "sister(1, 9)"
tw firstdes:1,8 "firstdes[1 8]" "firstdes(1, 8)"
tw nodfork:0,10 "nodfork[0 10]" "nodfork(0, 10)"
tw numdes:1,9 "numdes[1 9]" "numdes(1, 9)"
tw getarep:1,9 "getarep[1 9]" "getarep(1, 9)"
tw isanc:0,10,7 "isanc[0 10 7]" "isanc(0, 10, 7)"
tw isintree:1,4 "isintree[1 4]" "isintree(1, 4)"
tw isintree:1,12 "isintree[1 12]" "isintree(1, 12)"
tw distnode:1,0,6 "distnode[1 0 6]" "distnode(1, 0, 6)"
tw comnod:0,2,12 "comnod[0 2 12]" "comnod(0, 2, 12)"
tw ismono:0,2,3 "ismono[0 2 3]" "ismono(0, 2, 3)"
tw ismono:0,2,3,4 "ismono[0 2 3 4]" "ismono(0, 2, 3, 4)"
tw ismono:1,3,5,6 "ismono[1 3 5 6]" "ismono(1, 3, 5, 6)"
tw eqgroup:0,12,1 "eqgroup[0 12 1]" "eqgroup(0, 12, 1)"
tw eqgroup:2,13,0 "eqgroup[2 13 0]" "eqgroup(2, 13, 0)"
tw gcomp:0,11,1,11 "gcomp[0 11 1 11]" "gcomp(0, 11, 1, 11)"
tw gcomp:1,10,0,9 "gcomp[1 10 0 9]" "gcomp(1, 10, 0, 9)"
tw simgroup:0,11,1 "simgroup[0 11 1]" "simgroup(0, 11, 1)"
tl grouplist:1,9~ "set v grouplist[1 9]" "grouplist(n, 1, 9)" 4
tl deslist:0,9 "set v deslist[0 9]" "deslist(n, 0, 9)" 3
tl deslist:1,8 "set v deslist[1 8]" "deslist(n, 1, 8)" 3
tl downlist:1 "set v downlist[1]" "downlist(n, 1)" 4
tl repspoly:0,10 "set v repspoly[0 10]" "repspoly(n, 0, 10)" 3
tl repspoly:1,8 "set v repspoly[1 8]" "repspoly(n, 1, 8)" 3
tl grptogrp:1,0 "set v grptogrp 1 0" "grptogrp(n, 1, 0)" 13
tl grptogrp:1,2 "set v grptogrp 1 2" "grptogrp(n, 1, 2)" 15
tl splitgroup:0,9,1 "set v splitgroup[0 9 1 0.2]" "splitgroup(n, 0, 9, 1, 0.2)" 3
tl withonly:1 "set v withonly[1 2 3 4 5 6]" "n[2] = n[3] = n[4] = n[5] = n[6] = 1; withonly(1, n, n + 20); for (i = 0; i < 12; i++) d[i] = n[20 + i]" 12
tl withsome:1 "set v withsome[1 7 6]" "n[7] = n[6] = 1; withsome(1, n, n + 20); for (i = 0; i < 12; i++) d[i] = n[20 + i]" 12
tw gfreq:0,12 "gfreq[0 12]" "gfreq(0, 12)"
tw gfreq:1,11 "gfreq[1 11]" "gfreq(1, 11)"
tw rfdist "rfdist 0/1" "rfdist(\"0/1\")"
tw rrfdist "rrfdist 1/2" "rrfdist(\"1/2\")"
tw sprdiff "sprdiff[0 1 3 x2]" "sprdiff(0, 1, 3, 2)"
tw sprsim "sprsim[1 2 3 x2]" "sprsim(1, 2, 3, 2)"
tl freqlist "set v freqlist 0 2" "freqlist(n, \"0 2\")" 15
tw flipd:1 "flipd[1]" "flipd(1)"
session pruned "proc _lib8.tnt; tread (Alpha (Beta (Gamma Delta Epsilon) (Zeta (Eta Theta)))) *
    (Alpha Beta (Gamma (Delta (Zeta Eta)))) * (Alpha (Beta (Gamma (Delta (Epsilon (Zeta (Eta Theta)))))));"

tw mono:0 "mono[0]" "mono(0)"
tw mono:1 "mono[1]" "mono(1)"
tw mono:2 "mono[2]" "mono(2)"
tw gfreq:0,10 "gfreq[0 10]" "gfreq(0, 10)"
tw rfdist "rfdist 0/2" "rfdist(\"0/2\")"
tl freqlist "set v freqlist 0 2" "freqlist(n, \"0 2\")" 15
session constrained "proc _lib8.tnt; tread (Alpha (Beta (Gamma Delta Epsilon) (Zeta (Eta Theta)))) *
    (Alpha Beta (Gamma (Delta (Zeta Eta)))) * (Alpha (Beta (Gamma (Delta (Epsilon (Zeta (Eta Theta)))))));
    taxcode - 4; force = (Alpha (Beta (Gamma Delta Epsilon) (Zeta Eta Theta)));"
