# The arguments runc gives a script's main(): argc counts the script's name, argv[0] is that
# name, and argv[argc] is a null pointer, also after a run that had more arguments.
export LC_ALL=C
. ./_cases.sh
text='int main(int argc, char **argv) { int i; for (i = 0; argv[i]; i++) printf("%s ", argv[i]);
  printf("| %d\n", argc); return argc; }'
run args.c "$text" "one two three"
run args.c "$text" "four"
run args.c "$text"
run_session "macro=;"
