# The script library's own functions on an eight-taxon data set: the predefined variables and
# their refresh, optional integer arguments, list and table hooks, the functions that call into
# the program, macro variables, names and tables. Cases run in one session (_cases.sh).
export LC_ALL=C
. ./_cases.sh
# predefined variables: values, read-only, refreshed by zem() but not by xval()
run vars.c 'void main() {
  printf("ntax %g Ntax %g root %g nchar %g Nchar %g ntrees %g Ntrees %g\n", ntax, Ntax, root, nchar, Nchar, ntrees, Ntrees);
  printf("vtrees %g maxcfork %g bittype %d linux %d gtk %d neper %.15f maxtrees %g\n", vtrees, maxcfork, bittype, linux, gtk, neper, maxtrees);
  printf("rearrangs %g tcount %g outgroup %g missing %g nblocks %g vodu %g\n", rearrangs, tcount, outgroup, missing, nblocks, vodu);
  zem("hold %d", 20);
  zem("mult=rep 1 hold 2;");
  printf("after zem: maxtrees %g ntrees %g rearrangs %g tcount %g\n", maxtrees, ntrees, rearrangs, tcount);
  printf("xval ntrees %g, variable %g\n", xval("ntrees"), ntrees);
}'
run readonly.c 'void main() { ntax = 3; }'
# optional integers: 15 are read (then refused by the function), 16 are too many
run fifteen.c 'void main() { name("taxon",1,2,3,4,5,6,7,8,9,10,11,12,13,14,15); }'
run sixteen.c 'void main() { name("taxon",1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16); }'
# list hooks: commands read the script's lists; a table goes into the collect array
run lists.c 'void main() {
  char trees[20], taxa[20];
  double got[20];
  int i;
  for (i = 0; i < 20; i++) { trees[i] = 0; taxa[i] = 0; got[i] = -7; }
  zem("mult=rep 1 hold 3;");
  trees[1] = 1;
  printf("treelist %d collectable %d\n", treelist(trees), collectable(got));
  zem("length;");
  printf("collected %g %g %g\n", got[0], got[1], got[2]);
  printf("treelist(NULL) %d collectable(NULL) %d\n", treelist(NULL), collectable(NULL));
  zem("length;");
  taxa[2] = 1; taxa[5] = 1; taxa[9] = 1;
  printf("taxlist %d, with htus %d, charlist %d\n", taxlist(taxa), taxlist(taxa, 1), charlist(taxa));
  taxlist(NULL); charlist(NULL);
}'
# a script's tree list joins the last definition of "tgroup" only: group 1 holds tree 0 alone,
# group 2 trees 0 and 1
run tgrouplist.c 'void main() {
  char trees[20];
  int i;
  for (i = 0; i < 20; i++) trees[i] = 0;
  zem("mult=rep 1 hold 3;");
  trees[1] = 1;
  treelist(trees);
  zem("tgroup =1 0 =2 0;");
  treelist(NULL);
}'
run shortcollect.c 'void main() { double got[1]; zem("mult=rep 1 hold 3;"); collectable(got); zem("length;"); printf("not reached\n"); }'
# the functions that call into the program
run calls.c 'void main() {
  FILE *f;
  int n;
  char line[100];
  printf("zem %d\n", zem("hold %d;", 30));
  n = zemprintf("%d\n", 3);
  printf("zemprintf %d\n", n);
  printf("xval %g %g\n", xval("ntax"), xval("ntax+%d", 10));
  f = fopen("zemlog.txt", "w");
  printf("zemlog %d\n", zemlog(f, "quote hold %d", 5));
  fclose(f);
  f = fopen("zemlog.txt", "r");
  while (fgets(line, 100, f)) printf("file: %s", line);
  fclose(f);
  zem("quote the log comes back here;");
  progress(3, 10, "step %d", 3);
  progress(-1, 10, NULL);
  progress(0, 0, NULL);
  chkbreak();
  zem("mult=rep 1; ttags *0;");
  printf("tagset %d\n", tagset(9, "node %d", 9));
  printf("tag [%s]\n", name("ttag", 9));
  printf("tagset NULL %d [%s]\n", tagset(9, NULL), name("ttag", 9));
  tagset(15, "past the nodes");
}'
run notags.c 'void main() { tagset(9, "x"); }'
run longtag.c 'void main() { char t[5000]; int i; for (i = 0; i < 4999; i++) t[i] = 65; t[4999] = 0; zem("mult=rep 1; ttags *0;"); tagset(9, "%s", t); }'
run nullog.c 'void main() { zemlog(NULL, "quote lost"); }'
run error.c 'void main() { error("stopping after %d words %s", 7, "100%"); }'
run toolong.c 'void main() { char *t; int i; t = malloc(600000); for (i = 0; i < 599999; i++) t[i] = 32; t[599999] = 0; zem("%s", t); }'
# macro variables
run vars2.c 'void main() {
  double m[3][5], *rows[3], v[6];
  int i, j;
  vardec("mat", 3, 5);
  vardec("vec", 6);
  vardec("sc");
  zem("set mat[1 2] 7; set mat[2 4] 9; set mat[0 0] 1; set vec[4] 44; set sc 5;");
  printf("mat dims %d: %d %d %d %d %d\n", getvardims("mat"), lastvardim(0), lastvardim(1), lastvardim(2), lastvardim(3), lastvardim(4));
  printf("sc dims %d: %d %d\n", getvardims("sc"), lastvardim(0), lastvardim(1));
  for (i = 0; i < 3; i++) rows[i] = m[i];
  for (i = 0; i < 3; i++) for (j = 0; j < 5; j++) m[i][j] = -1;
  varget(rows, "mat");
  printf("all: %g %g %g %g\n", m[0][0], m[1][2], m[2][4], m[2][3]);
  for (i = 0; i < 3; i++) for (j = 0; j < 5; j++) m[i][j] = -1;
  varget(rows, "mat", 1);
  printf("row 1: %g %g %g\n", m[0][0], m[1][2], m[2][4]);
  for (i = 0; i < 3; i++) for (j = 0; j < 5; j++) m[i][j] = -1;
  varget(rows, "mat", 2, 4);
  printf("cell 2 4: %g %g %g\n", m[2][4], m[2][3], m[1][2]);
  for (i = 0; i < 6; i++) v[i] = -1;
  varget(v, "vec", 4);
  printf("vec 4: %g %g\n", v[4], v[3]);
  varget(v, "sc");
  printf("sc: %g\n", v[0]);
  v[0] = 123; v[1] = 321;
  varset(v, "vec", 0);
  printf("after varset %g %g\n", xval("'"'"'vec[0]'"'"'"), xval("'"'"'vec[1]'"'"'"));
  vardec("sc", 2);
  printf("redeclared sc dims %d %d\n", getvardims("sc"), lastvardim(0));
}'
run lastvardim.c 'void main() { lastvardim(5); }'
run lastvardim2.c 'void main() { lastvardim(-1); }'
run pastdim.c 'void main() { double v[9]; vardec("w", 3); varget(v, "w", 3); }'
run rowcell.c 'void main() { double a[2], b[2], *rows[2]; rows[0] = a; rows[1] = b; vardec("m", 2, 2); zem("set m[1] 999999;"); varget(rows, "m"); }'
run manydims.c 'void main() { double v[9]; vardec("w", 3); varget(v, "w", 1, 1); }'
# arrays of another shape than the variable's, or too short: refused before any copy
run flatrows.c 'void main() { double m[3][5]; m[0][0] = 1.5; vardec("w", 3, 5); varget(m, "w"); }'
run introws.c 'void main() { int v[9]; vardec("w", 9); varset(v, "w"); }'
run shortarray.c 'void main() { double v[4]; vardec("w", 9); varget(v, "w"); }'
run shortcell.c 'void main() { double v[4]; vardec("w", 9); varget(v, "w", 6); }'
# names
run names.c 'void main() {
  printf("[%s]", name("bitset", 5)); printf(" [%s]", name("bitset", 1024)); printf(" [%s]", name("bitset", 0));
  printf(" [%s]", name("dnabitset", 0)); printf(" [%s]\n", name("dnabitset", 5));
  printf("[%s]", name("taxon", 2)); printf(" [%s]", name("character", 1)); printf(" [%s]", name("state", 1, 1));
  printf(" [%s]", name("block", 0)); printf(" [%s]", name("agroup", 3)); printf(" [%s]", name("xgroup", 0));
  printf(" [%s]\n", name("tgroup", 0));
  zem("agroup =3 (third) 0 1;");
  printf("[%s]", name("agroup", 3)); printf(" [%s]\n", name("dataset"));
  printf("namtonum %d %d %d %d %d %d\n", namtonum("taxon", "ga", 0), namtonum("taxon", "ga"), namtonum("taxon", "Gamma", 1), namtonum("taxon", "gamma", 1), namtonum("agroup", "THI", 0), namtonum("character", "x"));
}'
run badname.c 'void main() { name("planet", 1); }'
run badstate.c 'void main() { name("state", 1, 9); }'
run fewargs.c 'void main() { name("taxon"); }'
run notaxonomy.c 'void main() { name("taxonomy", 8); }'
run hgroup_high.c 'void main() { name("hgroup", 32); }'
run badnamtonum.c 'void main() { namtonum("planet", "x"); }'
run matching.c 'void main() { namtonum("taxon", "x", 2); }'
# taxon matching: taxon 0 is in both trees (no synonym), Zeta only in the first
run matchtax.c 'void main() {
  int save[20], i, first;
  for (i = 0; i < 20; i++) save[i] = -9;
  zem("keep 0; tread (Alpha (Beta (Gamma (Delta (Epsilon Zeta)))))* (Alpha (Beta (Gamma (Eta (Epsilon Theta)))));");
  first = matchtax(save, 0, 0, "0 1");
  printf("taxon 0: first %d listsize %g: %d\n", first, listsize, save[0]);
  printf("exhaustive: %d", matchtax(save, 5, 0, "0 1")); printf(" heuristic: %d", matchtax(save, 5, 1, "0 1"));
  printf(" listsize %g: %d %d\n", listsize, save[0], save[1]);
  zem("quote output still on;");
  matchtax(save, 8, 0, "0 1");
}'
# tables
run table.c 'void main() {
  double v[4];
  v[0] = 1.5; v[1] = 2.25; v[2] = 3; v[3] = 4.125;
  disptable(v, 4, "four values");
  disptable(v, 4, "two decimals", 2);
}'
run table3.c 'void main() { double v[2]; disptable(v, 2, "x", 1, 2, 3); }'
run shorttable.c 'void main() { double v[2]; disptable(v, 2000000, "x"); }'
run_session "report-; macro=; macro prot 1; proc _lib8.tnt;"
# Runs that end in an error, each its own process: the report of a command failing inside
# zem() (the command's message, then the script's position with an empty message), and vardel()
# (the variable named and those declared after it are gone).
alone() {  # alone NAME TEXT [COMMANDS before the run]
    printf '%s' "$2" >"$1"
    echo "=== $1"
    "$ZEM" bground "log stdout; ${3:-macro=; macro prot 1;} runc $1; zzz;" </dev/null 2>/dev/null |
        grep -v '^bground\|^Macro\|^Protection\|runc \|^ *^ *$\|^ $\|SOME ERROR' | sed 's/^ *\r.*\r//'
    echo "status ${PIPESTATUS[0]}"
}
alone failing.c 'void main() { zem("quote before; nosuchcommand;"); printf("not reached\n"); }'
alone nofloats.c 'void main() { double v[3]; vardec("w", 3); varget(v, "w"); }' "macfloat -; macro=; macro prot 1;"
alone nofloats2.c 'void main() { double v[3]; vardec("w", 3); varset(v, "w"); }' "macfloat -; macro=; macro prot 1;"
alone vardel.c 'void main() {
  vardec("one"); vardec("two", 3); vardec("three");
  vardel("two");
  printf("one: %d\n", getvardims("one"));
  getvardims("three");
}'
