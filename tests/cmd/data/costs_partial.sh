# At a terminal an error ends only the command: the statements of a "costs" command before
# the failing one stay assigned (and marked stale), the failing one assigns nothing (its
# from-state 0 and cost 5 never reach the costs), and the next command lists the result.
# Runs ZEM at a real terminal (tmux, on a socket of its own); the log goes to the standard
# output, which is kept in a file.
. "$CMD_TESTS/_tmux_session.sh" costs

wait_for '^zem\*>'
type_command 'log stdout'
type_command 'proc _costs.dat'
wait_for '^Matrix (5x5'
type_command 'costs 0 4 = 0>1 2 1/2 3 0>X 5'
wait_for '^Error: found symbol X'
type_command 'costs'
wait_for '^Char. 4:'
quit_session
cat "$out"
