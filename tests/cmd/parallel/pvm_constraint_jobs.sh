# Jobs under positive and negative groups and a tree constraint together, over PVM (a daemon
# of the test's own): what _constraint_jobs.sh says of parallel TBR and of a task's search.
source ./_pvm.sh
source ./_constraint_jobs.sh
constraint_jobs zem_pvm "pzem pvm;"
