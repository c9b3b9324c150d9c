# With macros on, "procedure" reads a NEXUS file (its quoted labels, "$", "%" and "#" as
# data) and a file closed by "proc/;" as it does with macros off: the two runs print the
# same, but for the lines of switching macros on.
for macros in "" "macro=;"; do
    "$ZEM" bground "log stdout; $macros proc _quoted.nex; proc _closed.run; quote back; proc/; zzz;" \
        </dev/null | grep -v "^Macro" > "out$macros.txt"
    echo "status $?"
done
cat out.txt
cmp out.txt "outmacro=;.txt" && echo "the same with macros on"
