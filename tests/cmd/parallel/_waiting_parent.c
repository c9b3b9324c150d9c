/* A PVM parent that starts one ZEM task ("slaveproc") and never sends it its data: with "leave"
   it leaves the virtual machine at once, otherwise it waits to be ended. */
#include <pvm3.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
int main(int argc, char** argv) {
    char* args[] = {"slaveproc", NULL};
    int tid = 0;
    if (argc < 3 || pvm_spawn(argv[1], args, PvmTaskDefault, "", 1, &tid) != 1 || tid < 0) {
        printf("spawn failed\n");
        pvm_exit();
        return 1;
    }
    printf("task started\n");
    fflush(stdout);
    if (!strcmp(argv[2], "leave")) {
        pvm_exit();
        return 0;
    }
    for (;;) pause();
}
