# What "pzem begin" refuses while it reads the job's name, size, options and instructions,
# before any task is asked for (so no launcher is needed): each case ends its own background
# run with the refusal (shown up to the echo of the command). A name of 40 characters keeps its
# first 31 (shown by the refusal of an unknown option); a number of tasks other than the
# number of exclusive sectors is only warned of.
refuse() { # $1 the commands after the data and its two trees
    echo "=== $1"
    "$ZEM" bground "log stdout; proc _cytb10.dat; report -; keep 0;
tread (0 (1 (2 (3 (4 (5 (6 (7 (8 9))))))))) * (0 (2 (1 (3 (4 (5 (6 (7 (8 9)))))))));
$1 quote not reached; zzz;" </dev/null |
        awk '/^(P-ZEM|No |WARNING|Expect)/ { on = 1 } /^ *\^ *$/ { exit } on && NF { if (held != "") print held; held = $0 }'
}
refuse "pzem begin 1job 1 = return;"
refuse "pzem begin abcdefghijklmnopqrstuvwxyz0123456789ABCD 1 / nosuch = return;"
refuse "pzem begin j 1001 = return;"
refuse "pzem begin j 1 / notrees ;"
refuse "pzem begin j 1 = ... return;"
refuse "pzem begin j 1 / trees 0 0 = return;"
refuse "pzem begin j 1 / trees * / trees . 0 = return;"
refuse "pzem begin j 1 / trees 1 0 / trees 1 0 / trees 1 0 / trees 1 0 / trees 1 0 / trees 1 0
/ trees 1 0 / trees 1 0 / trees 1 0 = return;"
refuse "pzem begin j 1 / swap 5 = return;"
refuse "pzem begin j 1 / swap 0 / sectors ! 12 0 = return;"
refuse "pzem begin j 1 / sectors * 1 0 = return;"
refuse "pzem begin j 1 / sectors - 65 0 = return;"
refuse "pzem begin j 1 / sectors 5 0 = return;"
refuse "pzem begin j 1 / trees 1 0 / sectors * 2 0 = return;"
refuse "pzem begin j 3 / sectors * 2 0 1 = return;"
refuse "keep 0; pzem begin j 1 / sectors ! 12 0 = return;"
