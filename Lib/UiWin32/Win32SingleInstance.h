// The single-instance service of the entry: the per-user socket of the DDE service name, whose
// frames run DdeCallback on the main thread, and the forwarder by which a second instance hands a
// login-data file to the running one.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// Seconds the listener waits for the main thread's answer before answering busy.
constexpr double Win32SingleInstanceAnswerSeconds = 5.0;

// Listens on the service name's socket (Win32DdeServiceName). Each frame is added to the main
// loop's event queue with the thread-safe add, runs DdeCallback there and answers with its
// result. False (logged) when the service cannot be registered; the program runs without it.
bool Win32RegisterSingleInstanceService();
// Closes the service (its socket file is removed).
void Win32UnregisterSingleInstanceService();

// When an argument (after the program) names an existing login-data file (".ZLG", any case),
// sends the running instance the execute command "open: <absolute path>" as Unicode text. True
// when an instance answered (the caller then ends with code 0); false when none listens or there
// is no such argument.
bool Win32ForwardLoginDataFile(int argc, char** argv);
