// Loaded into a picture helper by a test (LD_PRELOAD): the helper sees as many processors as
// QV_TEST_CPUS says, as an office machine of 16 or 64 logical processors shows them. Qt sizes its
// thread pool from sched_getaffinity (QThread::idealThreadCount); get_nprocs is the C library's
// other answer. No system call: the helper's filter allows this one only for itself.
#define _GNU_SOURCE
#include <sched.h>
#include <stdlib.h>
#include <string.h>
#include <sys/sysinfo.h>

static int cpus(void) {
    const char* n = getenv("QV_TEST_CPUS");
    const int k = n ? atoi(n) : 0;
    return k > 0 ? k : 1;
}

int sched_getaffinity(pid_t pid, size_t size, cpu_set_t* set) {
    (void)pid;
    memset(set, 0, size);
    for (int i = 0; i < cpus() && (size_t)i < size * 8; ++i) CPU_SET_S(i, size, set);
    return 0;
}

int get_nprocs(void) { return cpus(); }
int get_nprocs_conf(void) { return cpus(); }
