# Every refusal of "taxonomy", of the category lists and of the taxonomic forms of "outgroup",
# "taxname :" and "copytree [", in sessions (../_session.sh) where each case ends at its error
# ("error"). The cases without data or without taxonomy come first. Then each case reads
# _birds.tnt (twelve taxa, four trees) and runs the commands given, of which the last is
# refused; as "taxonomy =" must come before the first data, the cases after the first read the
# file without it (the setting stays). The cases that need macros off or a setting before any
# data run alone (the message and the place, status 255).
export LC_ALL=C
. "$CMD_TESTS/_session.sh"
case_line "=== taxonomy;" "taxonomy;"
case_line "=== taxonomy /;" "taxonomy /;"
data="xread 1 4 Alpha 0 Beta 1 Gamma 0 Delta 1 ;"
for case in "taxonomy;" "taxonomy =;" "outgroup [;" "taxname :Alpha = Aves;" \
    "macro=; tread (Alpha Beta (Gamma Delta)=gd ); copytree [;"; do
    setup_case "=== $data $case" "$data" "$case"
done
run_setup_session "macro=;"
new_session
sed '/^taxonomy =;$/d' _birds.tnt >_birds_again.tnt
setup_case "=== taxonomy -;" "proc _birds.tnt;" "taxonomy -;"
while IFS= read -r case; do
    setup_case "=== $case" "proc _birds_again.tnt;" "$case"
done <<'CASES'
taxonomy x;
taxonomy * 0 /0 99;
taxonomy * 0 /0 3.99;
taxonomy * 0 /0 !;
taxonomy * 0 /0 Fish;
taxonomy * 0 /0 :ish;
taxonomy * 0 /13 Aves;
taxonomy * 0 /1>0 Aves;
taxonomy * 0 \0 Aves;
taxonomy * 0 \1>13 Aves;
taxonomy < 0 -0;
taxonomy & 0 2 3 > 3 32;
taxonomy & 0 2 3 > 1;
keep 0; taxonomy *;
tread (A1 A2 (M1 M2 M3)); taxonomy & 0 4;
taxonomy : 0 1;
taxonomy : 0 \ Aves;
taxonomy : 0 /1>14 Aves;
outgroup [Aves Mamm;
outgroup [;
outgroup [ 99;
taxname : = Aves;
taxname :M3 > Aves;
taxname :M3 = ;
taxname +40;
taxname :M3 = Aves + This_is_a_very_long_extension;
macro =; copytree [;
macro =; tread 'long' (A1 A2 A3 A4 A5 A6 M1 M2 M3 (M4 M5 M6)=Category_name_much_longer_than_the_names ); copytree [;
CASES
run_setup_session "macro=;"
echo "=== copytree [;"
"$ZEM" bground "log stdout; proc _birds.tnt; copytree [; zzz;" </dev/null | sed '1,/^4 trees read/d'
echo "status ${PIPESTATUS[0]}"
case="taxonomy =; xread 1 4 A@X_Y 0 B@X_Y 1 C@X 0 D@X 1 ; taxonomy -;"
echo "=== $case"
"$ZEM" bground "log stdout; $case zzz;" </dev/null
echo "status $?"
