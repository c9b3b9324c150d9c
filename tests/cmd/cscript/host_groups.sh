# The script library's host groups under a PVM daemon of the test's own (one host, this one,
# shown as HOST): isinhgroup() by name and by number, name() of the host and of its groups,
# namtonum() of a host group, and the macro language's names of the same; then the refusals,
# one session (_cases.sh) with a time limit.
# Outside parallel mode isinhgroup() refuses before any other check (xlib_compare).
export LC_ALL=C
cp "$CMD_TESTS/parallel/_parts.sh" .
source "$CMD_TESTS/parallel/_pvm.sh"
. ./_cases.sh
printf '#!/bin/sh\nexec timeout 180 "%s" "$@"\n' "$ZEM" >zem_limited
chmod +x zem_limited
ZEM=$PWD/zem_limited
run members.c 'void main() {
  printf("hosts %d\n", numhosts());
  printf("host 0 [%s ]\n", name("host", 0));
  printf("in here %d, in group 0 %d, in group 1 %d\n", isinhgroup(0, "here"), isinhgroup(0, NULL, 0), isinhgroup(0, NULL, 1));
  printf("group 0 [%s]\n", name("hgroup", 0));
  printf("group 1 [%s]\n", name("hgroup", 1));
  printf("group named here %d, named he (loose) %d, named nowhere %d\n", namtonum("hgroup", "here"), namtonum("hgroup", "he", 0), namtonum("hgroup", "nowhere"));
}'
# the macro language names the same host and groups
case_line "=== macro twins" 'quote host 0 [$host 0 ] group 0 [$hgroup 0] group 1 [$hgroup 1];'
run host_high.c 'int n = isinhgroup(1, "here");'
run host_neg.c 'int n = isinhgroup(-1, NULL, 0);'
run case_differs.c 'int n = isinhgroup(0, "Here");'
run number_missing.c 'int n = isinhgroup(0, NULL);'
run group_high.c 'int n = isinhgroup(0, NULL, 32);'
run name_host_high.c 'char *s = name("host", 1);'
run_session "macro=; proc _six.dat; pzem pvm; pzem hgroup =0 (here) 0 =1 (empty);" |
    sed -E "s/$host_pattern *( |$)/HOST\1/g"
