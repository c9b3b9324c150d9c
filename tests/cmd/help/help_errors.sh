# The errors of "help": an unknown topic (the list of topics, then the command ends with no
# message of its own), a word no command begins with, and a character that cannot begin one.
for cmds in 'help [trees bogus];' 'help qqq;' 'help 5;'; do
  echo "== $cmds"
  "$ZEM" bground "log stdout; $cmds zzz;" </dev/null
  echo "status $?"
done
