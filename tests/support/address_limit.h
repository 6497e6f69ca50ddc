// Running a piece of a test under a limit on the address space, in a child
// process so that the limit binds nothing else: for checks that what a
// program holds stays far below what its input announces or asks for.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "tests/support/shadow_sanitizer.h"

namespace qf::test {

// The exit code of body() run in a child process that may map `headroom`
// bytes above what it already maps; 100 when the limit cannot be set, 200 +
// the signal when the child is killed.
template <class Body>
int UnderAddressLimit(rlim_t headroom, Body&& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        long pages = 0;
        std::FILE* statm = std::fopen("/proc/self/statm", "r");
        if (!statm || std::fscanf(statm, "%ld", &pages) != 1) _exit(100);
        std::fclose(statm);
        const rlim_t mapped = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
        const rlimit limit{mapped + headroom, mapped + headroom};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(100);
        _exit(body());
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200 + WTERMSIG(status);
}

}  // namespace qf::test
