# "errmsg" ends the command as an error with the script's own message: without macros too;
# from a file with the caret where the message began; inside a loop, with the loop's trace;
# screen output cleared by "silent" comes back for the message. Each run ends with status 255.
cases=(
  'errmsg plain message;'
  'macro=; proc _errmsg_if.run;'
  'macro=; loop 1 3 if (#1 == 2) errmsg failed at pass #1; end quote pass #1; stop'
)
for c in "${cases[@]}"; do
    "$ZEM" bground "log stdout; $c quote not reached; zzz;" </dev/null
    echo "status $?"
done
# In a file, the loop's line and value come with the loop trace.
printf 'macro=;\nloop 1 3 if (#1 == 2) errmsg failed at pass #1; end quote pass #1; stop\nquote not reached;\n' >_loop.run
"$ZEM" bground "log stdout; proc _loop.run; zzz;" </dev/null
echo "status $?"
