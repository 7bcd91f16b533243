#include "thumbnailer/confinement.h"

#include "files/systemreason.h"

#include <cerrno>

#include <sched.h>
#include <seccomp.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// The calls given up outright: by name, files and the ways around the names;
// the network; other programs and processes; the system's own setup.
const int forbidden[] = {
    // files by name
    SCMP_SYS(open), SCMP_SYS(openat), SCMP_SYS(openat2), SCMP_SYS(creat),
    SCMP_SYS(open_by_handle_at), SCMP_SYS(name_to_handle_at), SCMP_SYS(link), SCMP_SYS(linkat),
    SCMP_SYS(symlink), SCMP_SYS(symlinkat), SCMP_SYS(rename), SCMP_SYS(renameat),
    SCMP_SYS(renameat2), SCMP_SYS(unlink), SCMP_SYS(unlinkat), SCMP_SYS(rmdir), SCMP_SYS(mkdir),
    SCMP_SYS(mkdirat), SCMP_SYS(mknod), SCMP_SYS(mknodat), SCMP_SYS(truncate), SCMP_SYS(chmod),
    SCMP_SYS(fchmodat), SCMP_SYS(chown), SCMP_SYS(lchown), SCMP_SYS(fchownat),
    SCMP_SYS(memfd_create), SCMP_SYS(io_uring_setup), SCMP_SYS(io_uring_enter),
    SCMP_SYS(io_uring_register), SCMP_SYS(inotify_init), SCMP_SYS(inotify_init1),
    SCMP_SYS(fanotify_init), SCMP_SYS(userfaultfd),
    // the network
    SCMP_SYS(socket), SCMP_SYS(socketpair), SCMP_SYS(connect), SCMP_SYS(bind), SCMP_SYS(listen),
    SCMP_SYS(accept), SCMP_SYS(accept4),
    // other programs and processes
    SCMP_SYS(execve), SCMP_SYS(execveat), SCMP_SYS(fork), SCMP_SYS(vfork), SCMP_SYS(ptrace),
    SCMP_SYS(process_vm_readv), SCMP_SYS(process_vm_writev), SCMP_SYS(pidfd_open),
    SCMP_SYS(pidfd_getfd), SCMP_SYS(pidfd_send_signal),
    // the system's setup
    SCMP_SYS(mount), SCMP_SYS(umount2), SCMP_SYS(pivot_root), SCMP_SYS(chroot), SCMP_SYS(unshare),
    SCMP_SYS(setns), SCMP_SYS(bpf), SCMP_SYS(perf_event_open), SCMP_SYS(keyctl), SCMP_SYS(add_key),
    SCMP_SYS(request_key), SCMP_SYS(open_tree), SCMP_SYS(move_mount), SCMP_SYS(fsopen),
    SCMP_SYS(fsmount), SCMP_SYS(fspick), SCMP_SYS(mount_setattr), SCMP_SYS(quotactl)};

bool refused(QString *why, int result)
{
    if (why)
        *why = systemReason(-result);
    return false;
}

// A rule's test of a call's first argument: what libseccomp's SCMP_A0 says,
// written out, since that macro is a C compound literal that C++ lacks.
scmp_arg_cmp firstArgument(scmp_compare test, scmp_datum_t a, scmp_datum_t b = 0)
{
    scmp_arg_cmp comparison{};
    comparison.arg = 0;
    comparison.op = test;
    comparison.datum_a = a;
    comparison.datum_b = b;
    return comparison;
}

} // namespace

bool confineToOpenFiles(QString *why)
{
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
    if (!filter)
        return refused(why, -ENOMEM);
    const uint32_t deny = SCMP_ACT_ERRNO(EPERM);
    int result = seccomp_attr_set(filter, SCMP_FLTATR_CTL_TSYNC, 1);
    if (result == 0)
        result = seccomp_attr_set(filter, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS);
    for (const int call : forbidden)
        if (result == 0)
            result = seccomp_rule_add(filter, deny, call, 0);
    // clone makes a thread only with CLONE_THREAD; anything else is a process.
    if (result == 0)
        result = seccomp_rule_add(filter, deny, SCMP_SYS(clone), 1,
                                  firstArgument(SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0));
    // clone3 takes its flags in memory, where a filter cannot look: without it
    // the C library falls back to clone.
    if (result == 0)
        result = seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0);
    // Signals only to itself (abort() raises one).
    const auto self = scmp_datum_t(::getpid());
    if (result == 0)
        result =
            seccomp_rule_add(filter, deny, SCMP_SYS(kill), 1, firstArgument(SCMP_CMP_NE, self));
    if (result == 0)
        result =
            seccomp_rule_add(filter, deny, SCMP_SYS(tgkill), 1, firstArgument(SCMP_CMP_NE, self));
    if (result == 0)
        result = seccomp_rule_add(filter, deny, SCMP_SYS(rt_sigqueueinfo), 1,
                                  firstArgument(SCMP_CMP_NE, self));
    if (result == 0)
        result = seccomp_rule_add(filter, deny, SCMP_SYS(rt_tgsigqueueinfo), 1,
                                  firstArgument(SCMP_CMP_NE, self));
    // tkill names a thread of any process.
    if (result == 0)
        result = seccomp_rule_add(filter, deny, SCMP_SYS(tkill), 0);
    if (result == 0)
        result = seccomp_load(filter);
    seccomp_release(filter);
    return result == 0 || refused(why, result);
}
