/* Run by the master and by a task on the same trees: the length of each tree and of its first
   characters (the task holds the trees in another order), after a text built in a tracked
   block from the script's argument; then a command called back from the script. */
void main(int argc, char **argv) {
  int t, c;
  char *line = malloc(64);
  strcpy(line, argv[1]);
  strcat(line, " trees:");
  printf("%s %g\n", line, ntrees + 1);
  for (t = 0; t <= ntrees; t++) {
    printf("length %g:", length(t));
    for (c = 0; c < 8; c++) printf(" %g", length(t, c));
    printf("\n");
  }
  free(line);
  zem("quote called back from the script;");
}
