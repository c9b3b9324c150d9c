# Every example of every help text runs as it is written: _help_examples.py takes the examples
# from "help*", makes the files and data they name in a scratch folder, runs them in
# background ZEMs (many to a run; the parallel ones under MPI's launcher, with a pool of
# tasks) and lists, for each text with examples, how many ran, and each that ended in an
# error its text does not announce, crashed or hung.
python3 ./_help_examples.py "$ZEM"
