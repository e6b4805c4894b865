// Runs a command as a container's default seccomp profile (Docker's, Podman's) treats personality(2):
// only the query (0xffffffff) and the plain personas (0, PER_LINUX32, UNAME26 and both) are allowed,
// every other call fails with EPERM. `setarch -R` (address randomization off) and `setarch -L` (the
// legacy memory layout) are refused, as they are in such a container.
//
//   no_personality COMMAND [ARG...]
//
// It checks that the filter is in force before it starts the command, so that a test run through
// it cannot pass without it.
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/personality.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__x86_64__)
#define SIGIL_AUDIT_ARCH AUDIT_ARCH_X86_64
#elif defined(__aarch64__)
#define SIGIL_AUDIT_ARCH AUDIT_ARCH_AARCH64
#elif defined(__i386__)
#define SIGIL_AUDIT_ARCH AUDIT_ARCH_I386
#else
#error "no_personality: the audit architecture of this processor is not known here"
#endif

namespace {

constexpr unsigned kArgLow = offsetof(seccomp_data, args[0]);
constexpr unsigned kArgHigh = offsetof(seccomp_data, args[0]) + 4;

sock_filter statement(unsigned short code, unsigned k) { return BPF_STMT(code, k); }
sock_filter jump(unsigned short code, unsigned k, unsigned char yes, unsigned char no)
{
    return BPF_JUMP(code, k, yes, no);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: no_personality COMMAND [ARG...]\n");
        return 2;
    }
    const unsigned allowed[] = {0x0, 0x8, 0x20000, 0x20008, 0xffffffff};
    const unsigned count = sizeof allowed / sizeof *allowed;
    sock_filter program[] = {
        // Another architecture's calls (a 32-bit program) are refused outright.
        statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        jump(BPF_JMP | BPF_JEQ | BPF_K, SIGIL_AUDIT_ARCH, 1, 0),
        statement(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        jump(BPF_JMP | BPF_JEQ | BPF_K, __NR_personality, 0, count + 4),
        statement(BPF_LD | BPF_W | BPF_ABS, kArgHigh),
        jump(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, count + 1),
        statement(BPF_LD | BPF_W | BPF_ABS, kArgLow),
        jump(BPF_JMP | BPF_JEQ | BPF_K, allowed[0], count, 0),
        jump(BPF_JMP | BPF_JEQ | BPF_K, allowed[1], count - 1, 0),
        jump(BPF_JMP | BPF_JEQ | BPF_K, allowed[2], count - 2, 0),
        jump(BPF_JMP | BPF_JEQ | BPF_K, allowed[3], count - 3, 0),
        jump(BPF_JMP | BPF_JEQ | BPF_K, allowed[4], count - 4, 0),
        statement(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    static_assert(sizeof allowed / sizeof *allowed == 5, "one jump for each allowed persona");
    sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof *program), program};
    // Without privileges, a filter may only be loaded by a process that can gain none.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) {
        std::fprintf(stderr, "no_personality: cannot load the seccomp filter: %s\n", std::strerror(errno));
        return 2;
    }
    const int persona = personality(0xffffffff);
    errno = 0;
    if (persona == -1 || personality(static_cast<unsigned long>(persona) | ADDR_NO_RANDOMIZE) != -1 || errno != EPERM
        || personality(static_cast<unsigned long>(persona) | ADDR_COMPAT_LAYOUT) != -1
        || personality(static_cast<unsigned long>(persona)) == -1) {
        std::fprintf(stderr, "no_personality: the filter does not act as a container's does\n");
        return 2;
    }
    execvp(argv[1], argv + 1);
    std::fprintf(stderr, "no_personality: %s: %s\n", argv[1], std::strerror(errno));
    return 127;
}
