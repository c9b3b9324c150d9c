# Texts from files and data are spliced as they stand: a data file whose name holds "%1",
# "@@" and a quote, read with macros off, is named as it is by "$dataset" after "macro=;".
# A working directory whose name holds ";" is refused rather than spliced into the command.
# "$hifstring" with no input file open is refused; "$host" with no PVM daemon to ask (a private
# PVM_TMP) cannot enter parallel mode and gives the error of a missing host (as root without PVM_ALLOW_ROOT too,
# where the PVM library would end the program).
name="data%1@@'x.dat"
printf "xread\n3 4\nA 010\nB 011\nC 101\nD 111\n;\nproc/;\n" > "$name"
"$ZEM" bground "log stdout; proc $name; macro=; quote [\$dataset] [\$dataset>@]; zzz;" </dev/null
echo "status $?"
mkdir -p "semi;colon" && cd "semi;colon"
"$ZEM" bground "log stdout; macro=; quote [\$curwd]; zzz;" </dev/null
echo "status $?"
cd ..
mkdir -p "with blank" && cd "with blank"
"$ZEM" bground "log stdout; macro=; quote [\$curwd:-10]; zzz;" </dev/null
echo "status $?"
cd ..
"$ZEM" bground "log stdout; macro=; quote [\$hifstring 0]; zzz;" </dev/null
echo "status $?"
mkdir -p nopvm
PVM_TMP=$PWD/nopvm "$ZEM" bground "log stdout; macro=; quote [\$host 0]; zzz;" </dev/null 2>/dev/null
echo "status $?"
