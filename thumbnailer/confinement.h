#ifndef ORVINDEL_THUMBNAILER_CONFINEMENT_H
#define ORVINDEL_THUMBNAILER_CONFINEMENT_H

#include <QString>

// A file manager runs the thumbnailer on every file that arrives, asked for or
// not, so a fault in reading a hostile file must not reach anything else. Once
// the thumbnailer holds its input and its output, it gives up for good, in
// every thread, what it no longer needs (a seccomp filter):
// - opening, creating, linking, renaming or removing files by name, and the
//   back doors to them (open_by_handle_at, io_uring, memfd_create);
// - the network (socket, connect, bind, accept and their kin);
// - new processes, other programs and other processes' memory (fork, vfork,
//   clone other than of a thread, execve, ptrace, process_vm_*, pidfd_getfd),
//   and signals to any process but itself;
// - mounting, namespaces, BPF and keys.
// Reading and writing the descriptors it holds, threads, memory, time and exit
// stay. A call it gave up fails with EPERM rather than killing the process,
// so that a library that tries to open a file lazily (a font, a plugin, a
// locale) only finds that it cannot. Calls of another architecture's system
// call table kill the process.
//
// In the sanitizer build the leak check runs here, before the filter: at exit
// it would need to open /proc and trace the threads, which the filter forbids.
//
// False with the reason when the system refused the filter.
bool confineToOpenFiles(QString *why);

#endif
