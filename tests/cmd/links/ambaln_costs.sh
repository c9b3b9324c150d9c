# Costs between parts of sets of ambiguous homology ("cost >>"): enabled before reading data,
# read and listed after it (costs of 1 are kept but not listed), and every refusal of the
# reader, in one session (../_session.sh) where each case reads its data and defines its set
# afresh. The cases without the costs enabled before reading run in a session of their own.
export LC_ALL=C
data="xread 6 4 t0 000000 t1 111111 t2 010101 t3 101010;"
set="$data xlinks == (limb) {hand} 0 / {foot} 1 / {wing} 2 = {claw} 3 / {fin} 4 = {tail} 5;"
. "$CMD_TESTS/_session.sh"
while IFS= read -r cmd; do
    eval "text=\"$cmd\""
    setup_case "=== $cmd" "$(echo "$text" | sed 's/;.*//');" "${text#*;}"
done <<'LIST'
$set cost >>;
$set cost >> limb claw fin 3 fin claw 1 claw tail 0; cost >>;
$set cost >> limb claw fin 3; cost >> limb fin claw 2 claw fin 5; cost >>;
$set cost >> Limb claw fin 3;
$set cost >> limb hand claw 3;
$set cost >> limb claw hand 3;
$set cost >> limb claw zz 3;
$set cost >> limb claw claw 3;
$set cost >> limb claw;
$set cost >> limb claw fin;
$set cost >> limb claw fin x;
$data cost >> limb claw fin 3;
$set cost >> limb claw fin 3; ccode ] 0 1 2 3 4 5; cost >>; cost >> limb claw fin 3;
LIST
run_setup_session "macro=; report-; xlinks=3+; cost >>;"
new_session
while IFS= read -r cmd; do
    eval "text=\"$cmd\""
    setup_case "=== $cmd" "$(echo "$text" | sed 's/;.*//');" "${text#*;}"
done <<'LIST'
$set cost >> limb claw fin 3;
$set cost >>;
LIST
run_setup_session "macro=; report-; xlinks=3+;"
echo "=== before reading data, without links"
"$ZEM" bground "log stdout; cost >> limb claw fin 3;" </dev/null 2>/dev/null | sed -n '1,/^ *\^/p' |
    grep -v '\^\|cost >>'
