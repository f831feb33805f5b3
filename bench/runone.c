/* Runs one command and reports its wall time and peak resident set size.
 *
 *   runone [-m] OUTFILE PROGRAM [ARG...]
 *
 * The command's standard input is /dev/null, its standard output OUTFILE
 * (created or truncated; "-" for /dev/null), its standard error /dev/null.
 * On its own standard output runone prints one line:
 *
 *   <wait status> <wall ns> <peak KiB> <user us> <system us> <fixed layout>
 *
 * where the last field is 1 when address randomisation is off for the child.
 *
 * Without -m the peak is wait4's maxrss. Linux counts resident pages per CPU
 * and folds them into the total in batches, and maxrss is taken from that
 * total, so it may lag the truth by up to a batch of pages on each counter
 * (file and anonymous) of each CPU the process ran on; the child is held on
 * one CPU, which makes the figure repeat within a sitting but not across
 * them.  With -m runone traces the child (ptrace, stopping it only at its
 * exec and at its exit) and reads VmHWM from /proc at the exit stop, where
 * the kernel sums the per-CPU counts exactly: the peak is then the larger of
 * the resident size at exit, counted exactly, and any peak the kernel noted
 * before an unmapping.  The two stops cost some microseconds, so -m is for
 * memory, not for timing.
 *
 * Built static and small on purpose: posix_spawn() and fork() share this
 * process's memory with the child until exec, and the kernel folds that
 * memory's peak into the child's maxrss, so a big parent (a Python
 * interpreter, say) would hide the child's own figure.  Address
 * randomisation is turned off for the child, so that its layout, and with
 * it the pages it maps around each fault, repeat from run to run.
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/personality.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* VmHWM of a stopped process, in KiB; -1 when it cannot be read. */
static long ReadPeak(pid_t pid) {
    char path[64], line[256];
    snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
    FILE* f = fopen(path, "r");
    if (f == NULL) return -1;
    long kib = -1;
    while (fgets(line, sizeof line, f))
        if (sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
    fclose(f);
    return kib;
}

/* Starts the command traced and runs it to its end; the peak read at its
 * exit stop goes to *peak. Returns the pid, or -1. */
static pid_t RunTraced(char** argv, const char* out, int* status, struct rusage* ru, long* peak) {
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY), o = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644),
            e = open("/dev/null", O_WRONLY);
        if (in < 0 || o < 0 || e < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(126);
        if (ptrace(PTRACE_TRACEME, 0, NULL, NULL) != 0) _exit(126);
        extern char** environ;
        execve(argv[0], argv, environ);
        _exit(127);
    }
    *peak = -1;
    /* Every wait is wait4, so that the last one, when the child has ended,
     * brings its usage. The first stop is the one after exec; the options
     * then ask for the exit stop too. */
    int first = 1;
    for (;;) {
        if (wait4(pid, status, 0, ru) != pid) return -1;
        if (!WIFSTOPPED(*status)) break;
        int sig = WSTOPSIG(*status);
        if (first) {
            ptrace(PTRACE_SETOPTIONS, pid, NULL, (void*)(long)(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL));
            first = 0;
            sig = 0;
        } else if (sig == SIGTRAP && (*status >> 16) == PTRACE_EVENT_EXIT) {
            *peak = ReadPeak(pid);
            sig = 0;
        }
        ptrace(PTRACE_CONT, pid, NULL, (void*)(long)sig);
    }
    return pid;
}

int main(int argc, char** argv) {
    int traced = argc > 1 && strcmp(argv[1], "-m") == 0;
    if (traced) {
        --argc;
        ++argv;
    }
    if (argc < 3) {
        fputs("usage: runone [-m] OUTFILE PROGRAM [ARG...]\n", stderr);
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

    struct timespec t0, t1;
    int status;
    struct rusage ru;
    long peak;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    if (traced) {
        if (RunTraced(argv + 2, out, &status, &ru, &peak) < 0) {
            perror("runone: tracing the command");
            return 127;
        }
        if (peak < 0) {
            fprintf(stderr, "runone: no peak read for %s\n", argv[2]);
            return 127;
        }
    } else {
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        extern char** environ;
        pid_t pid;
        int rc = posix_spawn(&pid, argv[2], &fa, NULL, argv + 2, environ);
        if (rc != 0) {
            fprintf(stderr, "runone: cannot start %s: %s\n", argv[2], strerror(rc));
            return 127;
        }
        if (wait4(pid, &status, 0, &ru) < 0) {
            perror("runone: wait4");
            return 127;
        }
        peak = ru.ru_maxrss;
    }
    clock_gettime(CLOCK_MONOTONIC, &t1);
    long long ns = (long long)(t1.tv_sec - t0.tv_sec) * 1000000000LL + (t1.tv_nsec - t0.tv_nsec);
    printf("%d %lld %ld %lld %lld %d\n", status, ns, peak,
           (long long)ru.ru_utime.tv_sec * 1000000 + ru.ru_utime.tv_usec,
           (long long)ru.ru_stime.tv_sec * 1000000 + ru.ru_stime.tv_usec, fixed);
    return 0;
}
