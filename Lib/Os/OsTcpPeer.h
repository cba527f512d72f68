// Who owns the other end of a loopback TCP connection, and private files of the running user.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <string>

// The uid owning the socket at the other end of one of our TCP connections: the kernel's socket
// table is searched for the socket whose own address is remoteAddr:remotePort and whose peer is
// localAddr:localPort (IPv4, both in network order). Asks the socket diagnostics netlink first
// and reads /proc/net/tcp when netlink is not available. False when no such socket is found.
ZAMTA_KERNEL_API bool OsTcpPeerUid(u32 localAddr, u16 localPort, u32 remoteAddr, u16 remotePort, u32* uid);
// The same search in a /proc/net/tcp style table only (for the fallback and its tests).
ZAMTA_KERNEL_API bool OsTcpPeerUidFromTable(const std::string& table, u32 localAddr, u16 localPort, u32 remoteAddr,
                                            u16 remotePort, u32* uid);
ZAMTA_KERNEL_API u32 OsEffectiveUid();

// The folder for the running user's run-time files: $XDG_RUNTIME_DIR, else the per-user
// configuration folder ($XDG_CONFIG_HOME, else $HOME/.config).
ZAMTA_KERNEL_API std::string OsUserRuntimeDir();
// Writes a file that only the user may read: the folder (created when missing, mode 0700, and
// refused when it belongs to another user or others may write it) and the file (mode 0600,
// replaced when it exists, never through a symbolic link). False on any failure.
ZAMTA_KERNEL_API bool OsWritePrivateFile(const std::string& folder, const std::string& name, const std::string& bytes);
ZAMTA_KERNEL_API int OsProcessId();
