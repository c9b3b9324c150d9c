# A master started without a launcher has no pool: "begin" asks MPI itself to start the
# tasks, after the notice about the missing hostfile; MPI has no processes to give here, so
# the job is refused and none is entered.
"$ZEM" bground "log stdout; proc _cytb10.dat; pzem begin j1 2 = return; quote not reached; zzz;" \
    </dev/null | sed -n '/^P-ZEM/,$p'
echo "status ${PIPESTATUS[0]}"
