# "sectors d" over MPI (a pool of one) on a diameter sector without an informative character:
# the job is refused with one message (the sector is not sent).
source ./_mpi.sh
zem_mpi 1 "xread 3 10 a 000 b 100 c 010 d 001 e 000 f 000 g 000 h 000 i 000 j 000 ;
keep 0; tread (a (b (c (d (e (f (g (h (i j)))))))));
pzem begin d1 / trees 1 0 / sectors d 7 3 = mult; return; pzem get d1;" | grep "P-ZEM"
