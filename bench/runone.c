/* Runs one command and reports its wall time and peak resident set size.
 *
 *   runone OUTFILE PROGRAM [ARG...]
 *
 * The command's standard input is /dev/null, its standard output OUTFILE
 * (created or truncated; "-" for /dev/null), its standard error /dev/null.
 * On its own standard output runone prints one line:
 *
 *   <wait status> <wall ns> <maxrss KiB> <user us> <system us> <fixed layout>
 *
 * where the last field is 1 when address randomisation is off for the child.
 *
 * Built static and small on purpose: posix_spawn() shares this process's
 * memory with the child until exec, and the kernel folds that memory's peak
 * into the child's maxrss, so a big parent (a Python interpreter, say)
 * would hide the child's own figure.  Two things make that figure move from
 * run to run, and both are turned off for the child: address randomisation,
 * and moving between CPUs (Linux counts resident pages per CPU and folds
 * them into the total in batches, so the peak read at exit lags by up to a
 * batch on every CPU the process ran on).  On one CPU the figure repeats.
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/personality.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        fputs("usage: runone OUTFILE PROGRAM [ARG...]\n", stderr);
        return 2;
    }
    const char* out = strcmp(argv[1], "-") == 0 ? "/dev/null" : argv[1];
    int persona = personality(0xffffffff);
    int fixed = persona != -1 && personality(persona | ADDR_NO_RANDOMIZE) != -1 &&
                (personality(0xffffffff) & ADDR_NO_RANDOMIZE) != 0;

    int cpu = sched_getcpu();
    if (cpu >= 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        sched_setaffinity(0, sizeof one, &one);
    }

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);

    extern char** environ;
    struct timespec t0, t1;
    pid_t pid;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    int rc = posix_spawn(&pid, argv[2], &fa, NULL, argv + 2, environ);
    if (rc != 0) {
        fprintf(stderr, "runone: cannot start %s: %s\n", argv[2], strerror(rc));
        return 127;
    }
    int status;
    struct rusage ru;
    if (wait4(pid, &status, 0, &ru) < 0) {
        perror("runone: wait4");
        return 127;
    }
    clock_gettime(CLOCK_MONOTONIC, &t1);
    long long ns = (long long)(t1.tv_sec - t0.tv_sec) * 1000000000LL + (t1.tv_nsec - t0.tv_nsec);
    printf("%d %lld %ld %lld %lld %d\n", status, ns, ru.ru_maxrss,
           (long long)ru.ru_utime.tv_sec * 1000000 + ru.ru_utime.tv_usec,
           (long long)ru.ru_stime.tv_sec * 1000000 + ru.ru_stime.tv_usec, fixed);
    return 0;
}
